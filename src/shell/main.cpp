// The program entry: the application object, the main window, the loop.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "shell/Unit1.h"
#include "shell/application.h"
#include "shell/icons/ostrovane.xpm"

namespace {

// Without a display Qt aborts with a message about platform plugins; say
// plainly what is missing instead.
bool HasDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "ostrovane: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                 "Start it from a desktop session, or under Xvfb: xvfb-run ostrovane\n");
    return 1;
  }
  QApplication qt(argc, argv);
  // Docks pair the window with its menu entry by this name.
  QGuiApplication::setDesktopFileName("ostrovane");
  ostrovane::TApplication application;
  application.SetTitle("Ostrovane");
  application.SetIcon(QIcon(QPixmap(ostrovane_icon_xpm)));
  ostrovane::TForm1 form;
  form.show();
  return qt.exec();
}
