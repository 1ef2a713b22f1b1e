#include "shell/application.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace ostrovane {

TApplication* Application = nullptr;

TApplication::TApplication() {
  Application = this;
  QApplication::setApplicationName("ostrovane");
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const QString& title) { FTitle = title; }

void TApplication::SetIcon(const QIcon& icon) { QApplication::setWindowIcon(icon); }

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags) {
  QPointer<QWidget> previous = QApplication::activeWindow();
  auto buttons = (flags & 0x0F) == MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
  auto icon = (flags & 0xF0) == MB_ICONSTOP ? QMessageBox::Critical : QMessageBox::NoIcon;
  QMessageBox box(icon, caption, text, buttons, previous);
  box.setTextFormat(Qt::PlainText);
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
