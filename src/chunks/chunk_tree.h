// The chunk tree of one file: a compact record per node, labels made when
// they are asked for. A file can hold millions of chunks; a node costs 24
// bytes, and 4 more once the child index is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chunks/node_label.h"
#include "chunks/node_storage.h"
#include "chunks/tinfo.h"
#include "chunks/walk_notes.h"
#include "platform/untyped_file.h"

namespace ostrovane {

// Where a tree came from: the whole name that dumps read the chunks' data
// from, whether the file's sizes are big-endian, and the file as it was when
// the walk began, so that a reader later can tell whether it still is.
struct TFileOrigin {
  std::string FileName;
  bool MSBFirst = false;
  TFileIdentity Identity;
};

class TChunkTree {
  struct TNode;

 public:
  // Lists are marked when the walk finds their end, since nodes are kept.
  static constexpr bool kMarksListsAhead = false;

  // A top-level node: "RIFF:" + form type + content size. A file may hold
  // several forms in a row (an OpenDML AVI's AVIX parts): each is a root.
  NodeId AddRoot(const unsigned char identifier[4], std::int64_t pos, std::int32_t contentSize,
                 const unsigned char formType[4]);
  // A chunk whose data is skipped, as the last child of parent.
  NodeId AddChunk(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char identifier[4]);
  // The walk's runs of plain chunks, nearly every chunk of a big file: the
  // same nodes as AddChunk adds, written in place in the page in use, with
  // AddChunk's tests made once for the run and the parent's children
  // counted once. A run ends where the page does; AddChunk goes on.
  struct TChunkRun {
    TNode* First = nullptr;
    TNode* Next = nullptr;
    std::size_t Room = 0;  // how many more it takes
    NodeId Parent = kNoNode;
  };
  // No position the run adds reaches positionLimit.
  TChunkRun StartRun(NodeId parent, std::int64_t positionLimit);
  // False, adding nothing, once the run has no more room.
  bool AddToRun(TChunkRun& run, std::int64_t pos, std::int32_t size, const unsigned char identifier[4]) {
    if (run.Room == 0) return false;
    --run.Room;
    Fill(*run.Next++, TKind::Plain, pos, size, run.Parent, identifier);
    return true;
  }
  // The last node the run added, if any.
  NodeId EndRun(const TChunkRun& run);
  // A "LIST" chunk, as the last child of parent; its chunks follow as its children.
  NodeId AddList(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char listType[4]);
  // The list's contents do not end where its size says.
  void MarkError(NodeId node);
  // The node just added has its size in full from ds64, in the same sense
  // as its size field (a root's without the form type).
  void Resolve(NodeId node, std::int64_t fullSize);
  void Clear();
  // The number the next node added gets.
  NodeId NextNode() const { return static_cast<NodeId>(Nodes.Size()); }

  std::size_t Count() const { return Nodes.Size(); }
  bool Empty() const { return Nodes.Size() == 0; }
  TInfo Info(NodeId node) const;
  bool IsList(NodeId node) const;
  // The size field, as Info gives it, without making the record.
  std::int32_t Size(NodeId node) const;
  // ds64's size in full where the size field defers to it, else the field.
  std::int64_t FullSize(NodeId node) const;
  bool HasError(NodeId node) const;
  // A plain chunk's identifier, a list's type or the form type of a root:
  // the four bytes as stored.
  std::array<unsigned char, 4> Type(NodeId node) const;
  // The label as the file gives it, UTF-8.
  std::string Label(NodeId node) const;
  // The label's first word: "RIFF:WAVE", "LIST:INFO", "data".
  std::string Name(NodeId node) const;

  // What the walk found wrong with the file.
  TWalkNotes& Notes() { return FNotes; }
  const TWalkNotes& Notes() const { return FNotes; }
  // The same label added to the end of out: listing a million labels this
  // way makes no string of its own for each.
  void AppendLabel(NodeId node, std::string& out) const;

  // The walk adds nodes in file order, not grouped by parent; once it has
  // ended, this groups them so that children can be found by row.
  void BuildChildIndex();
  bool ChildIndexBuilt() const { return IndexedCount == Nodes.Size(); }

