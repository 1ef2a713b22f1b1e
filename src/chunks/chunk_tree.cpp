#include "chunk_tree.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "ansi_code_page.h"

namespace ostrovane {

// 24 bytes: the position is split so that no padding is needed.
struct TChunkTree::TNode {
  std::uint32_t PosLow;
  std::int32_t Size;
  NodeId ParentNode;
  // Where this node's children start in ChildIndex; the next node's start ends them.
  mutable std::uint32_t ChildStart;
  // A plain chunk's identifier, or the type of a list or of the form.
  unsigned char Type[4];
  std::uint16_t PosHigh;
  TKind Kind;
  bool Error;

  std::int64_t Pos() const { return std::int64_t{PosHigh} << 32 | PosLow; }
};
namespace {

constexpr unsigned kPageBits = 18;
constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;
// A tree starts in a small block; one that outgrows it is a big file's.
constexpr std::size_t kFirstNodes = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

[[noreturn]] void ThrowNoSuchNode() { throw std::out_of_range("no such chunk node"); }

// Positions are kept in 48 bits: far beyond any file a walk can read.
constexpr std::int64_t kPositionLimit = std::int64_t{1} << 48;

// Bytes up to the first NUL, at most four.
std::string UpToNul(const unsigned char bytes[4]) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, ::strnlen(text, 4));
}

}  // namespace

#if defined(__linux__)
// Blocks of a huge page or more are mapped on a huge-page boundary and, when
// asked, marked for huge pages: one fault then serves 2 MiB instead of 4 KiB.
// The memory comes zeroed and is only touched where it is written.
TChunkTree::TBlock TChunkTree::AllocateBlock(std::size_t bytes, bool hugePages) {
  if (bytes < kHugePage) return TBlock(::operator new(bytes), TBlockRelease{0});
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<unsigned char*>(mapped);
  auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                   ~(std::uintptr_t{kHugePage} - 1));
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t tail = static_cast<std::size_t>(start + rounded + kHugePage - (aligned + rounded));
  if (tail > 0) ::munmap(aligned + rounded, tail);
  if (hugePages) ::madvise(aligned, rounded, MADV_HUGEPAGE);
  return TBlock(aligned, TBlockRelease{rounded});
}

void TChunkTree::TBlockRelease::operator()(void* block) const noexcept {
  if (Bytes == 0) ::operator delete(block);
  else ::munmap(block, Bytes);
}
#else
TChunkTree::TBlock TChunkTree::AllocateBlock(std::size_t bytes, bool) {
  return TBlock(::operator new(bytes), TBlockRelease{0});
}

void TChunkTree::TBlockRelease::operator()(void* block) const noexcept { ::operator delete(block); }
#endif

inline const TChunkTree::TNode& TChunkTree::Unchecked(std::size_t node) const {
  return static_cast<const TNode*>(Pages[node >> kPageBits].get())[node & (kPageSize - 1)];
}

inline const TChunkTree::TNode& TChunkTree::At(NodeId node) const {
  if (node >= NodeCount) ThrowNoSuchNode();
  return Unchecked(node);
}

inline TChunkTree::TNode& TChunkTree::At(NodeId node) { return const_cast<TNode&>(std::as_const(*this).At(node)); }

TChunkTree::TChunkTree() = default;
TChunkTree::~TChunkTree() = default;
TChunkTree::TChunkTree(TChunkTree&&) noexcept = default;
TChunkTree& TChunkTree::operator=(TChunkTree&&) noexcept = default;

NodeId TChunkTree::AddRoot(const unsigned char identifier[4], std::int64_t pos, std::int32_t contentSize,
                           const unsigned char formType[4]) {
  const NodeId root = Add(kNoNode, TKind::Root, pos, contentSize, formType);
  std::array<unsigned char, 4> kept;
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
  if (NodeCount >= kNoNode) throw std::length_error("too many chunks");
  if (pos < 0 || pos >= kPositionLimit) throw std::out_of_range("chunk position out of range");
  if ((NodeCount & (kPageSize - 1)) == 0 || NodeCount == kFirstNodes) GrowPages();
  auto id = static_cast<NodeId>(NodeCount++);
  auto& node = const_cast<TNode&>(Unchecked(id));
  node.PosLow = static_cast<std::uint32_t>(pos);
  node.PosHigh = static_cast<std::uint16_t>(pos >> 32);
  node.Size = size;
  node.ParentNode = parent;
  node.ChildStart = 0;
  std::memcpy(node.Type, type, 4);
  node.Kind = kind;
  node.Error = false;
  return id;
}

