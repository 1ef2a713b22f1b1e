#include "cli/tree_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/check_file.h"
#include "chunks/node_path.h"
#include "cli/dump_files.h"
#include "cli/json_output.h"
#include "decode/decode_chunk.h"
#include "platform/io_error.h"
#include "platform/visible_text.h"

namespace ostrovane {

namespace {

void AppendForTerminal(TOutputBuffer& out, std::string_view text) {
  if (IsPrintableAscii(text))
    out.Append(text);
  else
    out.Append(VisibleText(text));
}

// "==> NAME <==", after a blank line unless it is the first thing written.
void WriteFileHeader(const std::string& name, bool first, TOutputBuffer& out) {
  if (!first) out.Put('\n');
  out.Append("==> ");
  AppendForTerminal(out, name);
  out.Append(" <==\n");
}

// Each node's summary, decoded when asked for, through the one file held
// for the run. The first failed read ends the decoding of the file, whose
// other nodes then have none.
class TSummaries {
 public:
  explicit TSummaries(const TOpenedFile& file) : File(file) {}

  std::string Of(NodeId node) {
    if (Error) return {};
    try {
      return DecodeChunk(File.Tree(), node, File.Walked()).Summary;
    } catch (const Exception& error) {  // a failed read, or a file changed since the walk
      Error = ErrorBoxText(error.Message);
      return {};
    }
  }

  std::optional<std::string> Error;

 private:
  const TOpenedFile& File;
};

// The text tree: each node's label on a line of its own, indented two
// spaces a level. With summaries, a node that has one gets " — SUMMARY"
// after its label.
class TTextTree : public TListingWriter {
 public:
  explicit TTextTree(TOutputBuffer& out) : Out(out) {}

  void Begin(const TListedFile&) override {}
  void End(TListedFile&) override {}
  // Lines are written in place a group at a time, each group in the room
  // its longest lines could take: a listing writes a million of them.
  void Nodes(std::span<const TListedNode> nodes) override {
    constexpr std::size_t kGroupRoom = std::size_t{64} << 10;
    std::size_t next = 0;
    while (next < nodes.size()) {
      const std::size_t room = std::max(kGroupRoom, LineRoom(nodes[next]));
      Out.WriteInPlace(room, [&](char* at) {
        char* const end = at + room;
        do {
          const TListedNode& node = nodes[next];
          if (static_cast<std::size_t>(end - at) < LineRoom(node)) break;
          at = Label(Indent(at, node.Depth), node);
          *at++ = '\n';
        } while (++next < nodes.size());
        return at;
      });
      Out.EndPiece();
    }
  }

  void Line(const TListedNode& node, const std::string* summary) {
    Out.WriteInPlace(2 * std::size_t{node.Depth} + kLabelCapacity,
                     [&](char* at) { return Label(Indent(at, node.Depth), node); });
    if (summary != nullptr && !summary->empty()) {
      Out.Append(" \xE2\x80\x94 ");
      AppendForTerminal(Out, *summary);
    }
    Out.Put('\n');
    Out.EndPiece();
  }

 private:
  static std::size_t LineRoom(const TListedNode& node) { return 2 * std::size_t{node.Depth} + kLabelCapacity + 1; }

  // Most nodes are a few levels deep: sixteen spaces in one copy, of which
  // the label overwrites what the depth does not take (a line's room holds
  // at least its label's capacity).
  static char* Indent(char* at, std::uint32_t depth) {
    static_assert(kLabelCapacity >= 16);
    if (depth <= 8) {
      std::memcpy(at, "                ", 16);
      return at + 2 * depth;
    }
    for (std::uint32_t i = 0; i < depth; ++i, at += 2) std::memcpy(at, "  ", 2);
    return at;
  }

  // Labels are the code page's printable characters; anything else would
  // still be escaped for the terminal.
  static char* Label(char* at, const TListedNode& node) {
    if (node.PlainLabel()) return WritePrintableLabel(node.Kind, node.Type, node.Size, node.Error, at);
    return EscapedLabel(at, node);
  }

