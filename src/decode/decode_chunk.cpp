#include "decode/decode_chunk.h"

#include <algorithm>
#include <array>
#include <optional>

#include "decode/decoder_table.h"

namespace ostrovane {

namespace {

std::string TypeOf(const TChunkTree& tree, NodeId node) {
  const auto type = tree.Type(node);
  return std::string(type.begin(), type.end());
}

NodeId RootOf(const TChunkTree& tree, NodeId node) {
  for (NodeId parent = tree.Parent(node); parent != kNoNode; parent = tree.Parent(node)) node = parent;
  return node;
}

// The first chunk with this identifier among the node's first siblings.
NodeId Sibling(const TChunkTree& tree, NodeId node, std::string_view id) {
  const NodeId parent = tree.Parent(node);
  if (parent == kNoNode) return kNoNode;
  const std::size_t count = std::min(tree.ChildCount(parent), kChildLimit);
  for (std::size_t row = 0; row < count; ++row) {
    const NodeId sibling = tree.Child(parent, row);
    if (!tree.IsList(sibling) && TypeOf(tree, sibling) == id) return sibling;
  }
  return kNoNode;
}

std::optional<TWaveFormat> ReadWaveFormat(TWalkedFile& file, const TChunkTree& tree, NodeId fmt, bool msbFirst) {
  const TInfo info = tree.Info(fmt);
  const std::int64_t length = std::min<std::int64_t>(info.ChunkSize, kWaveFormatBytes);
  return ParseWaveFormat(file.ReadPresent(info.ChunkPos, length), msbFirst);
}

std::optional<std::uint32_t> ReadFactFrames(TWalkedFile& file, const TChunkTree& tree, NodeId fact, bool msbFirst) {
  const TInfo info = tree.Info(fact);
  return ParseFactFrames(file.ReadPresent(info.ChunkPos, std::min(info.ChunkSize, 4)), msbFirst);
}

void AddChildren(const TChunkTree& tree, NodeId node, TDecodeContext& context) {
  context.ChildCount = tree.ChildCount(node);
  const std::size_t count = std::min(context.ChildCount, kChildLimit);
  context.Children.reserve(count);
  for (std::size_t row = 0; row < count; ++row) {
    const NodeId child = tree.Child(node, row);
    const TInfo info = tree.Info(child);
    context.Children.push_back({TypeOf(tree, child), info.ChunkPos, info.ChunkSize});
  }
}

void AddNeeds(const TDecoderEntry& entry, const TChunkTree& tree, NodeId node, TDecodeContext& context,
              TWalkedFile& file) {
  if (entry.Needs & kNeedsFormat) {
    if (const NodeId fmt = Sibling(tree, node, "fmt "); fmt != kNoNode)
      context.Format = ReadWaveFormat(file, tree, fmt, context.MSBFirst);
    if (const NodeId fact = Sibling(tree, node, "fact"); fact != kNoNode)
      context.FactFrames = ReadFactFrames(file, tree, fact, context.MSBFirst);
  }
  if (entry.Needs & kNeedsStreamType) {
    if (const NodeId header = Sibling(tree, node, "strh"); header != kNoNode) {
      const std::vector<unsigned char> type = file.ReadPresent(tree.Info(header).ChunkPos, 4);
      context.StreamType.assign(type.begin(), type.end());
    }
  }
  if (entry.Needs & kNeedsStreamFormat) {
    if (const NodeId format = Sibling(tree, node, "strf"); format != kNoNode)
      context.Format = ReadWaveFormat(file, tree, format, context.MSBFirst);
  }
  if (entry.Needs & kNeedsChildren) AddChildren(tree, node, context);
}

}  // namespace

namespace {

using TFourBytes = std::array<unsigned char, 4>;

std::string_view View(const TFourBytes& bytes, std::size_t length) {
  return {reinterpret_cast<const char*>(bytes.data()), length};
}

// The decoder of the node, found from where it stands as the context would
// give it, without making the context: a listing with summaries asks it of
// every node, and most have nothing to say.
const TDecoderEntry* EntryOf(const TChunkTree& tree, NodeId node) {
  const NodeId parent = tree.Parent(node);
  const bool root = parent == kNoNode;
  const bool list = tree.IsList(node);
  const bool inList = !root && tree.IsList(parent);
  const TFourBytes form = tree.Type(RootOf(tree, node));
  const TFourBytes parentType = inList ? tree.Type(parent) : TFourBytes{};
  const TFourBytes type = tree.Type(node);
  // A plain chunk's identifier ends at its first NUL, as its record's does.
  const std::size_t idLength =
      root || list ? 4 : static_cast<std::size_t>(std::find(type.begin(), type.end(), 0) - type.begin());
  const TNodeKind kind = root ? TNodeKind::Root : list ? TNodeKind::List : TNodeKind::Plain;
  return FindDecoder(kind, View(form, 4), View(parentType, inList ? 4 : 0), View(type, idLength));
}

std::int64_t DataSizeOf(const TChunkTree& tree, NodeId node) {
  const std::int64_t size = tree.Size(node);
  return tree.IsList(node) ? size - 4 : size;
}

}  // namespace

TDecodeContext ContextOf(const TChunkTree& tree, NodeId node, const TFileOrigin& origin) {
  TDecodeContext context;
  const TInfo info = tree.Info(node);
  const NodeId parent = tree.Parent(node);
  context.FormType = TypeOf(tree, RootOf(tree, node));
  context.ParentType = parent != kNoNode && tree.IsList(parent) ? TypeOf(tree, parent) : "";
  context.IsRoot = parent == kNoNode;
  context.IsList = tree.IsList(node);
  context.Id = context.IsRoot || context.IsList ? TypeOf(tree, node) : info.ChunkID;
  context.MSBFirst = origin.MSBFirst;
  context.ChunkSize = info.ChunkSize;
  // A list's data start after its type.
  context.Pos = info.ChunkPos + (context.IsList ? 4 : 0);
  return context;
}

TDecodedChunk DecodeChunk(const TChunkTree& tree, NodeId node, TWalkedFile& file, TListing listing) {
  const TDecoderEntry* entry = EntryOf(tree, node);
  if (!entry) return {};
  if ((entry->Needs & kNeedsBytes) && DataSizeOf(tree, node) <= 0) return {};
  TDecodeContext context = ContextOf(tree, node, file.Origin());
  context.Listing = listing;
  const std::int64_t wanted = BytesWanted(*entry, context);
  // The size the walk saw: what a reader counts of a chunk the file cuts short.
  if (wanted > 0 || (entry->Needs & (kNeedsFormat | kNeedsStreamType))) context.FileSize = file.Size();
  AddNeeds(*entry, tree, node, context, file);
  return DecodeWith(*entry, context, file.ReadPresent(context.Pos, wanted));
}

std::vector<std::string> DescriptionLines(const TDecodedChunk& decoded, std::size_t maxFields) {
  std::vector<std::string> lines;
  if (decoded.Empty()) return lines;
  if (!decoded.Summary.empty()) lines.push_back(decoded.Summary);
  const std::size_t shown = std::min(maxFields, decoded.Fields.size());
  for (std::size_t i = 0; i < shown; ++i) {
    std::string line = decoded.Fields[i].Name + ": " + decoded.Fields[i].Value;
    // A text chunk's one field often says what its summary does.
    if (line != decoded.Summary) lines.push_back(std::move(line));
  }
  if (shown < decoded.Fields.size())
    lines.push_back("\xE2\x80\xA6 and " + std::to_string(decoded.Fields.size() - shown) + " more fields");
  for (const std::string& note : decoded.Notes) lines.push_back(note);
  return lines;
}

namespace {

// "  [offset O, S bytes]", or "  [offset O, worked out]" for a value worked
// out from other chunks, which has no bytes of its own.
std::string FieldPlace(const TField& field) {
  std::string place = "  [offset " + std::to_string(field.Offset) + ", ";
  if (field.Derived) return place + "worked out]";
  return place + std::to_string(field.Size) + (field.Size == 1 ? " byte]" : " bytes]");
}

}  // namespace

std::vector<std::string> FieldLines(const TDecodedChunk& decoded) {
  std::vector<std::string> lines;
  if (!decoded.Summary.empty()) lines.push_back(decoded.Summary);
  for (const TField& field : decoded.Fields) lines.push_back(field.Name + ": " + field.Value + FieldPlace(field));
  for (const std::string& note : decoded.Notes) lines.push_back("note: " + note);
  return lines;
}

}  // namespace ostrovane
