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
  // The node's notes counted but not kept (the root's with the file's).
  std::size_t NotesNotKept = 0;
};

// Where the node's header and data lie and how much of the data a file of
// fileSize bytes holds (fileSize -1: unknown); reads nothing.
TNodeReport LocateNode(const TChunkTree& tree, NodeId node, std::int64_t fileSize);

// Decodes the node through the walked file; a failed read or a changed file
// ends up in DecodeError, never raised. The notes are the node's kept ones,
// and how many more were counted; given notes are all of the node's (for
// the root with the file's), made again where they were not kept.
TNodeReport ReportNode(const TChunkTree& tree, NodeId node, TWalkedFile& file,
                       const std::vector<TNote>* allNotes = nullptr);
// The same, with the decoders listing every item of a long list the bytes
// read hold, as the details and --fields show a chunk.
TNodeReport ReportNodeWhole(const TChunkTree& tree, NodeId node, TWalkedFile& file,
                            const std::vector<TNote>* allNotes = nullptr);

// "Data: offset 44 to 1643 (1600 bytes)", and how much of it the file holds
// where it ends inside them.
std::string DataLine(const TNodeReport& report);

// The decoder's notes that a note of the walk or the checks on the node
// says already, with more, taken out: one rule for the details and for
// --fields. Where a recording's sizes were never written, the note that
// says so says what the data's size stands for.
void DropSaidElsewhere(TDecodedChunk& decoded, const std::vector<TNote>& notes);

// The walk's notes of the node, and for the root the file's, as kept.
std::vector<TNote> NodeNotes(const TChunkTree& tree, NodeId node);
// How many notes the node has, kept or not, and for the root the file's too.
TNoteCounts::TCount NodeNoteCount(const TChunkTree& tree, NodeId node);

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

// The node's own mark, from the counts of its notes, kept or not.
TNodeMark OwnMark(const TChunkTree& tree, NodeId node);
// The gravest of some notes.
TNodeMark MarkOf(TNoteCounts::TCount count);

// The notes below each list and the root, their own not counted: what a
// collapsed list says of the chunks it holds. Worked out once, as the walk
// and the checks end, in time proportional to the noted nodes and the
// lists above them; only lists with notes below them take room.
class TNotesInside {
 public:
  TNotesInside() = default;
  explicit TNotesInside(const TChunkTree& tree);
  TNoteCounts::TCount Of(NodeId node) const;

 private:
  std::unordered_map<NodeId, TNoteCounts::TCount> Inside;
};

// "Problems inside: 3 facts and 1 hint", for a tooltip and a screen reader;
// empty for none.
std::string InsideLine(TNoteCounts::TCount inside);
// "2 more notes were counted but not kept: ...".
std::string NotKeptLine(std::size_t notKept);

}  // namespace ostrovane
