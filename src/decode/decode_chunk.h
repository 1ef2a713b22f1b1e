// Decoding a node of a walked tree: its bytes read from the file when
// asked, never during the walk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "chunks/chunk_tree.h"
#include "chunks/walked_file.h"
#include "decode/decoded_chunk.h"

namespace ostrovane {

// Where the node stands (form, parent list, identifier, byte order,
// position), without reading the file.
TDecodeContext ContextOf(const TChunkTree& tree, NodeId node, const TFileOrigin& origin);

// Reads at most 64 KiB of the node's data in one read, and what its
// decoder needs of other chunks, from the walked file, and decodes them.
// The tree's child index must be built. A chunk that the file cuts short
// gives what is there and a note. A failed open or read raises EInOutError;
// a file that is not the one walked any more raises EFileChanged.
TDecodedChunk DecodeChunk(const TChunkTree& tree, NodeId node, TWalkedFile& file, TListing listing = TListing::Capped);

// The summary, then "name: value" for at most maxFields fields, then the
// notes: what a tooltip or a screen reader shows. Empty when nothing is known.
std::vector<std::string> DescriptionLines(const TDecodedChunk& decoded, std::size_t maxFields);

// The summary, then each field as "name: value  [offset O, S bytes]" (or
// "[offset O, worked out]" for a value worked out from elsewhere), then each
// note as "note: ...": what --fields writes, and the details show.
std::vector<std::string> FieldLines(const TDecodedChunk& decoded);

}  // namespace ostrovane