  [[gnu::noinline]] static char* EscapedLabel(char* at, const TListedNode& node) {
    char* const end = node.WriteLabel(at);
    const std::string_view label(at, static_cast<std::size_t>(end - at));
    if (IsPrintableAscii(label)) return end;
    const std::string escaped = VisibleText(label);
    if (escaped.size() > kLabelCapacity) throw std::logic_error("a label escaped past its room");
    return std::copy(escaped.begin(), escaped.end(), at);
  }

  TOutputBuffer& Out;
};

// One JSON document per file. Alone, its nodes go one a line, as a reader
// scrolls them; among several, the whole document is one line of JSON
// Lines. A file refused alone writes nothing; among several it keeps its line.
class TJsonTree : public TListingWriter {
 public:
  TJsonTree(TOutputBuffer& out, bool oneLine) : Json(out), OneLine(oneLine) {}

  void Begin(const TListedFile& file) override {
    Head(file.Name, file.Shown, file.Origin.MSBFirst);
    Checks.emplace();
  }
  void End(TListedFile& file) override {
    if (!Begun && (OneLine || !file.Refused())) Head(file.Name, file.Shown, file.Origin.MSBFirst);
    if (Begun) {
      const TWalkNotes& notes = Checked(file);
      Tail(file.Error, notes);
    }
    Checks.reset();
  }
  void Nodes(std::span<const TListedNode> nodes) override {
    if (nodes.empty()) return;
    if (Checks) Checks->Take(nodes);
    Json.Nodes(nodes, {!FirstNode, !OneLine});
    FirstNode = false;
  }

  void Head(const std::string& name, bool shown, bool msbFirst) {
    Json.Frame("{\"file\":");
    Json.String(name);
    Json.Frame(",\"formatVersion\":");
    Json.Count(kJsonTreeFormatVersion);
    Json.Frame(",\"byteOrder\":");
    Json.StringOrNull(shown ? std::optional<std::string>(ByteOrderCaption(msbFirst)) : std::nullopt);
    Json.Frame(",\"nodes\":[");
    Begun = true;
    FirstNode = true;
  }

  void Node(const TListedNode& node, const std::string* summary) {
    const TNodeSeparator before{!FirstNode, !OneLine};
    FirstNode = false;
    if (summary == nullptr)
      Json.Node(node, before);
    else
      Json.NodeWithSummary(node, *summary, before);
  }

  void Tail(const std::optional<std::string>& error, const TWalkNotes& notes) {
    if (!OneLine) Json.Frame("\n");
    Json.Frame("],\"error\":");
    Json.StringOrNull(error);
    Json.Frame(",\"notes\":[");
    for (std::size_t i = 0; i < notes.List().size(); ++i) {
      if (i > 0) Json.Frame(",");
      if (!OneLine) Json.Frame("\n");
      Json.Note(notes.List()[i]);
    }
    if (!OneLine && !notes.List().empty()) Json.Frame("\n");
    Json.Frame("],\"notesNotKept\":");
    Json.Count(notes.DroppedCount());
    Json.Frame("}\n");
    Begun = false;
  }

 private:
  // The walk's notes with the checks' findings, from the nodes as they
  // went by and the few chunks the checks read now.
  // A file changed since the walk gets the change as its error.
  const TWalkNotes& Checked(TListedFile& file) {
    if (!Checks || Checks->Idle()) return file.Notes();
    WithFindings = file.Notes();
    TWalkedFile walked(file.Origin);
    NoteChecksSkipped(Checks->Finish(walked, WithFindings), file.Error, file.ExitCode);
    return WithFindings;
  }

