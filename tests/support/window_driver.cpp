#include "window_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTest>
#include <QTreeView>

#include "model/chunk_tree_model.h"
#include "shell/application.h"

namespace ostrovane::testing {

TWindowDriver::TWindowDriver() {
  Poll.setInterval(5);
  connect(&Poll, &QTimer::timeout, this, &TWindowDriver::AnswerModal);
  Poll.start();
}

void TWindowDriver::AnswerModal() {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* input = qobject_cast<QInputDialog*>(modal)) {
    if (TypedTexts.empty()) {
      input->reject();
      return;
    }
    input->setTextValue(TypedTexts.front());
    TypedTexts.pop_front();
    input->accept();
  } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    // A dialog that stays open after a refusal counts once more when it is answered again.
    if (dialog != LastDialog || !LastDialogShown) {
      ++FileDialogs;
      Started = dialog->directory().absolutePath();
    }
    LastDialog = dialog;
    LastDialogShown = true;
    Offered = dialog->selectedFiles().value(0);
    if (Cancel || TypedNames.empty()) {
      dialog->reject();
      return;
    }
    auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    // As pasted: typed key by key, the dialog goes into each folder named
    // along the way and keeps only the rest.
    // The dialog still selects the name it offered once its folder has
    // loaded; a user's new name replaces that selection.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
      if (view->selectionModel()) view->selectionModel()->clear();
    field->setText(TypedNames.front());
    TypedNames.pop_front();
    // Enter would take the completer's suggestion, which can be another file.
    if (QCompleter* completer = field->completer()) completer->popup()->hide();
    // Pressed once this answer has returned: a question the dialog asks on
    // Enter ("replace it?") is another modal box, which this timer answers.
    QTimer::singleShot(0, field, [field] { QTest::keyClick(field, Qt::Key_Return); });
  } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    // A file dialog showing again after this box is shown anew.
    LastDialogShown = false;
    TBoxSeen seen;
    seen.Caption = box->windowTitle();
    seen.Text = box->text();
    seen.Icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.Buttons << ButtonText(button);
    RecordLook(*box, seen);
    Boxes.push_back(seen);
    // A question (a file dialog's "replace it?") is answered yes.
    for (QMessageBox::StandardButton answer : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Cancel})
      if (QAbstractButton* button = box->button(answer)) {
        button->click();
        break;
      }
  } else if (auto* changes = qobject_cast<QDialog*>(modal); changes && changes->objectName() == "RepairChanges") {
    // What a repair would change: recorded as a box, then saved (or cancelled).
    TBoxSeen seen;
    seen.Caption = changes->windowTitle();
    if (auto* text = changes->findChild<QPlainTextEdit*>()) seen.Text = text->toPlainText();
    Boxes.push_back(seen);
    if (Cancel)
      changes->reject();
    else
      changes->accept();
  } else if (auto* progress = qobject_cast<QProgressDialog*>(modal); progress && CancelProgressDialogs) {
    progress->cancel();
    ++ProgressCancelled;
  }
}

void TWindowDriver::RecordLook(QMessageBox& box, TBoxSeen& seen) {
  seen.Font = box.font();
  seen.Face = box.palette().color(QPalette::Window);
  seen.Geometry = box.geometry();
  if (auto* text = box.findChild<QLabel*>("qt_msgbox_label")) {
    seen.TextLeft = text->mapTo(&box, text->contentsRect().topLeft()).x() + std::max(text->indent(), 0);
  }
  int right = 0;
  for (QAbstractButton* button : box.buttons())
    right = std::max(right, button->mapTo(&box, button->rect().topRight()).x());
  seen.ButtonsRight = box.width() - 1 - right;
}

QString ButtonText(QAbstractButton* button) { return button->text().remove('&'); }

void TWindowDriver::Open(TForm1& form, const std::string& name, bool waitForChecks) {
  const QString decoded = QFile::decodeName(QByteArray::fromStdString(name));
  Application->Dispatch([&] { form.OpenNamedFile(decoded); });
  if (waitForChecks) WaitForChecks(form);
}

void TWindowDriver::OpenThroughDialog(TForm1& form, const std::string& name) {
  Cancel = false;
  TypedNames.push_back(QString::fromStdString(name));
  form.Open1->trigger();
  WaitForChecks(form);
}

void TWindowDriver::WaitForChecks(TForm1& form) {
  if (!form.Model()->WaitForChecks(60000)) throw std::runtime_error("the checks did not end");
}

void TWindowDriver::OpenAndCancel(TForm1& form) {
  Cancel = true;
  form.Open1->trigger();
  Cancel = false;
}

void TWindowDriver::About(TForm1& form) { form.Info1->trigger(); }

void TWindowDriver::Select(TForm1& form, std::vector<int> rows, int topRow) {
  // A user clicks in a window on the screen, laid out at its size.
  if (!form.isVisible()) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) throw std::runtime_error("the window is not shown");
  }
  QModelIndex index = form.Model()->index(topRow, 0);
  for (int row : rows) {
    form.TreeView1->expand(index);
    index = form.Model()->index(row, 0, index);
  }
  form.TreeView1->scrollTo(index);
  // The view lays out its rows lazily, after a reset or an expand.
  form.TreeView1->doItemsLayout();
  QApplication::processEvents();
  QRect place = form.TreeView1->visualRect(index);
  // A label may reach past the tree's right edge: click its visible part.
  place &= form.TreeView1->viewport()->rect();
  if (place.isEmpty()) throw std::runtime_error("the node to select is not shown");
  QTest::mouseClick(form.TreeView1->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
}

std::vector<TBoxSeen> TWindowDriver::TakeBoxes() {
  std::vector<TBoxSeen> boxes;
  boxes.swap(Boxes);
  return boxes;
}

}  // namespace ostrovane::testing
