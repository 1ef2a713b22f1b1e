// The checks of a file that take long (an AVI index of a gigabyte) read
// behind the window, which goes on meanwhile. After half a second a dialog
// that is not modal says so, with Cancel; it goes as they end, or as
// another file or the window's closing ends them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

class QWidget;

namespace ostrovane {

class TChunkTreeModel;

class TChecksProgress : public QObject {
 public:
  TChecksProgress(QWidget& owner, TChunkTreeModel& model);
  TChecksProgress(const TChecksProgress&) = delete;
  TChecksProgress& operator=(const TChecksProgress&) = delete;

  // The dialog while it shows, for tests; nothing otherwise.
  QProgressDialog* Dialog() const { return FDialog; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Begin();
  void Show();
  void End();

  QWidget& Owner;
  TChunkTreeModel& Model;
  QTimer Delay;
  QPointer<QProgressDialog> FDialog;  // the window's child while it shows
};

}  // namespace ostrovane
