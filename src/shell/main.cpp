// The program entry: the application object, the main window, the loop.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "shell/Unit1.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/icons/ostrovane.xpm"
#include "version.h"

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

QtMessageHandler QtsOwnHandler = nullptr;

// Qt aborts, leaving a core dump, when it cannot start on the display: no X
// server answers there, or one turned the connection away (a server that
// resets as its last client leaves does so). That is the machine's state,
// not a fault of the program: say so and end with code 1.
void EndWhenThePlatformFails(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QtsOwnHandler(type, context, message);
  if (type != QtFatalMsg) return;
  std::fprintf(stderr, "ostrovane: the window cannot be shown on this display.\n");
  std::fflush(stderr);
  std::_Exit(1);
}

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int index = 1; index < argc; ++index) arguments << QString::fromLocal8Bit(argv[index]);
  return arguments;
}

// Help, version and usage errors need no window; -1 when the window is to run.
int Answer(const ostrovane::TCommandLine& line) {
  using TAction = ostrovane::TCommandLine::TAction;
  switch (line.Action) {
    case TAction::Help:
      std::printf("%s\nShows the chunks of a RIFF or RIFX file; FILE is opened at start.\n", ostrovane::kViewerUsage);
      return 0;
    case TAction::Version: std::printf("ostrovane %s\n", OSTROVANE_VERSION); return 0;
    case TAction::Usage:
      std::fprintf(stderr, "ostrovane: %s\n%s\n", line.Problem.toLocal8Bit().constData(), ostrovane::kViewerUsage);
      return ostrovane::kUsageExitCode;
    case TAction::Run: break;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    // Asking for help or the version needs no display.
    const ostrovane::TCommandLine line = ostrovane::ParseCommandLine(ArgumentsOf(argc, argv));
    if (line.Action == ostrovane::TCommandLine::TAction::Help ||
        line.Action == ostrovane::TCommandLine::TAction::Version)
      return Answer(line);
    std::fprintf(stderr,
                 "ostrovane: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                 "Start it from a desktop session, or under Xvfb: xvfb-run ostrovane\n");
    return 1;
  }
  QtsOwnHandler = qInstallMessageHandler(EndWhenThePlatformFails);
  QApplication qt(argc, argv);
  qInstallMessageHandler(QtsOwnHandler);
  // Qt has taken its own options out of argv; what is left is the program's.
  const ostrovane::TCommandLine line = ostrovane::ParseCommandLine(ArgumentsOf(argc, argv));
  if (const int code = Answer(line); code >= 0) return code;
  // Docks pair the window with its menu entry by this name.
  QGuiApplication::setDesktopFileName("ostrovane");
  ostrovane::TApplication application;
  application.SetTitle("Ostrovane");
  application.SetIcon(QIcon(QPixmap(ostrovane_icon_xpm)));
  ostrovane::TForm1 form;
  form.show();
  if (line.FileName) form.OpenWhenShown(*line.FileName);
  return qt.exec();
}
