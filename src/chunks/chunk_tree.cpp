/*
 * Keeps the chunks of a walk as small records in a paged store, where a node's number is its place
 * in the order of adding. Nodes come in through AddRoot, AddChunk and AddList, or in bulk between
 * StartRun and EndRun. ChildStart has two meanings: while nodes are added it counts a node's
 * children, and BuildChildIndex turns it into the place in ChildIndex where they start, which
 * ChildCount, Child and Row rely on. Root identifiers and resolved sizes stand in side tables
 * sorted by node number and are found by binary search.
 */
#include "chunks/chunk_tree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ostrovane {

namespace {

[[noreturn]] void ThrowNoSuchNode() { throw std::out_of_range("no such chunk node"); }

// Bytes up to the first NUL, at most four.
std::string UpToNul(const unsigned char bytes[4]) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, ::strnlen(text, 4));
}

}  // namespace

const TChunkTree::TNode& TChunkTree::At(NodeId node) const {
  if (node >= Nodes.Size()) ThrowNoSuchNode();
  return Nodes[node];
}

TChunkTree::TNode& TChunkTree::At(NodeId node) {
  if (node >= Nodes.Size()) ThrowNoSuchNode();
  return Nodes[node];
}

// A node whose ChildStart can be trusted.
const TChunkTree::TNode& TChunkTree::Indexed(NodeId node) const {
  // Before the build ChildStart may still be a count, which would be taken for a place in the
  // index.
  if (!ChildIndexBuilt()) throw std::logic_error("the chunk tree's child index is not built");
  return At(node);
}

NodeId TChunkTree::AddRoot(const unsigned char identifier[4], std::int64_t pos, std::int32_t contentSize,
                           const unsigned char formType[4]) {
  // The record has room for one four-byte type, which is the form type here, so the identifier
  // goes to a side table. Node numbers only rise, so appending keeps that table sorted for the
  // searches in Identifier and Row.
  const NodeId root = Add(kNoNode, TKind::Root, pos, contentSize, formType);
  std::array<unsigned char, 4> kept{};
  std::memcpy(kept.data(), identifier, 4);
  RootIdentifiers.emplace_back(root, kept);
  return root;
}

NodeId TChunkTree::AddChunk(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char identifier[4]) {
  return Add(parent, TKind::Plain, pos, size, identifier);
}

NodeId TChunkTree::AddList(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char listType[4]) {
  return Add(parent, TKind::List, pos, size, listType);
}

NodeId TChunkTree::Add(NodeId parent, TKind kind, std::int64_t pos, std::int32_t size, const unsigned char type[4]) {
  static_assert(sizeof(TNode) == 24);
  // The number kNoNode stands for no node, so it is never given out. Both limits are tested before
  // anything changes, and a throw here leaves the tree as it was.
  if (Nodes.Size() >= kNoNode) throw std::length_error("too many chunks");
  if (pos < 0 || pos >= kPositionLimit) throw std::out_of_range("chunk position out of range");
  const auto id = static_cast<NodeId>(Nodes.Size());
  // Children are counted as they come, while their parent is fresh in the
  // cache: at ten million nodes a pass of its own costs more than the walk.
  if (parent != kNoNode && ChildCountsKept) ++At(parent).ChildStart;
  Fill(Nodes.Append(), kind, pos, size, parent, type);
  return id;
}

// The limits Add checks, for the whole run: a parent that exists, positions
// below the limit, and node numbers below kNoNode.
TChunkTree::TChunkRun TChunkTree::StartRun(NodeId parent, std::int64_t positionLimit) {
  // An empty run tells the caller that none can be had. A parent of kNoNode ends here too, so
  // roots cannot be added in a run.
  if (parent >= Nodes.Size() || positionLimit >= kPositionLimit) return {};
  const std::span<TNode> spare = Nodes.Spare();
  // A run ends with the spare records at hand or with the last node number below kNoNode,
  // whichever comes first.
  const std::size_t room = std::min(spare.size(), kNoNode - Nodes.Size());
  return {spare.data(), spare.data(), room, parent};
}

NodeId TChunkTree::EndRun(const TChunkRun& run) {
  // The records written so far count as nodes only once committed, so nothing else may be added
  // between StartRun and EndRun. The last new node's number is returned, or kNoNode for an unused
  // run.
  const auto added = static_cast<std::size_t>(run.Next - run.First);
  if (added == 0) return kNoNode;
  Nodes.Commit(added);
  if (ChildCountsKept) At(run.Parent).ChildStart += static_cast<std::uint32_t>(added);
  return static_cast<NodeId>(Nodes.Size() - 1);
}

void TChunkTree::MarkError(NodeId node) { At(node).Flags |= kErrorFlag; }

