/*
 * Decodes one node of a walked tree and turns the result into lines of text. DecodeChunk picks the
 * table's entry from the node's place alone, builds the context, adds what the entry needs of
 * neighbouring chunks, reads the bytes and hands all of it to DecodeWith. EntryOf and ContextOf
 * describe the same place in two ways and have to agree, or a decoder would run in a context it
 * was not chosen for. DescriptionLines and FieldLines work on the finished result and read
 * nothing.
 */
#include "decode/decode_chunk.h"

#include <algorithm>
#include <array>
#include <optional>

#include "chunks/data_size64.h"
#include "decode/decoder_table.h"

namespace ostrovane {

namespace {

// Keeps all four bytes, NULs included, so the result compares equal only to a four-byte
// identifier.
std::string TypeOf(const TChunkTree& tree, NodeId node) {
  const auto type = tree.Type(node);
  return std::string(type.begin(), type.end());
}

NodeId RootOf(const TChunkTree& tree, NodeId node) { return tree.RootOf(node); }

// What stands where, from the tree: node numbers run in file order, and so
// do the chunks' positions, so a chunk is found by halving.
class TTreePlaces : public TChunkPlaces {
 public:
  // Holds a reference, so the tree has to outlive this object.
  explicit TTreePlaces(const TChunkTree& tree) : Tree(tree) {}

  std::optional<TPlacedChunk> ChunkAt(std::int64_t header) const override {
    const NodeId node = FirstFrom(header);
    // FirstFrom may land on a later chunk, so only an exact header position counts: an offset
    // inside a chunk finds nothing.
    if (node == kNoNode || HeaderOf(node) != header) return std::nullopt;
    return Placed(node);
  }

  std::optional<TPlacedChunk> ListHolding(std::int64_t offset, std::string_view type) const override {
    // Searching from offset + 1 gives the first node that starts after offset; the one before it
    // is the last to start at or before it. With no later node, that is the tree's last.
    const NodeId after = FirstFrom(offset + 1);
    const NodeId last = after == kNoNode ? static_cast<NodeId>(Tree.Count() - 1) : after - 1;
    // Has to come before RootOf, which needs a real node.
    if (Tree.Count() == 0 || last == kNoNode) return std::nullopt;
    // The form that holds the offset, and its lists of that type.
    const NodeId root = Tree.RootOf(last);
    const std::size_t count = std::min(Tree.ChildCount(root), kChildLimit);
    for (std::size_t row = 0; row < count; ++row) {
      const NodeId child = Tree.Child(root, row);
      const TInfo info = Tree.Info(child);
      if (!Tree.IsList(child) || TypeOf(Tree, child) != type) continue;
      // The range starts at the list's type, after its 8 header bytes, and its end is exclusive:
      // ChunkPos 1008 and size 500 hold 1008 to 1507. A negative size counts as 0 and holds
      // nothing.
      if (offset >= info.ChunkPos && offset < info.ChunkPos + std::max<std::int64_t>(info.FullSize(), 0))
        return Placed(child);
    }
    return std::nullopt;
  }

 private:
  // A root's ChunkPos lies past its identifier, size and form type, 12 bytes; any other node's
  // past identifier and size, 8. With a form at 0, the root has ChunkPos 12 and its first chunk
  // 20, which gives headers 0 and 12.
  std::int64_t HeaderOf(NodeId node) const {
    return Tree.Info(node).ChunkPos - (Tree.Parent(node) == kNoNode ? 12 : 8);
  }
  // The first node whose header starts at or after offset.
  NodeId FirstFrom(std::int64_t offset) const {
    // Nodes below low start before offset, those from high on start at or after it. With headers
    // 0, 12, 36 and 60, offset 36 ends at node 2 and offset 37 at node 3.
    std::size_t low = 0;
    std::size_t high = Tree.Count();
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (HeaderOf(static_cast<NodeId>(middle)) < offset)
        low = middle + 1;
      else
        high = middle;
    }
    return low == Tree.Count() ? kNoNode : static_cast<NodeId>(low);
  }
  TPlacedChunk Placed(NodeId node) const {
    const NodeId root = Tree.RootOf(node);
    // Rows count from 0, form numbers from 1.
    return {Tree.Label(node), HeaderOf(node), Tree.Row(root) + 1, Tree.Name(root)};
  }

