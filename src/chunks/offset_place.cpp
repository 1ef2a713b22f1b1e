#include "chunks/offset_place.h"

namespace ostrovane {

namespace {

std::int64_t HeaderStart(const TChunkTree& tree, NodeId node) {
  return tree.Info(node).ChunkPos - (tree.Parent(node) == kNoNode ? 12 : 8);
}

// The part of the node that holds the offset, if any. A negative size has
// no data; the data of a chunk run on however far its size says.
std::optional<TOffsetPart> PartOf(const TChunkTree& tree, NodeId node, std::int64_t offset) {
  const TInfo info = tree.Info(node);
  if (offset < HeaderStart(tree, node)) return std::nullopt;
  if (offset < info.ChunkPos) return TOffsetPart::Header;
  const std::int64_t size = info.ChunkSize < 0 ? 0 : info.ChunkSize;
  const std::int64_t end = info.ChunkPos + size;
  if (offset < end) {
    // A container's chunks: where none of them holds the offset, it is between them.
    const bool container = tree.Parent(node) == kNoNode || tree.IsList(node);
    const std::int64_t chunksStart = info.ChunkPos + (tree.IsList(node) ? 4 : 0);
    return container && offset >= chunksStart ? TOffsetPart::BetweenChunks : TOffsetPart::Data;
  }
  if (offset == end && (size & 1) != 0) return TOffsetPart::PadByte;
  return std::nullopt;
}

}  // namespace

TOffsetPlace FindOffset(const TChunkTree& tree, std::int64_t offset) {
  if (tree.Empty() || offset < 0) return {};
  // The last node whose header starts at or before the offset.
  NodeId low = 0;
  NodeId high = static_cast<NodeId>(tree.Count());
  while (high - low > 1) {
    const NodeId middle = low + (high - low) / 2;
    if (HeaderStart(tree, middle) <= offset)
      low = middle;
    else
      high = middle;
  }
  for (NodeId node = low; node != kNoNode; node = tree.Parent(node))
    if (const std::optional<TOffsetPart> part = PartOf(tree, node, offset)) return {node, *part};
  return {};
}

const char* OffsetPartName(TOffsetPart part) {
  switch (part) {
    case TOffsetPart::Header: return "header";
    case TOffsetPart::Data: return "data";
    case TOffsetPart::PadByte: return "pad byte";
    case TOffsetPart::BetweenChunks: return "between chunks";
    case TOffsetPart::Outside: break;
  }
  return "outside every chunk";
}

}  // namespace ostrovane
