#include "decode/decode_chunk.h"

#include <algorithm>
#include <optional>

#include "decode/decoder_table.h"
#include "platform/untyped_file.h"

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

// Up to length bytes at pos, fewer where the file ends.
std::vector<unsigned char> ReadPresent(TUntypedFile& file, std::int64_t pos, std::int64_t length) {
  const std::int64_t present = std::clamp<std::int64_t>(file.FileSize() - pos, 0, std::max<std::int64_t>(length, 0));
  std::vector<unsigned char> bytes(static_cast<std::size_t>(present));
  if (present == 0) return bytes;
  file.Seek(pos);
  file.BlockRead(bytes.data(), bytes.size());
  return bytes;
}

std::optional<TWaveFormat> ReadWaveFormat(TUntypedFile& file, const TChunkTree& tree, NodeId fmt, bool msbFirst) {
  const TInfo info = tree.Info(fmt);
  const std::int64_t length = std::min<std::int64_t>(info.ChunkSize, kWaveFormatBytes);
  return ParseWaveFormat(ReadPresent(file, info.ChunkPos, length), msbFirst);
}

std::optional<std::uint32_t> ReadFactFrames(TUntypedFile& file, const TChunkTree& tree, NodeId fact, bool msbFirst) {
  const TInfo info = tree.Info(fact);
  return ParseFactFrames(ReadPresent(file, info.ChunkPos, std::min(info.ChunkSize, 4)), msbFirst);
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
              TUntypedFile& file) {
  if (entry.Needs & kNeedsFormat) {
    if (const NodeId fmt = Sibling(tree, node, "fmt "); fmt != kNoNode)
      context.Format = ReadWaveFormat(file, tree, fmt, context.MSBFirst);
    if (const NodeId fact = Sibling(tree, node, "fact"); fact != kNoNode)
      context.FactFrames = ReadFactFrames(file, tree, fact, context.MSBFirst);
  }
  if (entry.Needs & kNeedsStreamType) {
    if (const NodeId header = Sibling(tree, node, "strh"); header != kNoNode) {
      const std::vector<unsigned char> type = ReadPresent(file, tree.Info(header).ChunkPos, 4);
      context.StreamType.assign(type.begin(), type.end());
    }
  }
  if (entry.Needs & kNeedsChildren) AddChildren(tree, node, context);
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

TDecodedChunk DecodeChunk(const TChunkTree& tree, NodeId node, const TFileOrigin& origin) {
  TDecodeContext context = ContextOf(tree, node, origin);
  const TDecoderEntry* entry = FindDecoder(context);
  if (!entry) return {};
  const std::int64_t wanted = BytesWanted(*entry, context);
  const unsigned fileNeeds = entry->Needs & (kNeedsFormat | kNeedsStreamType);
  // Opened only when something is read; its destructor closes it on a failure.
  TUntypedFile file;
  if (wanted > 0 || fileNeeds) file.Reset(origin.FileName);
  if (file.IsOpen()) context.FileSize = file.FileSize();
  AddNeeds(*entry, tree, node, context, file);
  std::vector<unsigned char> bytes;
  if (file.IsOpen()) {
    bytes = ReadPresent(file, context.Pos, wanted);
    file.Close();
  }
  return DecodeWith(*entry, context, bytes);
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

}  // namespace ostrovane