  const TChunkTree& Tree;
};

// The first chunk with this identifier among the node's first siblings.
NodeId Sibling(const TChunkTree& tree, NodeId node, std::string_view id) {
  // A root has no siblings to search.
  const NodeId parent = tree.Parent(node);
  if (parent == kNoNode) return kNoNode;
  const std::size_t count = std::min(tree.ChildCount(parent), kChildLimit);
  for (std::size_t row = 0; row < count; ++row) {
    const NodeId sibling = tree.Child(parent, row);
    // Lists are passed over, so a list whose type happens to equal id is not taken for the chunk.
    if (!tree.IsList(sibling) && TypeOf(tree, sibling) == id) return sibling;
  }
  return kNoNode;
}

// Serves both a WAVE's fmt and an AVI stream's strf. The read stops at kWaveFormatBytes, however
// long the chunk is.
std::optional<TWaveFormat> ReadWaveFormat(TWalkedFile& file, const TChunkTree& tree, NodeId fmt, bool msbFirst) {
  const TInfo info = tree.Info(fmt);
  const std::int64_t length = std::min<std::int64_t>(info.ChunkSize, kWaveFormatBytes);
  return ParseWaveFormat(file.ReadPresent(info.ChunkPos, length), msbFirst);
}

// The frame count is the chunk's first 4 bytes; the rest is not read.
std::optional<std::uint32_t> ReadFactFrames(TWalkedFile& file, const TChunkTree& tree, NodeId fact, bool msbFirst) {
  const TInfo info = tree.Info(fact);
  return ParseFactFrames(file.ReadPresent(info.ChunkPos, std::min(info.ChunkSize, 4)), msbFirst);
}

void AddChildren(const TChunkTree& tree, NodeId node, TDecodeContext& context) {
  // The full count is kept beside the capped list: DecodeWith compares the two to note that some
  // chunks were left out. A list of 5000 gives ChildCount 5000 and 4096 children.
  context.ChildCount = tree.ChildCount(node);
  const std::size_t count = std::min(context.ChildCount, kChildLimit);
  context.Children.reserve(count);
  for (std::size_t row = 0; row < count; ++row) {
    const NodeId child = tree.Child(node, row);
    const TInfo info = tree.Info(child);
    context.Children.push_back({TypeOf(tree, child), info.ChunkPos, info.ChunkSize});
  }
}

// A 64-bit form's ds64 (its first chunk) counts the samples that fact's
// 0xFFFFFFFF defers to.
void AddSampleCount64(const TChunkTree& tree, NodeId node, TDecodeContext& context, TWalkedFile& file) {
  const NodeId root = tree.RootOf(node);
  // The test for no children guards the Child call below.
  if (!tree.Listed(root, 0).Wide || tree.ChildCount(root) == 0) return;
  const NodeId first = tree.Child(root, 0);
  // Only a ds64 that stands first in the form is used; one further on is ignored.
  if (tree.IsList(first) || TypeOf(tree, first) != "ds64") return;
  const TInfo info = tree.Info(first);
  const auto ds64 = ParseDataSize64(
      file.ReadPresent(info.ChunkPos, std::min<std::int64_t>(info.FullSize(), kDataSize64Bytes)), context.MSBFirst);
  if (!ds64) return;
  // Set whether or not fact defers to it.
  context.SampleCount64 = ds64->SampleCount;
  // Without a fact chunk FactFrames is empty, compares unequal and stays empty. A deferred count
  // is replaced if it fits: 3,000,000,000 does, 5,000,000,000 does not and leaves FactFrames
  // empty, with the number in SampleCount64 alone.
  if (context.FactFrames == kDeferredSize)
    context.FactFrames = ds64->SampleCount <= kDeferredSize - 1
                             ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(ds64->SampleCount))
                             : std::nullopt;
}

