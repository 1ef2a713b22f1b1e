#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include "cli/terminal_text.h"
#include "version.h"

namespace ostrovane {

namespace {

constexpr const char* kSynopsis =
    "Usage: ostrovane-dump [--json] FILE\n"
    "       ostrovane-dump --chunk N [--json] FILE\n"
    "       ostrovane-dump --help | --version\n";
constexpr const char* kDescription =
    "Shows the chunks of a RIFF or RIFX file as an indented tree, or one chunk's\n"
    "identifier, data range and dump. Nodes are numbered in file order; the root is 0.\n"
    "Exit codes: 0 done, 1 a read failed (what was read is shown), 2 the file cannot\n"
    "be opened, 3 not a RIFF or RIFX file, 64 wrong usage or no such node.\n";

struct TOptions {
  QCommandLineOption Json{"json", "Write JSON instead of text."};
  QCommandLineOption Chunk{"chunk", "Show the chunk view of node N.", "N"};
  QCommandLineOption Help{QStringList{"h", "help"}, "Show this help."};
  QCommandLineOption Version{QStringList{"v", "version"}, "Show the version."};
};

void AddOptions(QCommandLineParser& parser, const TOptions& options) {
  parser.addOptions({options.Json, options.Chunk, options.Help, options.Version});
  parser.addPositionalArgument("FILE", "The RIFF or RIFX file.");
}

// Qt's help begins with a usage line naming the executable by its path; the
// synopsis above takes its place.
std::string OptionsText(const QCommandLineParser& parser) {
  QString help = parser.helpText();
  const qsizetype options = help.indexOf("Options:");
  return (options < 0 ? help : help.mid(options)).toStdString();
}

// A node number is plain decimal digits: no sign, no spaces, no hex.
bool ParseNode(const QString& text, std::uint64_t& node) {
  if (text.isEmpty()) return false;
  for (QChar character : text)
    if (character < u'0' || character > u'9') return false;
  bool ok = false;
  node = text.toULongLong(&ok);
  return ok;
}

// The name exactly as given: a name whose bytes are not valid UTF-8 must
// still open, and a round trip through QString would replace those bytes.
std::string RawArgument(const std::vector<std::string>& arguments, const QString& decoded) {
  for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument)
    if (QString::fromLocal8Bit(*argument) == decoded) return *argument;
  return decoded.toLocal8Bit().toStdString();
}

// The message can quote an argument, and it goes to a terminal.
TParsedCommandLine UsageError(const std::string& message) {
  return {TCommandLineOutcome::UsageError, {}, "ostrovane-dump: " + EscapeForTerminal(message) + "\n" + UsageLines()};
}

}  // namespace

std::string UsageLines() { return kSynopsis; }

std::string HelpText() {
  QCommandLineParser parser;
  TOptions options;
  AddOptions(parser, options);
  return kSynopsis + (kDescription + ("\n" + OptionsText(parser)));
}

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  QStringList decoded;
  for (const std::string& argument : arguments) decoded << QString::fromLocal8Bit(argument);
  if (decoded.isEmpty()) decoded << "ostrovane-dump";
  QCommandLineParser parser;
  TOptions options;
  AddOptions(parser, options);
  if (!parser.parse(decoded)) return UsageError(parser.errorText().toStdString());
  if (parser.isSet(options.Help)) return {TCommandLineOutcome::Help, {}, HelpText()};
  if (parser.isSet(options.Version))
    return {TCommandLineOutcome::Version, {}, std::string("ostrovane-dump ") + OSTROVANE_VERSION + "\n"};

  const QStringList files = parser.positionalArguments();
  if (files.isEmpty()) return UsageError("no file given");
  if (files.size() > 1) return UsageError("one file at a time");
  TDumpRequest request;
  request.FileName = RawArgument(arguments, files.first());
  request.Json = parser.isSet(options.Json);
  request.ShowChunk = parser.isSet(options.Chunk);
  if (request.ShowChunk && !ParseNode(parser.value(options.Chunk), request.ChunkNode))
    return UsageError("the node number must be a number from 0 up: " + parser.value(options.Chunk).toStdString());
  return {TCommandLineOutcome::Run, request, {}};
}

}  // namespace ostrovane
