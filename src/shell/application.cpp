#include "shell/application.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QWidget>

#include "shell/accessibility.h"
#include "shell/look.h"

namespace ostrovane {

TApplication* Application = nullptr;

namespace {

// Qt indents a box's text as if an icon stood beside it; a box without an
// icon starts its text at the same margin as its buttons end on the right.
void CloseUpTheIconsPlace(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!grid || !text) return;
  for (int item = grid->count() - 1; item >= 0; --item) {
    int row, column, rows, columns;
    grid->getItemPosition(item, &row, &column, &rows, &columns);
    if (grid->itemAt(item)->spacerItem() && row == 0 && column == 0) delete grid->takeAt(item);
  }
  grid->removeWidget(text);
  grid->addWidget(text, 0, 0, 1, grid->columnCount());
  text->setIndent(0);
  text->setContentsMargins(0, 0, 0, 0);
}

}  // namespace

TApplication::TApplication() {
  Application = this;
  QApplication::setApplicationName("ostrovane");
  // Docks and software centres pair the window with its desktop entry by
  // the entry's name (Wayland's app ID); X11 docks by the entry's
  // StartupWMClass, the application's name.
  QGuiApplication::setDesktopFileName(OSTROVANE_APP_ID);
  KeepQtSettingsInMemory();
  ApplyClassicLook();
  InstallAccessibleInterfaces();
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const QString& title) { FTitle = title; }

void TApplication::SetIcon(const QIcon& icon) { QApplication::setWindowIcon(icon); }

void TApplication::SetMainForm(QWidget* form) {
  if (!FMainForm) FMainForm = form;
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags) {
  QPointer<QWidget> previous = QApplication::activeWindow();
  // Without a window manager no window may be active: the box still
  // belongs over the main window, not in the middle of the screen.
  QWidget* owner = previous ? previous.data() : FMainForm.data();
  auto buttons = (flags & 0x0F) == MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & 0xF0) {
    case MB_ICONSTOP: icon = QMessageBox::Critical; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox box(icon, caption, text, buttons, owner);
  box.setTextFormat(Qt::PlainText);
  if (icon == QMessageBox::NoIcon) CloseUpTheIconsPlace(box);
  box.setWindowModality(Qt::ApplicationModal);
  int pressed = box.exec();
  if (previous) previous->activateWindow();
  return pressed == QMessageBox::Ok ? IDOK : IDCANCEL;
}

void TApplication::ShowException(const std::exception& error) {
  if (dynamic_cast<const EAbort*>(&error)) return;
  MessageBox(QString::fromUtf8(error.what()) + ".", FTitle, MB_OK | MB_ICONSTOP);
}

}  // namespace ostrovane
