#include "shell/command_line.h"

namespace ostrovane {

namespace {

TCommandLine Usage(const QString& problem) { return {TCommandLine::TAction::Usage, std::nullopt, problem}; }

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
  TCommandLine line;
  bool options = true;
  for (const QString& argument : arguments) {
    if (options && argument == QLatin1String("--")) {
      options = false;
    } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
      line.Action = TCommandLine::TAction::Help;
    } else if (options && argument == QLatin1String("--version")) {
      line.Action = TCommandLine::TAction::Version;
    } else if (options && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
      return Usage(QStringLiteral("unknown option: ") + argument);
    } else if (line.FileName) {
      return Usage(QStringLiteral("one file at a time: ") + argument);
    } else {
      line.FileName = argument;
    }
  }
  return line;
}

}  // namespace ostrovane