void TChunkTree::Resolve(NodeId node, std::int64_t fullSize) {
  TNode& record = At(node);
  // The first size given for a node stays; later calls for it change nothing.
  if (record.Flags & kResolvedFlag) return;
  // FullSize searches this table by halves, so its node numbers must rise.
  if (!ResolvedSizes.empty() && ResolvedSizes.back().first > node)
    throw std::logic_error("sizes are resolved in file order");
  record.Flags |= kResolvedFlag;
  ResolvedSizes.emplace_back(node, fullSize);
}

void TChunkTree::Clear() {
  Nodes.Clear();
  ChildIndex.reset();
  ChildIndexSize = 0;
  IndexedCount = 0;
  // With no nodes left the counts Add keeps are right again, so the next build need not recount.
  ChildCountsKept = true;
  RootIdentifiers.clear();
  ResolvedSizes.clear();
  FNotes.Clear();
}

TInfo TChunkTree::Info(NodeId node) const {
  const TNode& record = At(node);
  TInfo info{record.Size, record.Pos(), UpToNul(Identifier(node, record)), std::nullopt};
  if (record.Flags & kResolvedFlag) info.ResolvedSize = FullSize(node, record);
  return info;
}

std::int64_t TChunkTree::FullSize(NodeId node, const TNode& record) const {
  // The flag spares unresolved nodes the search.
  if (!(record.Flags & kResolvedFlag)) return record.Size;
  const auto found = std::lower_bound(ResolvedSizes.begin(), ResolvedSizes.end(), node,
                                      [](const auto& resolved, NodeId id) { return resolved.first < id; });
  return found != ResolvedSizes.end() && found->first == node ? found->second : record.Size;
}

std::int64_t TChunkTree::FullSize(NodeId node) const { return FullSize(node, At(node)); }

// A plain chunk's type is its identifier, a list's is always LIST, and a root's comes from the
// side table. The pointer may lead into the record or that table, so copy the bytes before the
// tree changes.
const unsigned char* TChunkTree::Identifier(NodeId node, const TNode& record) const {
  static const unsigned char kList[4] = {'L', 'I', 'S', 'T'};
  switch (record.Kind) {
    case TKind::Plain: return record.Type;
    case TKind::List: return kList;
    case TKind::Root: break;
  }
  const auto found = std::lower_bound(RootIdentifiers.begin(), RootIdentifiers.end(), node,
                                      [](const auto& root, NodeId id) { return root.first < id; });
  if (found != RootIdentifiers.end() && found->first == node) return found->second.data();
  return record.Type;
}

std::array<unsigned char, 4> TChunkTree::Type(NodeId node) const {
  const TNode& record = At(node);
  return {record.Type[0], record.Type[1], record.Type[2], record.Type[3]};
}

bool TChunkTree::IsList(NodeId node) const { return At(node).Kind == TKind::List; }

std::int32_t TChunkTree::Size(NodeId node) const { return At(node).Size; }

bool TChunkTree::HasError(NodeId node) const { return At(node).Error(); }

std::string TChunkTree::Label(NodeId node) const {
  std::string label;
  AppendLabel(node, label);
  return label;
}

std::string TChunkTree::Name(NodeId node) const {
  const TNode& record = At(node);
  return NodeName(record.Kind, record.Type, Identifier(node, record));
}

void TChunkTree::AppendLabel(NodeId node, std::string& out) const {
  const TNode& record = At(node);
  char label[kLabelCapacity];
  // The writer fills the buffer and returns the length before append reads it, so no terminating
  // NUL is needed.
  if (WideLabel(record))
    out.append(label, Listed(node, 0).WriteLabel(label));
  else
    out.append(label, WriteNodeLabel(record.Kind, record.Type, record.Size, record.Error(), label));
}

NodeId TChunkTree::Parent(NodeId node) const { return At(node).ParentNode; }

NodeId TChunkTree::RootOf(NodeId node) const {
  for (NodeId parent = Parent(node); parent != kNoNode; parent = Parent(node)) node = parent;
  return node;
}

std::vector<NodeId> TChunkTree::TopLevelNodes() const {
  std::vector<NodeId> nodes;
  for (const auto& [root, identifier] : RootIdentifiers) nodes.push_back(root);
  return nodes;
}

TListedNode TChunkTree::Listed(NodeId node, std::uint32_t depth) const {
  const TNode& record = At(node);
  const std::int64_t fullSize = FullSize(node, record);
  TListedNode listed{record.Pos(), fullSize, record.Size, node, depth, {}, {}, record.Kind, record.Error(), false};
  std::memcpy(listed.Identifier, Identifier(node, record), 4);
  std::memcpy(listed.Type, record.Type, 4);
  // Wide also covers a root whose identifier marks a wide form, even where its full size equals
  // the field's.
  listed.Wide = fullSize != record.Size || (record.Kind == TKind::Root && IsWideForm(listed.Identifier));
  return listed;
}

