// Drives the real window headless: answers its modal dialog and boxes as a
// user would, and records what each box showed.
#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "shell/Unit1.h"

namespace ostrovane::testing {

struct TBoxSeen {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Buttons;
  // How it looked: its font, its face colour, where it stood, how far its
  // text starts from its left edge and its buttons end from its right one.
  QFont Font;
  QColor Face;
  QRect Geometry;
  int TextLeft = 0;
  int ButtonsRight = 0;
};

class TWindowDriver : public QObject {
 public:
  TWindowDriver();
  // Opens the named file through the window's Open seam, as File, Open does
  // once its dialog is confirmed; an error box shows as it would there.
  void Open(TForm1& form, const std::string& name, bool waitForChecks = true);
  // File, Open through the real dialog: the name typed into its name field and Enter.
  void OpenThroughDialog(TForm1& form, const std::string& name);
  // Both open as a user does and then wait for the checks of the file,
  // which may end after the tree is shown: their marks are there after.
  static void WaitForChecks(TForm1& form);
  // File, Open; the dialog is cancelled.
  void OpenAndCancel(TForm1& form);
  // The name the next file dialog gets typed into it, whatever opens it.
  void TypeNextName(const std::string& name) { TypedNames.push_back(QString::fromStdString(name)); }
  // The text the next input dialog (Go to offset, Find chunk) gets; one
  // that finds none is cancelled.
  void TypeNextText(const QString& text) { TypedTexts.push_back(text); }
  // File dialogs shown so far, and the folder the last one started in.
  int FileDialogsSeen() const { return FileDialogs; }
  QString StartFolder() const { return Started; }
  // Cancels every progress dialog as soon as it shows.
  void CancelProgress(bool cancel) { CancelProgressDialogs = cancel; }
  int ProgressDialogsCancelled() const { return ProgressCancelled; }
  // The name the dialog offered when it last showed.
  QString OfferedName() const { return Offered; }
  // ?, About.
  void About(TForm1& form);
  // Selects the node at the path of rows from the root of the form at
  // topRow (the first, in most files), as a click would.
  void Select(TForm1& form, std::vector<int> rows, int topRow = 0);

  // Boxes shown since the last call, each closed with its first button.
  std::vector<TBoxSeen> TakeBoxes();

 private:
  void AnswerModal();
  static void RecordLook(QMessageBox& box, TBoxSeen& seen);
  std::deque<QString> TypedNames;
  std::deque<QString> TypedTexts;
  int FileDialogs = 0;
  QString Started;
  // The dialog last seen, so that one showing again counts again.
  QPointer<QWidget> LastDialog;
  bool LastDialogShown = false;
  bool Cancel = false;
  bool CancelProgressDialogs = false;
  int ProgressCancelled = 0;
  QString Offered;
  std::vector<TBoxSeen> Boxes;
  QTimer Poll;
};

QString ButtonText(QAbstractButton* button);

}  // namespace ostrovane::testing