  TJsonWriter Json;
  std::optional<TFileChecks> Checks;
  TWalkNotes WithFindings;
  const bool OneLine;
  bool Begun = false;
  bool FirstNode = true;
};

// Trees with summaries are kept whole, since each summary reads its chunk
// from the file: the same writers, fed from the tree.
int DumpTreesWithSummaries(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  const bool several = request.FileNames.size() > 1;
  TTextTree text(out);
  TJsonTree json(out, several);
  int worst = kExitSuccess;
  const int failed = ForEachFile(request.FileNames, out, err, [&](const TOpenedFile& file, std::size_t index) {
    TSummaries summaries(file);
    if (!request.Json) {
      if (several) WriteFileHeader(file.Name, index == 0, out);
      ForEachNodeWithDepth(file.Tree(), [&](const TListedNode& node) {
        const std::string summary = summaries.Of(node.Id);
        text.Line(node, &summary);
      });
    } else if (several || !file.Refused()) {
      json.Head(file.Name, file.Target.Shown, file.Target.Origin.MSBFirst);
      ForEachNodeWithDepth(file.Tree(), [&](const TListedNode& node) {
        const std::string summary = summaries.Of(node.Id);
        json.Node(node, &summary);
      });
      json.Tail(file.Error, file.Tree().Notes());
    }
    // A change the checks found is the one the summaries then find: said once.
    if (summaries.Error && summaries.Error != file.Error) {
      out.Flush();
      Report(err, file.Name, *summaries.Error);
      worst = kExitIOError;
    }
  });
  return std::max(worst, failed);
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

// --check --json: a document of the notes alone per file, as the tree's
// JSON goes: alone, a note a line; among several, one line a file. A file
// refused alone writes nothing but its message.
static void WriteJsonNotes(const TOpenedFile& file, bool oneLine, TJsonWriter& json) {
  const TChunkTree& tree = file.Tree();
  json.Frame("{\"file\":");
  json.String(file.Name);
  json.Frame(",\"formatVersion\":");
  json.Count(kJsonTreeFormatVersion);
  json.Frame(",\"error\":");
  json.StringOrNull(file.Error);
  json.Frame(",\"notes\":[");
  std::string label;
  std::string path;
  bool first = true;
  for (const TNote& note : tree.Notes().List()) {
    if (!first) json.Frame(",");
    first = false;
    if (!oneLine) json.Frame("\n");
    label.clear();
    path.clear();
    if (note.Node != kNoNode) {
      tree.AppendLabel(note.Node, label);
      path = NodePath(tree, note.Node);
    }
    json.Note(note, &label, &path);
  }
  if (!oneLine && !first) json.Frame("\n");
  json.Frame("],\"notesNotKept\":");
  json.Count(tree.Notes().DroppedCount());
  json.Frame("}\n");
}

int DumpNotes(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  const bool several = request.FileNames.size() > 1;
  TJsonWriter json(out);
  int worst = kExitSuccess;
  bool first = true;
  const int failed = ForEachFile(request.FileNames, out, err, [&](const TOpenedFile& file, std::size_t) {
    const bool noted = !file.Tree().Notes().Empty();
    if (file.ExitCode == kExitSuccess && noted) worst = std::max<int>(worst, kExitNotes);
    if (request.Json) {
      if (several || !file.Refused()) WriteJsonNotes(file, several, json);
      return;
    }
    if (several && (noted || file.Error)) {
      WriteFileHeader(file.Name, first, out);
      first = false;
    }
    WriteNotes(file, out);
  });
  return std::max(worst, failed);
}

int DumpTrees(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err) {
  if (request.Summaries) return DumpTreesWithSummaries(request, out, err);
  const bool several = request.FileNames.size() > 1;
  TTextTree text(out);
  TJsonTree json(out, several);
  return ForEachListedFile(request.FileNames, out, err, [&](std::size_t index) -> TListingWriter& {
    if (request.Json) return json;
    if (several) WriteFileHeader(request.FileNames[index], index == 0, out);
    return text;
  });
}

}  // namespace ostrovane
