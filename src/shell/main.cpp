// The program entry: the application object, the main window, the loop.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/Unit1.h"
#include "shell/application.h"
#include "shell/command_line.h"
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

// Help, the version and usage errors need no window; -1 when the window is to run.
int Answer(const ostrovane::TCommandLine& line) {
  using ostrovane::TCommandOutcome;
  switch (line.Outcome) {
    case TCommandOutcome::Help:
    case TCommandOutcome::Version: std::fputs(line.Text.c_str(), stdout); return 0;
    case TCommandOutcome::UsageError: std::fputs(line.Text.c_str(), stderr); return ostrovane::kUsageExitCode;
    case TCommandOutcome::Run: break;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before Qt starts, from argv as it came: Qt's options are taken
  // here with their values and left for QApplication to take out.
  const ostrovane::TCommandLine line = ostrovane::ParseViewerCommandLine(std::vector<std::string>(argv, argv + argc));
  if (const int code = Answer(line); code >= 0) return code;
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "ostrovane: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                 "Start it from a desktop session, or under Xvfb: xvfb-run ostrovane\n");
    return 1;
  }
  QtsOwnHandler = qInstallMessageHandler(EndWhenThePlatformFails);
  // Qt takes its options from what comes before a "--": what follows it
  // is the file, whatever it looks like.
  std::vector<char*> qtArguments(argv, argv + line.QtArguments);
  qtArguments.push_back(nullptr);
  int qtArgumentCount = static_cast<int>(line.QtArguments);
  QApplication qt(qtArgumentCount, qtArguments.data());
  qInstallMessageHandler(QtsOwnHandler);
  ostrovane::TApplication application;
  application.SetTitle("Ostrovane");
  application.SetIcon(QIcon(QPixmap(ostrovane_icon_xpm)));
  ostrovane::TForm1 form;
  form.show();
  if (line.FileName) form.OpenWhenShownBytes(*line.FileName);
  return qt.exec();
}
