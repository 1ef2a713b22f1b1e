#include "cli/command_line.h"

#include <array>
#include <charconv>
#include <iterator>

#include "platform/visible_text.h"
#include "version.h"

namespace ostrovane {

namespace {

constexpr const char* kSynopsis =
    "Usage: ostrovane-dump [--json] [--summaries] FILE...\n"
    "       ostrovane-dump --check [--json] FILE...\n"
    "       ostrovane-dump --chunk N [--json] FILE\n"
    "       ostrovane-dump --fields N [--json] FILE\n"
    "       ostrovane-dump --hex N [--offset N] [--length N] FILE\n"
    "       ostrovane-dump --extract N [--offset N] [--length N] [-o OUT | --force] FILE\n"
    "       ostrovane-dump --repair -o OUT FILE\n"
    "       ostrovane-dump --at OFFSET [--json] FILE\n"
    "       ostrovane-dump --help | --version\n";
constexpr const char* kDescription =
    "Shows the chunks of RIFF or RIFX files as an indented tree; or, for one node of\n"
    "one file, its identifier, data range and dump, what its chunk says field by\n"
    "field, every byte of its data as dump lines, or its data bytes as they are.\n"
    "A chunk's fields are decoded from its first 64 KiB, read only when asked for\n"
    "(--fields, --chunk --json, --summaries). Nodes are numbered in file order; the\n"
    "root is 0. N may also be a node's path, as RIFF:AVI[0]/LIST:movi[0]/00dc[3]:\n"
    "each name from the form down, with its place among the siblings of that name.\n"
    "--at writes which node holds the byte at a file offset, and which part of it.\n"
    "With several files, text puts a line \"==> FILE <==\" before each file's tree\n"
    "and JSON is one document a line (JSON Lines). --check writes what is wrong with\n"
    "each file and where, one note a line (with --json, a document of the notes\n"
    "alone per file).\n"
    "Exit codes: 0 done, 1 a read failed or a chunk's data are not all in the file\n"
    "(what was read is written), 2 the file cannot be opened, 3 not a RIFF or RIFX\n"
    "file, 4 --check found something wrong, 5 --repair made no copy (nothing to repair,\n"
    "or a repair would be a guess), 64 wrong usage or no such node. With several\n"
    "files: the highest of theirs.\n";
constexpr const char* kFileDescription = "The RIFF or RIFX files; the node options take one.";

enum TOption : std::size_t {
  Json,
  Summaries,
  Check,
  Chunk,
  Fields,
  Hex,
  Extract,
  Repair,
  At,
  Offset,
  Length,
  Output,
  Force,
  Help,
  Version
};

// In the order the help lists them; TOption indexes them.
constexpr TOptionDefinition kOptions[] = {
    {"", "json", "", "Write JSON instead of text; with several files, one document a line."},
    {"", "summaries", "", "With the tree: each node's summary too, decoded from its chunk."},
    {"", "check", "", "Write what is wrong with each file: offset, node, what the walk noted."},
    {"", "chunk", "N", "Show the chunk view of node N (a number or a path)."},
    {"", "fields", "N", "Show what node N's chunk says: a summary, its fields and their offsets."},
    {"", "hex", "N", "Show every byte of node N's data as dump lines, each after its file offset."},
    {"", "extract", "N", "Write node N's data bytes as they are, without the pad byte."},
    {"", "repair", "", "Write a copy of a recording whose sizes were never written, with them written, to -o OUT."},
    {"", "at", "OFFSET",
     "Show the node that holds the byte at a file offset (decimal, or hexadecimal after 0x): its number, path and "
     "which part of it the byte is."},
    {"", "offset", "N", "With --hex or --extract: begin N bytes into the data."},
    {"", "length", "N", "With --hex or --extract: at most N bytes."},
    {"o", "output", "OUT", "With --extract: write to the file OUT, not standard output; with --repair, the copy."},
    {"", "force", "", "With --extract: write binary data to a terminal too."},
    kHelpOption,
    kVersionOption,
};
static_assert(std::size(kOptions) == Version + 1, "an entry for every option, in TOption's order");

// Plain decimal digits: no sign, no spaces, no hex.
bool ParseCount(const std::string& text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

TParsedCommandLine UsageError(const std::string& message) {
  return {TCommandOutcome::UsageError, {}, UsageErrorText(message)};
}

// A file offset: decimal, or hexadecimal after 0x.
bool ParseOffset(const std::string& text, std::uint64_t& value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* start = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  if (start == end) return false;
  const auto [stop, error] = std::from_chars(start, end, value, hex ? 16 : 10);
  return error == std::errc() && stop == end;
}

// A node number, or a path: NAME[N] at least.
std::optional<std::string> ReadNode(const std::string& text, TDumpRequest& request) {
  if (ParseCount(text, request.Node)) return std::nullopt;
  if (text.find('[') != std::string::npos && text.ends_with("]")) {
    request.NodePath = text;
    return std::nullopt;
  }
  return "the node must be a number from 0 up or a path such as RIFF:WAVE[0]/data[0]: " + text;
}

// "-" would read standard input elsewhere; here it names no file.
constexpr const char* kDashIsNoName = "- is not a file name here (write ./- for a file of that name)";

std::optional<std::string> ReadNodeAction(const TParsedOptions& given, TDumpRequest& request) {
  constexpr std::array<std::pair<TOption, TDumpAction>, 4> actions{{{Chunk, TDumpAction::ChunkView},
                                                                    {Fields, TDumpAction::Fields},
                                                                    {Hex, TDumpAction::Hex},
                                                                    {Extract, TDumpAction::Extract}}};
  constexpr const char* kOneAtATime =
      "--check, --chunk, --fields, --hex, --extract, --repair and --at go one at a time";
  if (given.IsSet(Check)) request.Action = TDumpAction::Check;
  if (given.IsSet(Repair)) {
    if (request.Action != TDumpAction::Tree) return kOneAtATime;
    request.Action = TDumpAction::Repair;
  }
  if (given.IsSet(At)) {
    if (request.Action != TDumpAction::Tree) return kOneAtATime;
    request.Action = TDumpAction::At;
    if (!ParseOffset(given.Value(At), request.AtOffset))
      return "the offset must be a number of bytes from 0 up, decimal or after 0x: " + given.Value(At);
  }
  for (const auto& [option, action] : actions) {
    if (!given.IsSet(option)) continue;
    if (request.Action != TDumpAction::Tree) return kOneAtATime;
    request.Action = action;
    if (const auto error = ReadNode(given.Value(option), request)) return error;
  }
  request.Summaries = given.IsSet(Summaries);
  if (request.Summaries && request.Action != TDumpAction::Tree)
    return "--summaries goes with the tree; --fields N shows one node's";
  return std::nullopt;
}

std::optional<std::string> ReadWindow(const TParsedOptions& given, TDumpRequest& request) {
  const bool streams = request.Action == TDumpAction::Hex || request.Action == TDumpAction::Extract;
  if (!streams && (given.IsSet(Offset) || given.IsSet(Length)))
    return "--offset and --length go with --hex or --extract";
  if (given.IsSet(Offset) && !ParseCount(given.Value(Offset), request.Window.Offset))
    return "the offset must be a number of bytes from 0 up: " + given.Value(Offset);
  std::uint64_t length = 0;
  if (given.IsSet(Length)) {
    if (!ParseCount(given.Value(Length), length))
      return "the length must be a number of bytes from 0 up: " + given.Value(Length);
    request.Window.Length = length;
  }
  return std::nullopt;
}

std::optional<std::string> ReadOutput(const TParsedOptions& given, TDumpRequest& request) {
  const bool extract = request.Action == TDumpAction::Extract;
  const bool repair = request.Action == TDumpAction::Repair;
  if (repair && given.IsSet(Force)) return "--force goes with --extract";
  if (repair && !given.IsSet(Output)) return "--repair writes a copy: name it with -o OUT";
  if (!extract && !repair && (given.IsSet(Output) || given.IsSet(Force))) return "-o and --force go with --extract";
  if (request.Json && (extract || repair || request.Action == TDumpAction::Hex))
    return "--json goes with the tree, --check, --chunk, --fields and --at, not with --hex, --extract or --repair";
  request.Force = given.IsSet(Force);
  if (given.IsSet(Output)) {
    request.OutputName = given.Value(Output);
    if (*request.OutputName == "-") return kDashIsNoName;
  }
  return std::nullopt;
}

std::optional<std::string> ReadFiles(const TParsedOptions& given, TDumpRequest& request) {
  const std::vector<std::string>& files = given.Positional;
  if (files.empty()) return "no file given";
  const bool manyFiles = request.Action == TDumpAction::Tree || request.Action == TDumpAction::Check;
  if (files.size() > 1 && !manyFiles) return "--chunk, --fields, --hex, --extract, --repair and --at take one file";
  for (const std::string& file : files)
    if (file == "-") return kDashIsNoName;
  request.FileNames = files;
  return std::nullopt;
}

}  // namespace

std::string UsageLines() { return kSynopsis; }

std::string UsageErrorText(const std::string& message) {
  return "ostrovane-dump: " + VisibleText(message) + "\n" + UsageLines();
}

std::string HelpText() { return kSynopsis + (kDescription + ("\n" + OptionsHelp(kOptions, "FILE", kFileDescription))); }

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  const TParsedOptions given = ParseOptions(kOptions, arguments);
  switch (FirstOutcome(given, Help, Version)) {
    case TCommandOutcome::UsageError: return UsageError(given.Error);
    case TCommandOutcome::Help: return {TCommandOutcome::Help, {}, HelpText()};
    case TCommandOutcome::Version:
      return {TCommandOutcome::Version, {}, std::string("ostrovane-dump ") + OSTROVANE_VERSION + "\n"};
    case TCommandOutcome::Run: break;
  }

  TDumpRequest request;
  request.Json = given.IsSet(Json);
  for (const auto& read : {ReadNodeAction, ReadWindow, ReadOutput})
    if (const auto error = read(given, request)) return UsageError(*error);
  if (const auto error = ReadFiles(given, request)) return UsageError(*error);
  return {TCommandOutcome::Run, request, {}};
}

}  // namespace ostrovane
