// Where a byte of the file stands in the tree: the deepest chunk whose
// header or data hold it, and which part of that chunk it is. Other tools
// report faults as "at offset N"; this takes a user from there to the chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chunks/chunk_tree.h"

namespace ostrovane {

enum class TOffsetPart : std::uint8_t {
  Header,         // the identifier and size (the form's type with them, for the root)
  Data,           // the chunk's data; a list's type and its chunks
  PadByte,        // the byte after an odd size
  BetweenChunks,  // inside a list's or the form's data, in no chunk of it
  Outside,        // in no chunk at all: after the form, where nothing was walked
};

struct TOffsetPlace {
  NodeId Node = kNoNode;  // kNoNode for Outside
  TOffsetPart Part = TOffsetPart::Outside;
};

// Found by the walk's order: header starts rise with the node numbers, so
// the node read last before the offset is found by halving, and the chunk
// that holds the offset is it or one of its lists. The tree's child index
// need not be built.
TOffsetPlace FindOffset(const TChunkTree& tree, std::int64_t offset);

// "header", "data", "pad byte", "between chunks", "outside every chunk".
const char* OffsetPartName(TOffsetPart part);

}  // namespace ostrovane
