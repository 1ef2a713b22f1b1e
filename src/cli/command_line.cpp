#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <array>

#include "cli/terminal_text.h"
#include "platform/utf8.h"
#include "version.h"

namespace ostrovane {

namespace {

constexpr const char* kSynopsis =
    "Usage: ostrovane-dump [--json] [--summaries] FILE...\n"
    "       ostrovane-dump --check FILE...\n"
    "       ostrovane-dump --chunk N [--json] FILE\n"
    "       ostrovane-dump --fields N [--json] FILE\n"
    "       ostrovane-dump --hex N [--offset N] [--length N] FILE\n"
    "       ostrovane-dump --extract N [--offset N] [--length N] [-o OUT | --force] FILE\n"
    "       ostrovane-dump --help | --version\n";
constexpr const char* kDescription =
    "Shows the chunks of RIFF or RIFX files as an indented tree; or, for one node of\n"
    "one file, its identifier, data range and dump, what its chunk says field by\n"
    "field, every byte of its data as dump lines, or its data bytes as they are.\n"
    "A chunk's fields are decoded from its first 64 KiB, read only when asked for\n"
    "(--fields, --chunk --json, --summaries). Nodes are numbered in file order; the\n"
    "root is 0. With several files, text puts a line \"==> FILE <==\" before each\n"
    "file's tree and JSON is one document a line (JSON Lines). --check writes what\n"
    "is wrong with each file and where, one note a line.\n"
    "Exit codes: 0 done, 1 a read failed or a chunk's data are not all in the file\n"
    "(what was read is written), 2 the file cannot be opened, 3 not a RIFF or RIFX\n"
    "file, 4 --check found something wrong, 64 wrong usage or no such node. With\n"
    "several files: the highest of theirs.\n";

struct TOptions {
  QCommandLineOption Json{"json", "Write JSON instead of text; with several files, one document a line."};
  QCommandLineOption Check{"check", "Write what is wrong with each file: offset, node, what the walk noted."};
  QCommandLineOption Chunk{"chunk", "Show the chunk view of node N.", "N"};
  QCommandLineOption Fields{"fields", "Show what node N's chunk says: a summary, its fields and their offsets.", "N"};
  QCommandLineOption Summaries{"summaries", "With the tree: each node's summary too, decoded from its chunk."};
  QCommandLineOption Hex{"hex", "Show every byte of node N's data as dump lines, each after its file offset.", "N"};
  QCommandLineOption Extract{"extract", "Write node N's data bytes as they are, without the pad byte.", "N"};
  QCommandLineOption Offset{"offset", "With --hex or --extract: begin N bytes into the data.", "N"};
  QCommandLineOption Length{"length", "With --hex or --extract: at most N bytes.", "N"};
  QCommandLineOption Output{QStringList{"o", "output"}, "With --extract: write to the file OUT, not standard output.",
                            "OUT"};
  QCommandLineOption Force{"force", "With --extract: write binary data to a terminal too."};
  QCommandLineOption Help{QStringList{"h", "help"}, "Show this help."};
  QCommandLineOption Version{QStringList{"v", "version"}, "Show the version."};
};

void AddOptions(QCommandLineParser& parser, const TOptions& options) {
  parser.addOptions({options.Json, options.Summaries, options.Check, options.Chunk, options.Fields, options.Hex,
                     options.Extract, options.Offset, options.Length, options.Output, options.Force, options.Help,
                     options.Version});
  parser.addPositionalArgument("FILE", "The RIFF or RIFX files; the node options take one.", "FILE...");
}

// Qt's help begins with a usage line naming the executable by its path; the
// synopsis above takes its place.
std::string OptionsText(const QCommandLineParser& parser) {
  QString help = parser.helpText();
  const qsizetype options = help.indexOf("Options:");
  return (options < 0 ? help : help.mid(options)).toStdString();
}

// Plain decimal digits: no sign, no spaces, no hex.
bool ParseCount(const QString& text, std::uint64_t& value) {
  if (text.isEmpty()) return false;
  for (QChar character : text)
    if (character < u'0' || character > u'9') return false;
  bool ok = false;
  value = text.toULongLong(&ok);
  return ok;
}

// Names must reach the file system with every byte they had, and a name
// need not be UTF-8. A byte that is not part of valid UTF-8 travels through
// Qt's parser as a lone surrogate U+DC80 to U+DCFF, which no valid UTF-8
// decodes to, and comes back as that byte.
constexpr char16_t kByteEscape = 0xDC00;

QString FromArgument(std::string_view bytes) {
  QString text;
  while (!bytes.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(bytes, codePoint);
    if (length == 0) {
      text += QChar(static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(bytes[0])));
      bytes.remove_prefix(1);
      continue;
    }
    if (QChar::requiresSurrogates(codePoint)) {
      text += QChar(QChar::highSurrogate(codePoint));
      text += QChar(QChar::lowSurrogate(codePoint));
    } else {
      text += QChar(static_cast<char16_t>(codePoint));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string ToArgument(const QString& text) {
  std::string bytes;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    const bool paired = QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    if (!paired && unit >= kByteEscape + 0x80 && unit <= kByteEscape + 0xFF) {
      bytes += static_cast<char>(unit - kByteEscape);
      continue;
    }
    const qsizetype length = paired ? 2 : 1;
    bytes += text.mid(i, length).toStdString();
    i += length - 1;
  }
  return bytes;
}

TParsedCommandLine UsageError(const std::string& message) {
  return {TCommandLineOutcome::UsageError, {}, UsageErrorText(message)};
}

// "-" would read standard input elsewhere; here it names no file.
constexpr const char* kDashIsNoName = "- is not a file name here (write ./- for a file of that name)";

std::optional<std::string> ReadNodeAction(const QCommandLineParser& parser, const TOptions& options,
                                          TDumpRequest& request) {
  const std::array<std::pair<const QCommandLineOption*, TDumpAction>, 4> actions{
      {{&options.Chunk, TDumpAction::ChunkView},
       {&options.Fields, TDumpAction::Fields},
       {&options.Hex, TDumpAction::Hex},
       {&options.Extract, TDumpAction::Extract}}};
  if (parser.isSet(options.Check)) {
    if (request.Json) return "--check writes text; the JSON tree holds the same notes";
    request.Action = TDumpAction::Check;
  }
  for (const auto& [option, action] : actions) {
    if (!parser.isSet(*option)) continue;
    if (request.Action != TDumpAction::Tree) return "--check, --chunk, --fields, --hex and --extract go one at a time";
    request.Action = action;
    const QString value = parser.value(*option);
    if (!ParseCount(value, request.Node)) return "the node number must be a number from 0 up: " + ToArgument(value);
  }
  request.Summaries = parser.isSet(options.Summaries);
  if (request.Summaries && request.Action != TDumpAction::Tree)
    return "--summaries goes with the tree; --fields N shows one node's";
  return std::nullopt;
}

std::optional<std::string> ReadWindow(const QCommandLineParser& parser, const TOptions& options,
                                      TDumpRequest& request) {
  const bool streams = request.Action == TDumpAction::Hex || request.Action == TDumpAction::Extract;
  if (!streams && (parser.isSet(options.Offset) || parser.isSet(options.Length)))
    return "--offset and --length go with --hex or --extract";
  if (parser.isSet(options.Offset) && !ParseCount(parser.value(options.Offset), request.Window.Offset))
    return "the offset must be a number of bytes from 0 up: " + ToArgument(parser.value(options.Offset));
  std::uint64_t length = 0;
  if (parser.isSet(options.Length)) {
    if (!ParseCount(parser.value(options.Length), length))
      return "the length must be a number of bytes from 0 up: " + ToArgument(parser.value(options.Length));
    request.Window.Length = length;
  }
  return std::nullopt;
}

std::optional<std::string> ReadOutput(const QCommandLineParser& parser, const TOptions& options,
                                      TDumpRequest& request) {
  const bool extract = request.Action == TDumpAction::Extract;
  if (!extract && (parser.isSet(options.Output) || parser.isSet(options.Force)))
    return "-o and --force go with --extract";
  if (request.Json && (extract || request.Action == TDumpAction::Hex))
    return "--json goes with the tree, --chunk and --fields, not with --hex or --extract";
  request.Force = parser.isSet(options.Force);
  if (parser.isSet(options.Output)) {
    request.OutputName = ToArgument(parser.value(options.Output));
    if (*request.OutputName == "-") return kDashIsNoName;
  }
  return std::nullopt;
}

std::optional<std::string> ReadFiles(const QCommandLineParser& parser, TDumpRequest& request) {
  const QStringList files = parser.positionalArguments();
  if (files.isEmpty()) return "no file given";
  const bool manyFiles = request.Action == TDumpAction::Tree || request.Action == TDumpAction::Check;
  if (files.size() > 1 && !manyFiles) return "--chunk, --fields, --hex and --extract take one file";
  for (const QString& file : files) {
    if (file == "-") return kDashIsNoName;
    request.FileNames.push_back(ToArgument(file));
  }
  return std::nullopt;
}

}  // namespace

std::string UsageLines() { return kSynopsis; }

std::string UsageErrorText(const std::string& message) {
  return "ostrovane-dump: " + EscapeForTerminal(message) + "\n" + UsageLines();
}

std::string HelpText() {
  QCommandLineParser parser;
  TOptions options;
  AddOptions(parser, options);
  return kSynopsis + (kDescription + ("\n" + OptionsText(parser)));
}

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  QStringList decoded;
  for (const std::string& argument : arguments) decoded << FromArgument(argument);
  if (decoded.isEmpty()) decoded << "ostrovane-dump";
  QCommandLineParser parser;
  TOptions options;
  AddOptions(parser, options);
  if (!parser.parse(decoded)) return UsageError(ToArgument(parser.errorText()));
  if (parser.isSet(options.Help)) return {TCommandLineOutcome::Help, {}, HelpText()};
  if (parser.isSet(options.Version))
    return {TCommandLineOutcome::Version, {}, std::string("ostrovane-dump ") + OSTROVANE_VERSION + "\n"};

  TDumpRequest request;
  request.Json = parser.isSet(options.Json);
  for (const auto& read : {ReadNodeAction, ReadWindow, ReadOutput})
    if (const auto error = read(parser, options, request)) return UsageError(*error);
  if (const auto error = ReadFiles(parser, request)) return UsageError(*error);
  return {TCommandLineOutcome::Run, request, {}};
}

}  // namespace ostrovane