std::size_t TChunkTree::ChildCount(NodeId node) const {
  const std::size_t start = Indexed(node).ChildStart;
  // Starts are laid out in node order, so a node's children end where the next node's start; the
  // last node's end with the index.
  const std::size_t end = node + 1 < Nodes.Size() ? Nodes[node + 1].ChildStart : ChildIndexSize;
  return end - start;
}

NodeId TChunkTree::Child(NodeId parent, std::size_t row) const {
  if (row >= ChildCount(parent)) return kNoNode;
  return ChildIndexEntries()[At(parent).ChildStart + row];
}

std::size_t TChunkTree::Row(NodeId node) const {
  const NodeId parent = Parent(node);
  if (parent == kNoNode) {
    // Roots are not in the child index: their row is their place among the roots, found without a
    // built index.
    const auto found = std::lower_bound(RootIdentifiers.begin(), RootIdentifiers.end(), node,
                                        [](const auto& root, NodeId id) { return root.first < id; });
    return static_cast<std::size_t>(found - RootIdentifiers.begin());
  }
  // Children are added in file order, so node numbers rise along a parent's children.
  const NodeId* first = ChildIndexEntries() + Indexed(parent).ChildStart;
  const NodeId* last = first + ChildCount(parent);
  return static_cast<std::size_t>(std::lower_bound(first, last, node) - first);
}

// Counting sort by parent, from the counts Add kept; a tree indexed before
// counts again. A parent is always added before its children, so one pass
// in node order can clear a node's count and then count it with its
// parent. Starts are first set to each parent's end; filling backwards
// moves them down to where the parent's children start. Each pass goes
// block by block, and siblings in a row find their parent once: at a
// million nodes the index would otherwise cost as much as the walk.
void TChunkTree::BuildChildIndex() {
  if (!ChildCountsKept) CountChildren();
  // Cleared before the counts are overwritten: Add must no longer raise them, and if the
  // allocation below throws, the next build counts afresh.
  ChildCountsKept = false;
  std::uint32_t end = 0;
  for (std::size_t block = 0; block < Nodes.BlockCount(); ++block) {
    for (TNode& node : Nodes.Block(block)) {
      // Say root 0 has children 1 and 2, and 1 has child 3. The counts 2, 1, 0, 0 become the ends
      // 2, 3, 3, 3; the backward pass leaves the starts 0, 2, 3, 3 and the entries 1, 2, 3.
      end += node.ChildStart;
      node.ChildStart = end;
    }
  }
  // A tree of roots alone has no entries, and asks for room for one rather than for zero bytes.
  ChildIndex = AllocateBlock(std::max<std::size_t>(end, 1) * sizeof(NodeId), true);
  ChildIndexSize = end;
  auto* entries = static_cast<NodeId*>(ChildIndex.get());
  NodeId lastParent = kNoNode;
  std::uint32_t* parentStart = nullptr;
  for (std::size_t block = Nodes.BlockCount(); block-- > 0;) {
    const std::span<TNode> nodes = Nodes.Block(block);
    // The number of the block's first node, as each block before it holds a full page.
    const std::size_t first = block << TPagedStore<TNode>::kPageBits;
    for (std::size_t i = nodes.size(); i-- > 0;) {
      const NodeId parent = nodes[i].ParentNode;
      if (parent == kNoNode) continue;
      if (parent != lastParent) {
        lastParent = parent;
        parentStart = &Nodes[parent].ChildStart;
      }
      // Going backwards puts a parent's last child in its last slot, so its children end up in
      // rising order, as Row's search needs.
      entries[--*parentStart] = static_cast<NodeId>(first + i);
    }
  }
  IndexedCount = Nodes.Size();
}

void TChunkTree::CountChildren() {
  NodeId lastParent = kNoNode;
  std::uint32_t* parentCount = nullptr;
  for (std::size_t block = 0; block < Nodes.BlockCount(); ++block) {
    for (TNode& node : Nodes.Block(block)) {
      node.ChildStart = 0;
      if (node.ParentNode == kNoNode) continue;
      if (node.ParentNode != lastParent) {
        lastParent = node.ParentNode;
        parentCount = &Nodes[lastParent].ChildStart;
      }
      // The pointer is set by now: a parent other than kNoNode differs from the starting
      // lastParent. It stays good because no node is added during the count.
      ++*parentCount;
    }
  }
}

}  // namespace ostrovane
