// The main window: the file side with the chunk tree, the chunk side with
// the selected chunk's range and dump, the menu and the handlers.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>
#include <optional>
#include <string>

class QAction;
class QCloseEvent;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTreeView;
class QUrl;

namespace ostrovane {

class TChunkMenu;
class TChunkTreeModel;
class TTreeNavigator;

class TForm1 : public QMainWindow {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TForm1)

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, owned by the window.
  QFileDialog* OpenDialog1 = nullptr;
  QFrame* PanelFile = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* N1 = nullptr;
  QAction* Exit1 = nullptr;
  // F5, beside the menu rather than in it.
  QAction* OpenAgain1 = nullptr;
  QMenu* N2 = nullptr;
  QAction* Info1 = nullptr;
  QFrame* PanelChunk = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QFrame* PanelChunkTop = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* LabelChunkID = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* LabelChunkPos = nullptr;
  QTreeView* TreeView1 = nullptr;
  QFrame* PanelFileTop = nullptr;
  QLabel* LabelFileName = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* LabelByteOrder = nullptr;

  // Event handlers.
  // File, Open: asks for a name, then opens that file.
  void SpeedButton1Click(QObject* Sender);
  void Button1Click(QObject* Sender);
  void TreeView1Change(QObject* Sender, const QModelIndex& Node);
  void FormCreate(QObject* Sender);
  void Exit1Click(QObject* Sender);

  // The Open command's two halves. The dialog's name, if confirmed.
  std::optional<QString> AskForFileName();
  // Opens the named file into the window: every way of opening a file goes
  // through here, with the same boxes and refusals. A failed read raises
  // EInOutError, as in any handler.
  void OpenNamedFile(const QString& name);
  // The same by the bytes of the name, which need not be UTF-8: a name from
  // the command line is opened by the very bytes it was given as.
  void OpenNamedFileBytes(const std::string& name);
  // F5: the file the window shows, opened again through OpenNamedFile, to
  // see it as it is now; nothing before a file was shown.
  void OpenAgain();
  // Opens the named file through OpenNamedFile once the window's loop runs:
  // a file named on the command line, or dropped on the window.
  void OpenWhenShown(const QString& name);
  void OpenWhenShownBytes(const std::string& name);
  // A dropped file; a folder, or what is not a local file, is refused as a
  // name that cannot be opened.
  void OpenDropped(const QUrl& url);

  // True while the open file is RIFX: set by the header check, the one
  // place the window keeps the byte order. A new tree takes it from here
  // into the model's origin, which the shown tree keeps until the next.
  bool MSBFirst = false;

  TChunkTreeModel* Model() const { return FModel; }
  // The tree's context menu and the windows it opens.
  TChunkMenu* ChunkMenu() const { return FChunkMenu; }
  // The ways through the tree: problems, offsets, labels.
  TTreeNavigator* Navigator() const { return FNavigator; }

 protected:
  // Long work for the shown file ends with the window.
  void closeEvent(QCloseEvent* event) override;

 private:
  class TOpenIntoWindow;
  class TDropOpener;

  void CreateComponents();
  void CreateMenu();
  QFrame* CreateFileSide();
  QFrame* CreateChunkSide();
  QFrame* CreateHeaderPanel(QFrame* parent, QLabel*& title, const QString& titleText);
  void CreateTree(QFrame* panel);
  void CreateMemo(QFrame* panel);
  void BindHandlers();
  void SetMemoColour(bool buttonFace);
  // The tree's selection shows while a window that describes the selected
  // node has the focus, as it does while the tree has it.
  void ShowSelectionFor(QWidget* focused);
  // Ended as this window goes: closing it moves the focus while its tree
  // is still there but the window is no longer whole.
  QMetaObject::Connection FFocusFollowed;

  TChunkTreeModel* FModel = nullptr;
  TChunkMenu* FChunkMenu = nullptr;
  TTreeNavigator* FNavigator = nullptr;
  QString FLastFileName;
  // The name being opened, and the one whose name the file label shows.
  // The bytes of the names, which need not be UTF-8.
  std::string FOpeningName;
  std::string FShownName;
};

// The panels' colour and the dump box's while it shows no dump; pure white while it does.
extern const QColor clBtnFace;
extern const QColor clWhite;

// The one main window, set as soon as the object exists.
extern TForm1* Form1;

// Shows a caption on a label; "\r" starts a new line, and the label follows its text's size.
void SetCaption(QLabel* label, const std::string& caption);

}  // namespace ostrovane
