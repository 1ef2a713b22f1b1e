// The walk over a container's chunks.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "chunks/chunk_tree.h"
#include "chunks/data_size64.h"
#include "platform/untyped_file.h"

namespace ostrovane {

// Where the walk puts what it finds: the tree, a listing that hands nodes
// out as they are made, or the walk's own look ahead. Nodes come in file
// order, each as the last child of a container still open.
template <class T>
concept WalkSink = requires(T& sink, NodeId node, std::int64_t pos, std::int32_t size, const unsigned char* bytes,
                            typename T::TChunkRun& run) {
  // A plain chunk by its identifier, a "LIST" by its type; each returns the new node.
  { sink.AddChunk(node, pos, size, bytes) } -> std::same_as<NodeId>;
  { sink.AddList(node, pos, size, bytes) } -> std::same_as<NodeId>;
  // The list's chunks miss its end.
  sink.MarkError(node);
  // The node just added has its size in full from ds64.
  sink.Resolve(node, std::int64_t{pos});
  // Plain chunks in a row in the innermost open container, added as
  // AddChunk would add them, while AddToRun says there is room; no
  // position in the run reaches the limit StartRun is given. EndRun gives
  // the last node the run added, if the sink numbers nodes.
  { sink.StartRun(node, pos) } -> std::same_as<typename T::TChunkRun>;
  { sink.AddToRun(run, pos, size, bytes) } -> std::same_as<bool>;
  { sink.EndRun(run) } -> std::same_as<NodeId>;
  // A container still open, named for a note, and where the notes go.
  { sink.Name(node) } -> std::convertible_to<std::string>;
  { sink.Notes() } -> std::same_as<TWalkNotes&>;
  // The number the next node added will have (kNoNode for a sink that
  // numbers none); a run's nodes follow it one by one.
  { std::as_const(sink).NextNode() } -> std::same_as<NodeId>;
  // True for a sink that needs a list's mark as the list is added, as one
  // that hands nodes out before their lists end: the walk then works the
  // mark out ahead and marks the list at once. False: when the list ends.
  requires std::same_as<decltype(T::kMarksListsAhead), const bool>;
};

// Walks the chunks of the container whose node is parent, from the file's
// current position, for remaining bytes; adds one node per chunk to the
// sink and the chunks of every "LIST" as its children. Sizes are read
// big-endian when msbFirst is set. A failed read raises EInOutError and
// leaves the nodes added so far. Each anomaly met on the way is noted in
// the sink's notes.
//
// A list whose chunks miss its end is marked, and the walk resumes at the
// list's padded end, where the next chunk of a list whose size counts a few
// bytes too many starts. The walk ends for any size field: header starts
// strictly increase (where a list would resume at or before the last header
// read, as when a nested list ran past its parent's end, the walk goes on
// right after that header), so no header is read twice and a file of n
// bytes gives at most n - 18 nodes (one per byte from offset 12 to the last
// whole header). A negative size ends its container's walk, since nothing
// after it can be placed. Nesting costs heap, not stack.
//
// Runs of sound plain chunks are taken in place from the file's block;
// OneByOne takes every chunk the general way, for tests that hold the two
// ways against each other. Both give the same nodes and notes.
//
// Where the sink needs marks ahead, the walk first walks a list it opens
// with nothing kept but the marks of the lists inside, which the walk
// proper then takes in turn: one more header walk of each list's extent,
// however deep lists nest, and the one set of rules for both.
//
// In a 64-bit form, deferred holds its ds64's sizes: a chunk whose size
// field reads 0xFFFFFFFF takes its size in full from there, and the walk
// goes on after it as after any other.
enum class TWalkWay { Runs, OneByOne };
// Where a walk got to: the start of the last header it read, and where it
// ended, where it went on from the last chunk or list it took (whose size
// may reach past the container's end, even past the file's); -1 and 0 for
// a walk that took none.
struct TWalkReach {
  std::int64_t LastHeader = -1;
  std::int64_t End = 0;
};
template <WalkSink TSink>
TWalkReach ScanChunks(TUntypedFile& file, std::int64_t remaining, NodeId parent, TSink& sink, bool msbFirst,
                      TWalkWay way = TWalkWay::Runs, TDeferredSizes* deferred = nullptr);

// A form's header as the Open command read it.
struct TFormHeader {
  std::int64_t Start = 0;      // of its identifier
  std::int32_t SizeField = 0;  // the form size as stored, corrected for byte order
  // The form size in full from ds64, where the field defers to it.
  std::optional<std::int64_t> FullSize;
  // A later form than the first: its notes are its root's, not the file's.
  NodeId Root = kNoNode;
  bool Wide = false;  // RF64 or BW64

  // The form size the walk follows.
  std::int64_t Size() const { return FullSize.value_or(SizeField); }
  // Where it ends, by its size; nothing for a size read as negative.
  std::optional<std::int64_t> End() const;
};

// Notes what the form's size says against the file: a file shorter than
// its form, and form sizes that are zero, negative or placeholders. Where
// bytes follow the form, and the end of its walk (walkEnd), that no further
// form takes, says so and what starts them. Reads a few bytes after the
// form; a failed read raises EInOutError.
void NoteFormAgainstFile(TUntypedFile& file, TWalkNotes& notes, const TFormHeader& form, bool nextFormWalked,
                         std::int64_t walkEnd);

// Where the form after this one starts, when one of the same byte order
// does (the AVIX parts after an OpenDML AVI's first form, any RIFF form
// after a RIFF form) and the form's walk read no header from there on (a
// list that ran past the form's end took those bytes as its chunks): its
// walk follows. Reads its 12 bytes.
std::optional<std::int64_t> NextFormStart(TUntypedFile& file, const TFormHeader& form, bool msbFirst,
                                          const TWalkReach& reach);

// Notes what ds64 says against the chunks it sizes, after the walk.
void NoteDeferredSizes(const TDeferredSizes& sizes, TWalkNotes& notes, const TFormHeader& form, bool walkEnded);

// A size that programs writing to a pipe put where the length was not yet
// known: -1 and its near neighbours, and just below 2 GiB.
bool IsUnknownLength(std::int32_t size);

// n rounded up to an even number, as the pad byte after odd sizes asks.
constexpr std::int64_t Padded(std::int64_t n) { return (n + 1) / 2 * 2; }

}  // namespace ostrovane