  // The forms of the file in order, each a root: the first is node 0.
  std::size_t TopLevelCount() const { return RootIdentifiers.size(); }
  NodeId TopLevel(std::size_t row) const { return row < RootIdentifiers.size() ? RootIdentifiers[row].first : kNoNode; }
  // The root of the form that holds the node.
  NodeId RootOf(NodeId node) const;

  NodeId Parent(NodeId node) const;
  // The nodes without a parent, the forms, in file order.
  std::vector<NodeId> TopLevelNodes() const;
  // The node as a listing shows it, at the depth the caller has counted.
  TListedNode Listed(NodeId node, std::uint32_t depth) const;
  // These need the child index.
  std::size_t ChildCount(NodeId node) const;
  NodeId Child(NodeId parent, std::size_t row) const;
  std::size_t Row(NodeId node) const;

 private:
  using TKind = TNodeKind;
  // 24 bytes: the position is split so that no padding is needed.
  struct TNode {
    std::uint32_t PosLow;
    std::int32_t Size;
    NodeId ParentNode;
    // Where this node's children start in ChildIndex; the next node's start ends them.
    std::uint32_t ChildStart;
    // A plain chunk's identifier, or the type of a list or of the form.
    unsigned char Type[4];
    std::uint16_t PosHigh;
    TKind Kind;
    std::uint8_t Flags;  // kErrorFlag, kResolvedFlag

    std::int64_t Pos() const { return std::int64_t{PosHigh} << 32 | PosLow; }
    bool Error() const { return (Flags & kErrorFlag) != 0; }
  };
  static constexpr std::uint8_t kErrorFlag = 1;
  // The size is in ResolvedSizes.
  static constexpr std::uint8_t kResolvedFlag = 2;

  NodeId Add(NodeId parent, TKind kind, std::int64_t pos, std::int32_t size, const unsigned char type[4]);
  // Each node's child count in its ChildStart, counted again.
  void CountChildren();
  static void Fill(TNode& node, TKind kind, std::int64_t pos, std::int32_t size, NodeId parent,
                   const unsigned char type[4]) {
    node.PosLow = static_cast<std::uint32_t>(pos);
    node.PosHigh = static_cast<std::uint16_t>(pos >> 32);
    node.Size = size;
    node.ParentNode = parent;
    node.ChildStart = 0;
    std::memcpy(node.Type, type, 4);
    node.Kind = kind;
    node.Flags = 0;
  }
  const unsigned char* Identifier(NodeId node, const TNode& record) const;
  std::int64_t FullSize(NodeId node, const TNode& record) const;
  // A label other than the plain one: a root's, or a size from ds64.
  bool WideLabel(const TNode& record) const { return record.Kind == TKind::Root || (record.Flags & kResolvedFlag); }
  TNode& At(NodeId node);
  const TNode& At(NodeId node) const;
  const TNode& Indexed(NodeId node) const;
  const NodeId* ChildIndexEntries() const { return static_cast<const NodeId*>(ChildIndex.get()); }

  TPagedStore<TNode> Nodes;
  // "RIFF", "RIFX", "RF64" or "BW64" of each root, in file order: the node
  // keeps the form type in its place.
  std::vector<std::pair<NodeId, std::array<unsigned char, 4>>> RootIdentifiers;
  // The sizes in full from ds64, by node, in file order: a few per file.
  std::vector<std::pair<NodeId, std::int64_t>> ResolvedSizes;
  // Children of every node in order, grouped by parent.
  TBlock ChildIndex;
  std::size_t ChildIndexSize = 0;
  std::size_t IndexedCount = 0;
  // ChildStart holds each node's child count until the index is built.
  bool ChildCountsKept = true;
  TWalkNotes FNotes;
};

// Every node with its depth, in file order. Nodes come each parent before
// its children: the path from the root to the current node gives each
// node's depth without a number kept per node, and without a call per
// level, so that no depth of nesting can exhaust the stack.
template <typename TVisit>
void ForEachNodeWithDepth(const TChunkTree& tree, TVisit&& visit) {
  std::vector<NodeId> path;
  for (NodeId node = 0; node < tree.Count(); ++node) {
    const NodeId parent = tree.Parent(node);
    while (!path.empty() && path.back() != parent) path.pop_back();
    visit(tree.Listed(node, static_cast<std::uint32_t>(path.size())));
    path.push_back(node);
  }
}

}  // namespace ostrovane
