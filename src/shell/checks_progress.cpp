#include "shell/checks_progress.h"

#include <QEvent>
#include <QWidget>

#include "model/chunk_tree_model.h"
#include "shell/application.h"

namespace ostrovane {

namespace {

// Checks that take longer than this say so.
constexpr int kProgressAfterMs = 500;

}  // namespace

TChecksProgress::TChecksProgress(QWidget& owner, TChunkTreeModel& model) : QObject(&owner), Owner(owner), Model(model) {
  Delay.setSingleShot(true);
  connect(&Delay, &QTimer::timeout, this, &TChecksProgress::Show);
  connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &TChecksProgress::End);
  connect(&model, &QAbstractItemModel::modelReset, this, &TChecksProgress::Begin);
  connect(&model, &TChunkTreeModel::ChecksDone, this, &TChecksProgress::End);
  owner.installEventFilter(this);
}

bool TChecksProgress::eventFilter(QObject* watched, QEvent* event) {
  // Closing the window ends the checks without a word.
  if (watched == &Owner && event->type() == QEvent::Close) End();
  return false;
}

void TChecksProgress::Begin() {
  if (Model.ChecksRunning()) Delay.start(kProgressAfterMs);
}

void TChecksProgress::Show() {
  if (!Model.ChecksRunning()) return;
  // How much is left cannot be known before the index is read: the bar
  // only shows that the checks go on.
  FDialog = new QProgressDialog("Checking the file…", "Cancel", 0, 0, &Owner);
  FDialog->setWindowTitle(Application->Title());
  FDialog->setWindowModality(Qt::NonModal);
  FDialog->setAutoClose(false);
  FDialog->setAutoReset(false);
  FDialog->setMinimumDuration(0);
  connect(FDialog, &QProgressDialog::canceled, this, [this] {
    End();
    Model.CancelChecksByUser();
  });
  FDialog->show();
}

void TChecksProgress::End() {
  Delay.stop();
  if (!FDialog) return;
  FDialog->hide();
  // Not deleted here: End may run inside the dialog's own signal.
  FDialog->deleteLater();
  FDialog = nullptr;
}

}  // namespace ostrovane
