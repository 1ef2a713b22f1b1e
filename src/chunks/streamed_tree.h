// The walk's nodes handed out in file order as they are made, in batches,
// instead of kept as a tree: a listing of a file of any size then needs
// memory only for a batch and the path to the innermost list open. A list's
// mark is known when the list is added, since the walk works it out ahead.
// Nodes are numbered and labelled as the tree numbers and labels them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chunks/node_label.h"
#include "chunks/walk_notes.h"

namespace ostrovane {

class TNodeListener {
 public:
  virtual ~TNodeListener() = default;
  // Nodes that are final, in file order, each parent before its children.
  virtual void Nodes(std::span<const TListedNode> nodes) = 0;
};

class TStreamedTree {
 public:
  static constexpr bool kMarksListsAhead = true;

  explicit TStreamedTree(TNodeListener& listener) : Listener(listener) {}

  // The same calls as the tree takes from the Open command and the walk.
  NodeId AddRoot(const unsigned char identifier[4], std::int64_t pos, std::int32_t contentSize,
                 const unsigned char formType[4]);
  NodeId AddChunk(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char identifier[4]) {
    return Add(parent, TNodeKind::Plain, pos, size, identifier, identifier);
  }

  // A run of plain chunks in the innermost open container, for the walk,
  // which adds nearly every chunk this way: AddChunk with its tests made
  // once for the run, and the run's place kept where the walk keeps it.
  struct TChunkRun {
    TListedNode* Next;
    std::size_t Room;  // how many more it takes; after that, AddChunk again
    NodeId Id;
    std::uint32_t Depth;
  };
  // No position the run adds reaches positionLimit.
  TChunkRun StartRun(NodeId parent, std::int64_t positionLimit);
  // False, adding nothing, once the run has no more room.
  bool AddToRun(TChunkRun& run, std::int64_t pos, std::int32_t size, const unsigned char identifier[4]) {
    if (run.Room == 0) return false;
    --run.Room;
    Fill(*run.Next++, TNodeKind::Plain, pos, size, run.Id++, run.Depth, identifier, identifier);
    return true;
  }
  // The last node the run added, if any.
  NodeId EndRun(const TChunkRun& run);
  NodeId AddList(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char listType[4]);
  // Only the list just added can be marked: it has not been handed out yet.
  void MarkError(NodeId node);
  // The same for a size in full from ds64.
  void Resolve(NodeId node, std::int64_t fullSize);
  // The name of a container that is still open, for the walk's notes.
  std::string Name(NodeId container) const;
  TWalkNotes& Notes() { return FNotes; }
  const TWalkNotes& Notes() const { return FNotes; }
  // The number the next node added gets.
  NodeId NextNode() const { return static_cast<NodeId>(NodeCount); }

  // Hands out every node still held, as the walk ends, well or not.
  void Finish();
  std::size_t Count() const { return NodeCount; }

 private:
  // A container not yet known to be closed. The walk adds a node to the
  // innermost container open, so a node whose parent is further out closes
  // the ones inside it.
  struct TOpen {
    NodeId Id;
    TNodeKind Kind;
    unsigned char Type[4];
    unsigned char Identifier[4];  // a root's, for its name
  };
  // Nodes are handed out in batches of this many.
  static constexpr std::size_t kBatch = 4096;
  // Node numbers end below kNoNode, as the tree's do.
  static constexpr std::size_t kLastNode = kNoNode;

  NodeId Add(NodeId parent, TNodeKind kind, std::int64_t pos, std::int32_t size, const unsigned char identifier[4],
             const unsigned char type[4]);
  void CloseUpTo(NodeId parent);
  void HandOut();
  static void Fill(TListedNode& node, TNodeKind kind, std::int64_t pos, std::int32_t size, NodeId id,
                   std::uint32_t depth, const unsigned char identifier[4], const unsigned char type[4]) {
    node.Pos = pos;
    node.FullSize = size;
    node.Size = size;
    node.Id = id;
    node.Depth = depth;
    std::memcpy(node.Identifier, identifier, 4);
    std::memcpy(node.Type, type, 4);
    node.Kind = kind;
    node.Error = false;
    node.Wide = false;
  }

  TNodeListener& Listener;
  // The nodes not yet handed out: a batch, there from the start, so that a
  // run need not ask for room.
  std::unique_ptr<TListedNode[]> Held = std::make_unique_for_overwrite<TListedNode[]>(kBatch);
  std::size_t HeldCount = 0;
  std::vector<TOpen> Open;
  std::size_t NodeCount = 0;
  TWalkNotes FNotes;
};

}  // namespace ostrovane
