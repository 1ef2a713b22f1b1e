// The chunk tree of one file: a compact record per node, labels made when
// they are asked for, and edited labels kept aside. A file can hold millions
// of chunks; a node costs 24 bytes, and 4 more once the child index is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tinfo.h"

namespace ostrovane {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

class TChunkTree {
 public:
  TChunkTree();
  ~TChunkTree();
  TChunkTree(TChunkTree&&) noexcept;
  TChunkTree& operator=(TChunkTree&&) noexcept;

  // The top-level node of a file: "RIFF:" + form type + content size.
  NodeId AddRoot(const unsigned char identifier[4], std::int64_t pos, std::int32_t contentSize,
                 const unsigned char formType[4]);
  // A chunk whose data is skipped, as the last child of parent.
  NodeId AddChunk(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char identifier[4]);
  // A "LIST" chunk, as the last child of parent; its chunks follow as its children.
  NodeId AddList(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char listType[4]);
  // The list's contents do not end where its size says.
  void MarkError(NodeId node);
  void Clear();

  std::size_t Count() const { return NodeCount; }
  bool Empty() const { return NodeCount == 0; }
  TInfo Info(NodeId node) const;
  bool IsList(NodeId node) const;
  bool HasError(NodeId node) const;
  // The label as shown, UTF-8: an edited one where the user kept an edit.
  std::string Label(NodeId node) const;
  // Replaces the shown label only; the record stays as the file has it.
  void SetLabel(NodeId node, std::string label);

  NodeId Parent(NodeId node) const;
  std::size_t ChildCount(NodeId node) const;
  NodeId Child(NodeId parent, std::size_t row) const;
  std::size_t Row(NodeId node) const;

  // Where the tree came from: the full name, and whether its sizes are big-endian.
  std::string FileName;
  bool MSBFirst = false;

 private:
  struct TNode;
  enum class TKind : std::uint8_t { Root, List, Plain };
  NodeId Add(NodeId parent, TKind kind, std::int64_t pos, std::int32_t size, const unsigned char type[4]);
  const unsigned char* Identifier(NodeId node, const TNode& record) const;
  void GrowPages();
  TNode& At(NodeId node);
  const TNode& At(NodeId node) const;
  const TNode& Unchecked(std::size_t node) const;
  std::string GeneratedLabel(const TNode& node) const;
  void EnsureChildIndex() const;
  NodeId* ChildIndexEntries() const { return static_cast<NodeId*>(ChildIndex.get()); }

  // Large blocks of memory in huge pages where the system offers them: each
  // fresh 4 KiB page costs a fault, and at a million nodes those faults cost
  // more than the walk itself.
  struct TBlockRelease {
    TBlockRelease() noexcept : Bytes(0) {}
    explicit TBlockRelease(std::size_t mappedBytes) noexcept : Bytes(mappedBytes) {}
    void operator()(void* block) const noexcept;
    std::size_t Bytes;  // 0: from operator new
  };
  using TBlock = std::unique_ptr<void, TBlockRelease>;
  static TBlock AllocateBlock(std::size_t bytes, bool hugePages);

  // Fixed pages instead of one vector: growing never copies a million nodes
  // or holds twice their memory. A page of 24-byte nodes fills three huge pages.
  std::vector<TBlock> Pages;
  std::size_t NodeCount = 0;
  std::unordered_map<NodeId, std::string> EditedLabels;
  // "RIFF" or "RIFX": the node keeps the form type in its place.
  std::vector<std::pair<NodeId, std::array<unsigned char, 4>>> RootIdentifiers;
  // Children of every node in order, grouped by parent; built on first use
  // after the walk, since the walk adds nodes in file order, not by parent.
  mutable TBlock ChildIndex;
  mutable std::size_t ChildIndexSize = 0;
  mutable std::size_t IndexedCount = 0;
};

}  // namespace ostrovane
