#include "cli/tree_output.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/dump_files.h"
#include "cli/json_output.h"
#include "cli/terminal_text.h"
#include "decode/decode_chunk.h"
#include "platform/io_error.h"

namespace ostrovane {

namespace {

// Nodes come in file order, each parent before its children: the path from
// the root to the current node gives each node's depth without a number
// kept per node.
template <typename TVisit>
void ForEachNodeWithDepth(const TChunkTree& tree, TVisit&& visit) {
  std::vector<NodeId> path;
  for (NodeId node = 0; node < tree.Count(); ++node) {
    const NodeId parent = tree.Parent(node);
    while (!path.empty() && path.back() != parent) path.pop_back();
    visit(node, static_cast<std::uint32_t>(path.size()));
    path.push_back(node);
  }
}

void AppendForTerminal(TOutputBuffer& out, std::string_view text) {
  if (IsPrintableAscii(text))
    out.Append(text);
  else
    out.Append(EscapeForTerminal(text));
}

// "==> NAME <==", after a blank line unless it is the first thing written.
void WriteFileHeader(const TOpenedFile& file, bool first, TOutputBuffer& out) {
  if (!first) out.Put('\n');
  out.Append("==> ");
  AppendForTerminal(out, file.Name);
  out.Append(" <==\n");
}

// Each node's summary, decoded when asked for: one read of the file per
// node that has a decoder. The first failed read ends the decoding of the
// file, whose other nodes then have none.
class TSummaries {
 public:
  explicit TSummaries(const TOpenedFile& file) : File(file) {}

  std::string Of(NodeId node) {
    if (Error) return {};
    try {
      return DecodeChunk(File.Tree(), node, File.Target.Origin).Summary;
    } catch (const EInOutError& error) {
      Error = ErrorBoxText(error.Message);
      return {};
    }
  }

  std::optional<std::string> Error;

 private:
  const TOpenedFile& File;
};

// With summaries, a node that has one gets " — SUMMARY" after its label.
void WriteTextTree(const TOpenedFile& file, bool several, std::size_t index, TSummaries* summaries,
                   TOutputBuffer& out) {
  if (several) WriteFileHeader(file, index == 0, out);
  std::string label;
  ForEachNodeWithDepth(file.Tree(), [&](NodeId node, std::uint32_t depth) {
    label.clear();
    file.Tree().AppendLabel(node, label);
    out.Append(2 * std::size_t{depth}, ' ');
    AppendForTerminal(out, label);
    if (summaries != nullptr) {
      if (const std::string summary = summaries->Of(node); !summary.empty()) {
        out.Append(" \xE2\x80\x94 ");
        AppendForTerminal(out, summary);
      }
    }
    out.Put('\n');
    out.EndPiece();
  });
}

// One file's document. Alone, its nodes go one a line, as a reader scrolls
// them; among several, the whole document is one line of JSON Lines.
void WriteJsonTree(const TOpenedFile& file, bool oneLine, TSummaries* summaries, TJsonWriter& json) {
  json.Frame("{\"file\":");
  json.String(file.Name);
  json.Frame(",\"byteOrder\":");
  json.StringOrNull(file.Target.Shown ? std::optional<std::string>(ByteOrderCaption(file.Target.Origin.MSBFirst))
                                      : std::nullopt);
  json.Frame(",\"nodes\":[");
  ForEachNodeWithDepth(file.Tree(), [&](NodeId node, std::uint32_t depth) {
    if (node > 0) json.Frame(",");
    if (!oneLine) json.Frame("\n");
    if (summaries != nullptr)
      json.Node(file.Tree(), node, depth, summaries->Of(node));
    else
      json.Node(file.Tree(), node, depth);
  });
  if (!oneLine) json.Frame("\n");
  json.Frame("],\"error\":");
  json.StringOrNull(file.Error);
  json.Frame(",\"notes\":[");
  const TWalkNotes& notes = file.Tree().Notes();
  for (std::size_t i = 0; i < notes.List().size(); ++i) {
    if (i > 0) json.Frame(",");
    if (!oneLine) json.Frame("\n");
    json.Note(notes.List()[i]);
  }
  if (!oneLine && !notes.List().empty()) json.Frame("\n");
  json.Frame("],\"notesNotKept\":");
  json.Count(notes.DroppedCount());
  json.Frame("}\n");
}

void WriteNotes(const TOpenedFile& file, TOutputBuffer& out) {
  const TChunkTree& tree = file.Tree();
  std::string label;
  for (const TNote& note : tree.Notes().List()) {
    label.clear();
    if (note.Node == kNoNode)
      label = "(file)";
    else
      tree.AppendLabel(note.Node, label);
    out.Append(std::to_string(note.Offset));
    out.Append(": ");
    AppendForTerminal(out, label);
    out.Append(note.Hint ? ": hint: " : ": ");
    AppendForTerminal(out, note.Text);
    out.Put('\n');
  }
  if (const std::size_t dropped = tree.Notes().DroppedCount(); dropped > 0)
    out.Append(std::to_string(dropped) + " more notes were counted but not kept\n");
}

}  // namespace

int DumpNotes(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  const bool several = request.FileNames.size() > 1;
  int worst = kExitSuccess;
  bool first = true;
  const int failed = ForEachFile(request.FileNames, out, err, [&](const TOpenedFile& file, std::size_t) {
    const bool noted = !file.Tree().Notes().Empty();
    if (several && (noted || file.Error)) {
      WriteFileHeader(file, first, out);
      first = false;
    }
    WriteNotes(file, out);
    if (file.ExitCode == kExitSuccess && noted) worst = std::max<int>(worst, kExitNotes);
  });
  return std::max(worst, failed);
}

int DumpTrees(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  const bool several = request.FileNames.size() > 1;
  TJsonWriter json(out);
  int worst = kExitSuccess;
  const int failed = ForEachFile(request.FileNames, out, err, [&](const TOpenedFile& file, std::size_t index) {
    TSummaries summaries(file);
    TSummaries* asked = request.Summaries ? &summaries : nullptr;
    if (!request.Json)
      WriteTextTree(file, several, index, asked, out);
    else if (several || !file.Refused())  // a file refused alone writes nothing; among several it keeps its line
      WriteJsonTree(file, several, asked, json);
    if (summaries.Error) {
      out.Flush();
      Report(err, file.Name, *summaries.Error);
      worst = kExitIOError;
    }
  });
  return std::max(worst, failed);
}

}  // namespace ostrovane
