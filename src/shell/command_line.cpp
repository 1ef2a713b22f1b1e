#include "shell/command_line.h"

#include "platform/visible_text.h"
#include "version.h"

namespace ostrovane {

namespace {

constexpr const char* kSynopsis =
    "Usage: ostrovane [QT-OPTION]... [--] [FILE]\n"
    "       ostrovane --help | --version\n";
constexpr const char* kDescription =
    "Shows the chunks of a RIFF or RIFX file as a tree in a window, and the data\n"
    "of the chunk selected; FILE is opened at start. Qt's own options are taken as\n"
    "in any Qt program: -style NAME, -platform NAME, -display DISPLAY, -geometry\n"
    "WxH+X+Y, -reverse and the others Qt documents.\n"
    "Exit codes: 0 the window was closed, 1 no display to show it on, 64 wrong\n"
    "usage.\n";
constexpr const char* kFileDescription = "The RIFF or RIFX file to open.";

enum TOption : std::size_t { Help, Version };

// The viewer's two, then the options that QCoreApplication, QGuiApplication,
// QApplication and the xcb platform take out of argv, with or without a
// value as Qt reads them. They are not described: they are Qt's.
constexpr TOptionDefinition kOptions[] = {
    kHelpOption,
    kVersionOption,
    {"", "platform", "NAME", ""},
    {"", "platformpluginpath", "PATH", ""},
    {"", "platformtheme", "NAME", ""},
    {"", "plugin", "NAME", ""},
    {"", "qmljsdebugger", "PORT", ""},
    {"", "qwindowgeometry", "GEOMETRY", ""},
    {"", "qwindowicon", "ICON", ""},
    {"", "qwindowtitle", "TITLE", ""},
    {"", "reverse", "", ""},
    {"", "session", "ID", ""},
    {"", "testability", "", ""},
    {"", "style", "NAME", ""},
    {"", "stylesheet", "FILE", ""},
    {"", "widgetcount", "", ""},
    {"", "display", "DISPLAY", ""},
    {"", "geometry", "GEOMETRY", ""},
    {"", "title", "TITLE", ""},
    {"", "icon", "ICON", ""},
    {"", "name", "NAME", ""},
    {"", "visual", "ID", ""},
    {"", "nograb", "", ""},
    {"", "dograb", "", ""},
};

TCommandLine UsageError(const std::string& message) {
  // On the terminal as the dump writes it: an argument cannot send it
  // escape sequences.
  return {TCommandOutcome::UsageError, std::nullopt, "ostrovane: " + VisibleText(message) + "\n" + kSynopsis};
}

}  // namespace

TCommandLine ParseViewerCommandLine(const std::vector<std::string>& arguments) {
  const TParsedOptions given = ParseOptions(kOptions, arguments);
  switch (FirstOutcome(given, Help, Version)) {
    case TCommandOutcome::UsageError: return UsageError(given.Error);
    case TCommandOutcome::Help:
      return {TCommandOutcome::Help, std::nullopt,
              kSynopsis + (kDescription + ("\n" + OptionsHelp(kOptions, "FILE", kFileDescription)))};
    case TCommandOutcome::Version:
      return {TCommandOutcome::Version, std::nullopt, std::string("ostrovane ") + OSTROVANE_VERSION + "\n"};
    case TCommandOutcome::Run: break;
  }
  if (given.Positional.size() > 1) return UsageError("one file at a time: " + given.Positional[1]);
  TCommandLine line{TCommandOutcome::Run, std::nullopt, {}};
  if (!given.Positional.empty()) line.FileName = given.Positional.front();
  line.QtArguments = given.OptionsEnd;
  return line;
}

}  // namespace ostrovane
