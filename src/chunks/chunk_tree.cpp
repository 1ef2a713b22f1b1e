#include "chunk_tree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ansi_code_page.h"

namespace ostrovane {

struct TChunkTree::TNode {
  std::int64_t Pos;
  std::int32_t Size;
  NodeId ParentNode;
  // Where this node's children start in ChildIndex; the next node's start ends them.
  mutable std::uint32_t ChildStart;
  unsigned char Identifier[4];
  unsigned char ListType[4];
  TKind Kind;
  bool Error;
};

namespace {

constexpr std::size_t kPageSize = std::size_t{1} << 16;

// Bytes up to the first NUL, at most four.
std::string UpToNul(const unsigned char bytes[4]) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, ::strnlen(text, 4));
}

}  // namespace

TChunkTree::TChunkTree() = default;
TChunkTree::~TChunkTree() = default;
TChunkTree::TChunkTree(TChunkTree&&) noexcept = default;
TChunkTree& TChunkTree::operator=(TChunkTree&&) noexcept = default;

NodeId TChunkTree::AddRoot(const unsigned char identifier[4], std::int64_t pos, std::int32_t contentSize,
                           const unsigned char formType[4]) {
  return Add(kNoNode, TKind::Root, pos, contentSize, identifier, formType);
}

NodeId TChunkTree::AddChunk(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char identifier[4]) {
  static const unsigned char kNoType[4] = {};
  return Add(parent, TKind::Plain, pos, size, identifier, kNoType);
}

NodeId TChunkTree::AddList(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char listType[4]) {
  static const unsigned char kList[4] = {'L', 'I', 'S', 'T'};
  return Add(parent, TKind::List, pos, size, kList, listType);
}

NodeId TChunkTree::Add(NodeId parent, TKind kind, std::int64_t pos, std::int32_t size,
                       const unsigned char identifier[4], const unsigned char listType[4]) {
  if (NodeCount >= kNoNode) throw std::length_error("too many chunks");
  if ((NodeCount & (kPageSize - 1)) == 0) Pages.push_back(std::make_unique<TNode[]>(kPageSize));
  auto id = static_cast<NodeId>(NodeCount++);
  TNode& node = At(id);
  node.Pos = pos;
  node.Size = size;
  node.ParentNode = parent;
  node.ChildStart = 0;
  std::memcpy(node.Identifier, identifier, 4);
  std::memcpy(node.ListType, listType, 4);
  node.Kind = kind;
  node.Error = false;
  return id;
}

void TChunkTree::MarkError(NodeId node) { At(node).Error = true; }

void TChunkTree::Clear() {
  Pages.clear();
  NodeCount = 0;
  EditedLabels.clear();
  ChildIndex.clear();
  ChildIndex.shrink_to_fit();
  IndexedCount = 0;
  FileName.clear();
  MSBFirst = false;
}

TChunkTree::TNode& TChunkTree::At(NodeId node) {
  return const_cast<TNode&>(static_cast<const TChunkTree*>(this)->At(node));
}

const TChunkTree::TNode& TChunkTree::At(NodeId node) const {
  if (node >= NodeCount) throw std::out_of_range("no such chunk node");
  return Pages[node >> kPageBits][node & (kPageSize - 1)];
}

TInfo TChunkTree::Info(NodeId node) const {
  const TNode& record = At(node);
  return TInfo{record.Size, record.Pos, UpToNul(record.Identifier)};
}

bool TChunkTree::IsList(NodeId node) const { return At(node).Kind == TKind::List; }

bool TChunkTree::HasError(NodeId node) const { return At(node).Error; }

std::string TChunkTree::Label(NodeId node) const {
  auto edited = EditedLabels.find(node);
  if (edited != EditedLabels.end()) return edited->second;
  return GeneratedLabel(At(node));
}

std::string TChunkTree::GeneratedLabel(const TNode& node) const {
  switch (node.Kind) {
    case TKind::Root:
      return "RIFF:" + AnsiToUtf8(UpToNul(node.ListType)) + " " + std::to_string(node.Size) + " bytes";
    case TKind::List:
      return "LIST:" + AnsiToUtf8(UpToNul(node.ListType)) + " " + std::to_string(std::int64_t{node.Size} - 4) +
             " bytes" + (node.Error ? "  !ERROR!" : "");
    case TKind::Plain:
      break;
  }
  return AnsiToUtf8(UpToNul(node.Identifier)) + " " + std::to_string(node.Size) + " bytes";
}

void TChunkTree::SetLabel(NodeId node, std::string label) {
  At(node);
  EditedLabels[node] = std::move(label);
}

NodeId TChunkTree::Parent(NodeId node) const { return At(node).ParentNode; }

std::size_t TChunkTree::ChildCount(NodeId node) const {
  EnsureChildIndex();
  std::size_t end = node + 1 < NodeCount ? At(node + 1).ChildStart : ChildIndex.size();
  return end - At(node).ChildStart;
}

NodeId TChunkTree::Child(NodeId parent, std::size_t row) const {
  if (row >= ChildCount(parent)) return kNoNode;
  return ChildIndex[At(parent).ChildStart + row];
}

std::size_t TChunkTree::Row(NodeId node) const {
  NodeId parent = Parent(node);
  if (parent == kNoNode) return 0;  // the tree shows one top-level node
  EnsureChildIndex();
  // Children are added in file order, so node numbers rise along a parent's children.
  auto first = ChildIndex.begin() + At(parent).ChildStart;
  auto last = first + static_cast<std::ptrdiff_t>(ChildCount(parent));
  return static_cast<std::size_t>(std::lower_bound(first, last, node) - first);
}

void TChunkTree::EnsureChildIndex() const {
  if (IndexedCount == NodeCount) return;
  // Counting sort by parent: count, then starts, then fill with each start
  // as its parent's cursor; the cursors end at the next parent's start.
  for (std::size_t i = 0; i < NodeCount; ++i) At(static_cast<NodeId>(i)).ChildStart = 0;
  for (std::size_t i = 0; i < NodeCount; ++i) {
    NodeId parent = At(static_cast<NodeId>(i)).ParentNode;
    if (parent != kNoNode) ++At(parent).ChildStart;
  }
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < NodeCount; ++i) {
    const TNode& node = At(static_cast<NodeId>(i));
    std::uint32_t count = node.ChildStart;
    node.ChildStart = start;
    start += count;
  }
  ChildIndex.assign(start, kNoNode);
  for (std::size_t i = 0; i < NodeCount; ++i) {
    NodeId parent = At(static_cast<NodeId>(i)).ParentNode;
    if (parent != kNoNode) ChildIndex[At(parent).ChildStart++] = static_cast<NodeId>(i);
  }
  for (std::size_t i = NodeCount; i-- > 1;) At(static_cast<NodeId>(i)).ChildStart = At(static_cast<NodeId>(i - 1)).ChildStart;
  if (NodeCount > 0) At(0).ChildStart = 0;
  IndexedCount = NodeCount;
}

}  // namespace ostrovane
