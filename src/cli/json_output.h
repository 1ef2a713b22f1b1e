// JSON as ostrovane-dump writes it, straight into the output block, with
// nothing gathered in memory beyond the value being written. Each value
// goes through RapidJSON's streaming writer, which escapes every string,
// except in the nodes of a tree whose strings need no escaping: those are
// written in place, with the numbers and strings the writer would give.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunk_tree.h"
#include "cli/output_buffer.h"
#include "decode/decoded_chunk.h"
#include "inspect/chunk_view.h"

namespace ostrovane {

// Text as JSON may carry it. Names of files can hold any bytes: each byte
// that is not part of valid UTF-8 becomes U+FFFD, as the window shows bytes
// that have no character. Returns text itself when it is valid, otherwise
// the replacement, built in scratch.
std::string_view ValidUtf8(std::string_view text, std::string& scratch);

// The JSON tree's format, as its "formatVersion" says after "file". It
// goes up when a key changes its meaning or its type, goes away or moves
// between the objects; keys added beside the others leave it as it is, so a
// reader that knows this version reads every later document of it.
inline constexpr int kJsonTreeFormatVersion = 1;

// What goes before a node of a tree: a comma after the one before, a line
// break where nodes go one a line.
struct TNodeSeparator {
  bool Comma = false;
  bool LineBreak = false;
};

class TJsonWriter {
 public:
  explicit TJsonWriter(TOutputBuffer& out);
  ~TJsonWriter();
  TJsonWriter(const TJsonWriter&) = delete;
  TJsonWriter& operator=(const TJsonWriter&) = delete;

  // The fixed keys and punctuation around the values, as they are.
  template <std::size_t N>
  void Frame(const char (&json)[N]) {
    Out.Append(std::string_view(json, N - 1));
  }
  void String(std::string_view text);
  void StringOrNull(const std::optional<std::string>& text);
  // One node of a tree: {"depth","id","label","pos","size"}, on one line.
  void Node(const TListedNode& node, TNodeSeparator before = {});
  // Nodes in a row: the first after `first`, each other after a comma and,
  // as `first` has it, a line break.
  void Nodes(std::span<const TListedNode> nodes, TNodeSeparator first);
  // The same with "summary" after its keys: the decoded summary, or null
  // when nothing is known of the chunk.
  void NodeWithSummary(const TListedNode& node, std::string_view summary, TNodeSeparator before = {});
  // One of the walk's notes: {"node","offset","kind","hint","text"}; the
  // node is null for a note about the file as a whole. With a label, the
  // node's label follows the node (null with it), for a reader that has no
  // tree to look it up in.
  // With a path, the node's path follows its label (null with it).
  void Note(const TNote& note, const std::string* label = nullptr, const std::string* path = nullptr);
  void Count(std::uint64_t count);
  // The chunk view, indented: {"dump","error","grey","id","range"}, then
  // what the chunk says: "summary" (or null) and "fields", then the node's "path".
  void ChunkView(const TChunkView& view, const std::vector<std::string>& dump, const std::optional<std::string>& error,
                 const TDecodedChunk& decoded, const std::string& path);
  // What a chunk says, indented: {"summary","fields","notes","error","path"},
  // each field {"name","offset","size","value","derived"}.
  void Fields(const TDecodedChunk& decoded, const std::optional<std::string>& error, const std::string& path);
  // Where a file offset stands, indented: {"offset","node","path","label","part"},
  // the node's keys null where no chunk holds it.
  struct TPlaceShown {
    NodeId Node;
    std::string Path;
    std::string Label;
  };
  void Place(std::int64_t offset, const std::optional<TPlaceShown>& node, const char* part);

 private:
  // A string this program made, valid UTF-8 by construction.
  void MadeString(std::string_view utf8);
  // A node's keys, after the separator, without the brace that closes it.
  void NodeKeys(const TListedNode& node, TNodeSeparator before);

  struct TWriters;
  TOutputBuffer& Out;
  std::unique_ptr<TWriters> Writers;
  // Reused: no strings of their own per node.
  std::string Id;
  std::string Scratch;
};

}  // namespace ostrovane
