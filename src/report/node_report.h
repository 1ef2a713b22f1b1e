// Everything known of one node, gathered for whoever shows it whole (the
// window's details and their copy, the tooltip in short): where its header
// and data lie, what its chunk says, and what is wrong with it, each fact
// said once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "chunks/chunk_tree.h"
#include "chunks/walk_notes.h"
#include "chunks/walked_file.h"
#include "decode/decoded_chunk.h"

namespace ostrovane {

// Bytes of the file from Start up to End, End not included.
struct TByteRange {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

struct TNodeReport {
  std::string Label;
  // The size as the label reads it: the field, or in full from ds64.
  std::int64_t Size = 0;
  // The identifier and size, with a list's type or the root's form type.
  TByteRange Header;
  // As the chunk view gives them: for a list its type and chunks, for the
  // root what follows the form type. None for a negative size.
  std::optional<TByteRange> Data;
  // The bytes of Data that the file holds, where it ends inside them.
  std::optional<std::int64_t> DataPresent;
  TDecodedChunk Decoded;
  // Why the chunk could not be decoded: a failed read, a changed file.
  std::optional<std::string> DecodeError;
  // The node's notes, and for the root the file's, in the order of their
  // offsets: facts and hints apart.
  std::vector<TNote> Facts;
  std::vector<TNote> Hints;
  // For the root: notes counted but not kept.
  std::size_t NotesNotKept = 0;
};

// Where the node's header and data lie and how much of the data a file of
// fileSize bytes holds (fileSize -1: unknown); reads nothing.
TNodeReport LocateNode(const TChunkTree& tree, NodeId node, std::int64_t fileSize);

// Decodes the node through the walked file; a failed read or a changed file
// ends up in DecodeError, never raised.
TNodeReport ReportNode(const TChunkTree& tree, NodeId node, TWalkedFile& file);

// "Data: offset 44 to 1643 (1600 bytes)", and how much of it the file holds
// where it ends inside them.
std::string DataLine(const TNodeReport& report);

// The walk's notes of the node, and for the root the file's.
std::vector<TNote> NodeNotes(const TChunkTree& tree, NodeId node);

// "Offset 40: TEXT", or "Hint, offset 40: TEXT".
std::string NoteLine(const TNote& note);

// The report as lines of plain text: label, ranges, what --fields writes of
// the chunk (no field left out), then the facts and the hints. The lines of
// both are VisibleText: a window shows and copies them as they are.
std::vector<std::string> ReportLines(const TNodeReport& report);

// In short, as a tooltip shows it: the summary, at most maxFields fields, the
// decoder's notes, then the walk's.
std::vector<std::string> ShortReportLines(const TNodeReport& report, std::size_t maxFields);

// The same with the note that marks the node in front: one who cannot see
// the mark hears first why it is there.
std::vector<std::string> NoteFirstReportLines(const TNodeReport& report, std::size_t maxFields);

// The data's range as a user copies it: "offset 44 to 1643 (0x2C to 0x66B),
// 1600 bytes".
std::string DataRangeText(const TNodeReport& report);

// How a node shows in a tree: by the gravest of its notes; the root by its
// own and the file's, and a read that ended the walk.
enum class TNodeMark : std::uint8_t { None, Hint, Fact };

// The marked nodes of a walked tree, from its kept notes once; a node that is
// not among them is unmarked.
std::unordered_map<NodeId, TNodeMark> NodeMarks(const TChunkTree& tree);

}  // namespace ostrovane