void AddNeeds(const TDecoderEntry& entry, const TChunkTree& tree, NodeId node, TDecodeContext& context,
              TWalkedFile& file) {
  // Each need is filled only if its chunk is found; otherwise the context's field stays empty for
  // the decoder to deal with.
  if (entry.Needs & kNeedsFormat) {
    if (const NodeId fmt = Sibling(tree, node, "fmt "); fmt != kNoNode)
      context.Format = ReadWaveFormat(file, tree, fmt, context.MSBFirst);
    if (const NodeId fact = Sibling(tree, node, "fact"); fact != kNoNode)
      context.FactFrames = ReadFactFrames(file, tree, fact, context.MSBFirst);
    // Runs after fact is read, since it replaces a deferred FactFrames.
    AddSampleCount64(tree, node, context, file);
  }
  if (entry.Needs & kNeedsStreamType) {
    if (const NodeId header = Sibling(tree, node, "strh"); header != kNoNode) {
      // The stream's type is the first 4 bytes of strh.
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

// Copies nothing: the view is good only as long as the array it looks into.
std::string_view View(const TFourBytes& bytes, std::size_t length) {
  return {reinterpret_cast<const char*>(bytes.data()), length};
}

// The decoder of the node, found from where it stands as the context would
// give it, without making the context: a listing with summaries asks it of
// every node, and most have nothing to say.
const TDecoderEntry* EntryOf(const TChunkTree& tree, NodeId node) {
  // The arrays below are locals that the views point into, so they have to live until FindDecoder
  // returns. The entry it returns lies in the static table and stays valid.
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

// The same rule as DataSize in the decoder table, taken from the tree so that no context is
// needed: a list's size counts its 4-byte type, which is not data.
std::int64_t DataSizeOf(const TChunkTree& tree, NodeId node) {
  const std::int64_t size = tree.FullSize(node);
  return tree.IsList(node) ? size - 4 : size;
}

}  // namespace

// Leaves Format, FactFrames, StreamType, Children, FileSize and Places unset; DecodeChunk fills
// those the entry asks for.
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
  context.ResolvedSize = info.ResolvedSize;
  // A list's data start after its type.
  context.Pos = info.ChunkPos + (context.IsList ? 4 : 0);
  return context;
}

TDecodedChunk DecodeChunk(const TChunkTree& tree, NodeId node, TWalkedFile& file, TListing listing) {
  const TDecoderEntry* entry = EntryOf(tree, node);
  if (!entry) return {};
  // Stops before any read: an entry that needs bytes has nothing to say of an empty chunk.
  if ((entry->Needs & kNeedsBytes) && DataSizeOf(tree, node) <= 0) return {};
  TDecodeContext context = ContextOf(tree, node, file.Origin());
  context.Listing = listing;
  // Can be 0 for a chunk with data, when the entry's ReadLimit is 0; its decoder then works from
  // the context alone.
  const std::int64_t wanted = BytesWanted(*entry, context);
  // The size the walk saw: what a reader counts of a chunk the file cuts short.
  if (wanted > 0 || (entry->Needs & (kNeedsFormat | kNeedsStreamType))) context.FileSize = file.Size();
  AddNeeds(*entry, tree, node, context, file);
  // The context holds only a pointer to places, which therefore has to live until DecodeWith
  // returns.
  const TTreePlaces places(tree);
  if (entry->Needs & kNeedsPlaces) context.Places = &places;
  return DecodeWith(*entry, context, file.ReadPresent(context.Pos, wanted));
}

std::vector<std::string> DescriptionLines(const TDecodedChunk& decoded, std::size_t maxFields) {
  std::vector<std::string> lines;
  if (decoded.Empty()) return lines;
  if (!decoded.Summary.empty()) lines.push_back(decoded.Summary);
  // Limits the fields only; the summary and the notes are shown whatever maxFields is.
  const std::size_t shown = std::min(maxFields, decoded.Fields.size());
  for (std::size_t i = 0; i < shown; ++i) {
    std::string line = decoded.Fields[i].Name + ": " + decoded.Fields[i].Value;
    // A text chunk's one field often says what its summary does.
    if (line != decoded.Summary) lines.push_back(std::move(line));
  }
  // Counts fields past the limit, not ones dropped as repeats of the summary: 12 fields with a
  // limit of 10 give "and 2 more fields".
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

// Unlike DescriptionLines, has no limit and keeps a field that repeats the summary, since its line
// also tells where the bytes are.
std::vector<std::string> FieldLines(const TDecodedChunk& decoded) {
  std::vector<std::string> lines;
  if (!decoded.Summary.empty()) lines.push_back(decoded.Summary);
  for (const TField& field : decoded.Fields) lines.push_back(field.Name + ": " + field.Value + FieldPlace(field));
  for (const std::string& note : decoded.Notes) lines.push_back("note: " + note);
  return lines;
}

}  // namespace ostrovane
