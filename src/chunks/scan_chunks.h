// The walk over a container's chunks.
#pragma once

#include <cstdint>

#include "chunks/chunk_tree.h"
#include "platform/untyped_file.h"

namespace ostrovane {

// Walks the chunks of the container whose node is parent, from the file's
// current position, for remaining bytes; adds one node per chunk and the
// chunks of every "LIST" as its children. Sizes are read big-endian when
// msbFirst is set. A failed read raises EInOutError and leaves the nodes added so far.
//
// The walk ends for any size field: each chunk header is read at least 8
// bytes after the one before, so no chunk is visited twice and a file holds
// at most one node per 8 bytes. A negative size ends its container's walk,
// since nothing after it can be placed. Nesting costs heap, not stack.
void ScanChunks(TUntypedFile& file, std::int64_t remaining, NodeId parent, TChunkTree& tree, bool msbFirst);

// n rounded up to an even number, as the pad byte after odd sizes asks.
constexpr std::int64_t Padded(std::int64_t n) { return (n + 1) / 2 * 2; }

}  // namespace ostrovane