// Pages are left uninitialised: Add sets every field. A small file's tree
// lives in a small first block and touches only the memory of its few nodes;
// a tree that outgrows it moves into huge pages, which a million nodes fill
// in a few faults.
void TChunkTree::GrowPages() {
  static_assert(sizeof(TNode) == 24 && kPageSize * sizeof(TNode) % kHugePage == 0);
  if (NodeCount == 0) {
    Pages.push_back(AllocateBlock(kFirstNodes * sizeof(TNode), false));
    return;
  }
  TBlock page = AllocateBlock(kPageSize * sizeof(TNode), true);
  if (NodeCount == kFirstNodes) {
    std::memcpy(page.get(), Pages.front().get(), kFirstNodes * sizeof(TNode));
    Pages.front() = std::move(page);
  } else {
    Pages.push_back(std::move(page));
  }
}

void TChunkTree::MarkError(NodeId node) { At(node).Error = true; }

void TChunkTree::Clear() {
  Pages.clear();
  NodeCount = 0;
  EditedLabels.clear();
  ChildIndex.reset();
  ChildIndexSize = 0;
  IndexedCount = 0;
  RootIdentifiers.clear();
  FileName.clear();
  MSBFirst = false;
}

TInfo TChunkTree::Info(NodeId node) const {
  const TNode& record = At(node);
  return TInfo{record.Size, record.Pos(), UpToNul(Identifier(node, record))};
}

const unsigned char* TChunkTree::Identifier(NodeId node, const TNode& record) const {
  static const unsigned char kList[4] = {'L', 'I', 'S', 'T'};
  switch (record.Kind) {
    case TKind::Plain:
      return record.Type;
    case TKind::List:
      return kList;
    case TKind::Root:
      break;
  }
  for (const auto& [root, identifier] : RootIdentifiers)
    if (root == node) return identifier.data();
  return record.Type;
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
      return "RIFF:" + AnsiToUtf8(UpToNul(node.Type)) + " " + std::to_string(node.Size) + " bytes";
    case TKind::List:
      return "LIST:" + AnsiToUtf8(UpToNul(node.Type)) + " " + std::to_string(std::int64_t{node.Size} - 4) +
             " bytes" + (node.Error ? "  !ERROR!" : "");
    case TKind::Plain:
      break;
  }
  return AnsiToUtf8(UpToNul(node.Type)) + " " + std::to_string(node.Size) + " bytes";
}

void TChunkTree::SetLabel(NodeId node, std::string label) {
  At(node);
  EditedLabels[node] = std::move(label);
}

NodeId TChunkTree::Parent(NodeId node) const { return At(node).ParentNode; }

std::size_t TChunkTree::ChildCount(NodeId node) const {
  EnsureChildIndex();
  std::size_t end = node + 1 < NodeCount ? At(node + 1).ChildStart : ChildIndexSize;
  return end - At(node).ChildStart;
}

NodeId TChunkTree::Child(NodeId parent, std::size_t row) const {
  if (row >= ChildCount(parent)) return kNoNode;
  return ChildIndexEntries()[At(parent).ChildStart + row];
}

std::size_t TChunkTree::Row(NodeId node) const {
  NodeId parent = Parent(node);
  if (parent == kNoNode) return 0;  // the tree shows one top-level node
  EnsureChildIndex();
  // Children are added in file order, so node numbers rise along a parent's children.
  const NodeId* first = ChildIndexEntries() + At(parent).ChildStart;
  const NodeId* last = first + ChildCount(parent);
  return static_cast<std::size_t>(std::lower_bound(first, last, node) - first);
}

void TChunkTree::EnsureChildIndex() const {
  if (IndexedCount == NodeCount) return;
  // Counting sort by parent. A parent is always added before its children,
  // so one pass in node order can clear a node's count and then count it
  // with its parent. Starts are first set to each parent's end; filling
  // backwards moves them down to where the parent's children start.
  for (std::size_t i = 0; i < NodeCount; ++i) {
    const TNode& node = Unchecked(i);
    node.ChildStart = 0;
    if (node.ParentNode != kNoNode) ++At(node.ParentNode).ChildStart;
  }
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < NodeCount; ++i) {
    const TNode& node = Unchecked(i);
    end += node.ChildStart;
    node.ChildStart = end;
  }
  ChildIndex = AllocateBlock(std::max<std::size_t>(end, 1) * sizeof(NodeId), true);
  ChildIndexSize = end;
  NodeId* entries = ChildIndexEntries();
  for (std::size_t i = NodeCount; i-- > 0;) {
    const NodeId parent = Unchecked(i).ParentNode;
    if (parent != kNoNode) entries[--Unchecked(parent).ChildStart] = static_cast<NodeId>(i);
  }
  IndexedCount = NodeCount;
}

}  // namespace ostrovane
