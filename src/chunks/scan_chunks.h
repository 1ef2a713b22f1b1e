// The walk over a container's chunks.
#pragma once

#include <cstdint>

#include "chunks/chunk_tree.h"
#include "platform/untyped_file.h"

namespace ostrovane {

// Walks the chunks of the container whose node is parent, from the file's
// current position, for remaining bytes; adds one node per chunk to the
// sink (a TChunkTree, or a TStreamedTree that hands nodes out as they are
// final) and the chunks of every "LIST" as its children. Sizes are read big-endian when
// msbFirst is set. A failed read raises EInOutError and leaves the nodes
// added so far. Each anomaly met on the way is noted in the tree's notes.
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
enum class TWalkWay { Runs, OneByOne };
template <class TSink>
void ScanChunks(TUntypedFile& file, std::int64_t remaining, NodeId parent, TSink& sink, bool msbFirst,
                TWalkWay way = TWalkWay::Runs);

// Notes what the form's size says against the file: bytes after the form
// that were not walked (and what starts them), a file shorter than its
// form, and form sizes that are zero, negative or placeholders. Reads a few
// bytes after the form; a failed read raises EInOutError.
void NoteFormAgainstFile(TUntypedFile& file, TWalkNotes& notes, std::int32_t formSize);

// A size that programs writing to a pipe put where the length was not yet
// known: -1 and its near neighbours, and just below 2 GiB.
bool IsUnknownLength(std::int32_t size);

// n rounded up to an even number, as the pad byte after odd sizes asks.
constexpr std::int64_t Padded(std::int64_t n) { return (n + 1) / 2 * 2; }

}  // namespace ostrovane
