#include "cli/dump_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <ostream>
#include <vector>

#include "chunks/chunk_tree.h"
#include "chunks/open_file.h"
#include "cli/terminal_text.h"
#include "inspect/chunk_view.h"
#include "platform/ansi_code_page.h"
#include "platform/io_error.h"

namespace ostrovane {

namespace {

using TDumpTarget = TOpenIntoTree;

// The error box's text: the message and a full stop.
std::string ErrorBoxText(const EInOutError& error) { return error.Message + "."; }

// Runs the Open command; a failed read leaves the nodes added before it.
std::optional<std::string> OpenForDump(const std::string& name, TDumpTarget& target) {
  try {
    OpenRiffFile(name, target);
  } catch (const EInOutError& error) {
    return ErrorBoxText(error);
  }
  return std::nullopt;
}

void Report(std::ostream& err, const std::string& name, const std::string& message) {
  err << "ostrovane-dump: " << EscapeForTerminal(name) << ": " << EscapeForTerminal(message) << '\n';
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QJsonValue OptionalText(const std::optional<std::string>& text) {
  return text ? QJsonValue(FromUtf8(*text)) : QJsonValue(QJsonValue::Null);
}

// One JSON value as text. Qt writes documents only, so the value goes into
// an array of one and comes back out of its brackets.
std::string JsonText(const QJsonValue& value) {
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2).toStdString();
}

// Depth of every node; nodes come in file order, so each parent precedes its children.
std::vector<std::uint32_t> NodeDepths(const TChunkTree& tree) {
  std::vector<std::uint32_t> depths(tree.Count(), 0);
  for (NodeId node = 0; node < tree.Count(); ++node) {
    const NodeId parent = tree.Parent(node);
    if (parent != kNoNode) depths[node] = depths[parent] + 1;
  }
  return depths;
}

void WriteTreeText(const TChunkTree& tree, std::ostream& out) {
  const std::vector<std::uint32_t> depths = NodeDepths(tree);
  for (NodeId node = 0; node < tree.Count(); ++node)
    out << std::string(2 * std::size_t{depths[node]}, ' ') << EscapeForTerminal(tree.Label(node)) << '\n';
}

QJsonObject NodeObject(const TChunkTree& tree, NodeId node, std::uint32_t depth) {
  const TInfo info = tree.Info(node);
  return QJsonObject{{"depth", static_cast<qint64>(depth)},
                     {"label", FromUtf8(tree.Label(node))},
                     {"id", FromUtf8(AnsiToUtf8(info.ChunkID))},
                     {"pos", static_cast<qint64>(info.ChunkPos)},
                     {"size", static_cast<qint64>(info.ChunkSize)}};
}

// A file can hold millions of chunks: the nodes are written one object a
// line as they are visited, never gathered into one document.
void WriteTreeJson(const std::string& name, const TDumpTarget& target, const std::optional<std::string>& error,
                   std::ostream& out) {
  const QJsonValue byteOrder = target.Shown ? QJsonValue(ByteOrderCaption(target.Origin.MSBFirst)) : QJsonValue();
  out << "{\"file\":" << JsonText(QString::fromLocal8Bit(name)) << ",\"byteOrder\":" << JsonText(byteOrder)
      << ",\"nodes\":[";
  const TChunkTree& tree = target.Tree;
  const std::vector<std::uint32_t> depths = NodeDepths(tree);
  for (NodeId node = 0; node < tree.Count(); ++node)
    out << (node == 0 ? "\n" : ",\n")
        << QJsonDocument(NodeObject(tree, node, depths[node])).toJson(QJsonDocument::Compact).toStdString();
  out << "\n],\"error\":" << JsonText(OptionalText(error)) << "}\n";
}

struct TChunkDump {
  TChunkView View;
  std::vector<std::string> Lines;
  std::optional<std::string> Error;
};

// What the window shows when the node is selected, read afresh from the file.
TChunkDump ViewChunk(const TDumpTarget& target, NodeId node) {
  const TInfo info = target.Tree.Info(node);
  TChunkDump dump{DescribeChunk(info), {}, std::nullopt};
  if (dump.View.DumpLength == 0) return dump;
  try {
    dump.Lines = ReadDump(target.Origin.FileName, info, dump.View.DumpLength);
  } catch (const EInOutError& error) {
    dump.Error = ErrorBoxText(error);
  }
  return dump;
}

void WriteChunkText(const TChunkDump& dump, std::ostream& out) {
  std::string range = dump.View.RangeCaption;
  for (char& character : range)
    if (character == '\r') character = '\n';
  std::string lines = dump.View.IdCaption + '\n' + range + '\n';
  for (const std::string& line : dump.Lines) lines += line + '\n';
  // Escaped line by line, so that only the breaks put here stay breaks.
  std::size_t start = 0;
  for (std::size_t end = lines.find('\n'); end != std::string::npos; start = end + 1, end = lines.find('\n', start))
    out << EscapeForTerminal(std::string_view(lines).substr(start, end - start)) << '\n';
}

void WriteChunkJson(const TChunkDump& dump, const std::optional<std::string>& error, std::ostream& out) {
  QJsonArray lines;
  for (const std::string& line : dump.Lines) lines.append(FromUtf8(line));
  const QJsonObject object{{"id", FromUtf8(dump.View.IdCaption)},
                           {"range", FromUtf8(dump.View.RangeCaption)},
                           {"grey", dump.View.Grey},
                           {"dump", lines},
                           {"error", OptionalText(error)}};
  out << QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

int RefusalExit(const TDumpTarget& target, const std::string& name, std::ostream& err) {
  const bool locked = target.Refusal == TDumpTarget::TRefusal::Locked;
  Report(err, name, locked ? kLockedCaption : kNotRiffCaption);
  return locked ? kExitLocked : kExitNotRiff;
}

int DumpTree(const TDumpRequest& request, const TDumpTarget& target, const std::optional<std::string>& scanError,
             std::ostream& out, std::ostream& err) {
  if (request.Json)
    WriteTreeJson(request.FileName, target, scanError, out);
  else
    WriteTreeText(target.Tree, out);
  if (!scanError) return kExitSuccess;
  Report(err, request.FileName, *scanError);
  return kExitIOError;
}

int DumpChunk(const TDumpRequest& request, const TDumpTarget& target, const std::optional<std::string>& scanError,
              std::ostream& out, std::ostream& err) {
  const TChunkTree& tree = target.Tree;
  if (request.ChunkNode >= tree.Count()) {
    // A walk that failed may have ended before the node: then the read is to blame.
    if (scanError) {
      Report(err, request.FileName, *scanError);
      return kExitIOError;
    }
    err << "ostrovane-dump: no node " << request.ChunkNode << " in " << EscapeForTerminal(request.FileName)
        << ", which has nodes 0 to " << tree.Count() - 1 << "\n"
        << UsageLines();
    return kExitUsage;
  }
  const TChunkDump dump = ViewChunk(target, static_cast<NodeId>(request.ChunkNode));
  if (request.Json)
    WriteChunkJson(dump, dump.Error ? dump.Error : scanError, out);
  else
    WriteChunkText(dump, out);
  for (const auto& error : {scanError, dump.Error})
    if (error) Report(err, request.FileName, *error);
  return dump.Error || scanError ? kExitIOError : kExitSuccess;
}

}  // namespace

int RunDump(const TDumpRequest& request, std::ostream& out, std::ostream& err) {
  TDumpTarget target;
  const std::optional<std::string> scanError = OpenForDump(request.FileName, target);
  if (target.Refusal != TDumpTarget::TRefusal::None) return RefusalExit(target, request.FileName, err);
  if (request.ShowChunk) return DumpChunk(request, target, scanError, out, err);
  return DumpTree(request, target, scanError, out, err);
}

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const TParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.Outcome) {
    case TCommandLineOutcome::Help:
    case TCommandLineOutcome::Version: out << parsed.Text; return kExitSuccess;
    case TCommandLineOutcome::UsageError: err << parsed.Text; return kExitUsage;
    case TCommandLineOutcome::Run: break;
  }
  return RunDump(parsed.Request, out, err);
}

}  // namespace ostrovane
