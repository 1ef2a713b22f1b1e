// The walk's nodes handed out in file order as soon as nothing can change
// them, instead of kept as a tree: a listing of a file of any size then
// needs memory only for the lists still open. Nodes are numbered and
// labelled as the tree numbers and labels them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
  explicit TStreamedTree(TNodeListener& listener) : Listener(listener) {}

  // The same calls as the tree takes from the Open command and the walk.
  NodeId AddRoot(const unsigned char identifier[4], std::int64_t pos, std::int32_t contentSize,
                 const unsigned char formType[4]);
  // Inline: the walk adds every chunk here.
  NodeId AddChunk(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char identifier[4]) {
    if (Open.empty() || Open.back().Id != parent || Held.size() >= kBatch || NodeCount >= kLastNode || pos < 0 ||
        pos >= kPositionLimit)
      return Add(parent, TNodeKind::Plain, pos, size, identifier, identifier);
    TListedNode& node = Held.emplace_back();
    node.Pos = pos;
    node.Size = size;
    node.Id = static_cast<NodeId>(NodeCount++);
    node.Depth = static_cast<std::uint32_t>(Open.size());
    std::memcpy(node.Identifier, identifier, 4);
    std::memcpy(node.Type, identifier, 4);
    node.Kind = TNodeKind::Plain;
    node.Error = false;
    return node.Id;
  }
  NodeId AddList(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char listType[4]);
  // Only a list that is still open can be marked: it has not been handed out yet.
  void MarkError(NodeId node);
  // The name of a container that is still open, for the walk's notes.
  std::string Name(NodeId container) const;
  TWalkNotes& Notes() { return FNotes; }
  const TWalkNotes& Notes() const { return FNotes; }

  // Hands out every node still held, as the walk ends, well or not.
  void Finish();
  std::size_t Count() const { return NodeCount; }

 private:
  // A container not yet known to be closed. The walk adds a node to the
  // innermost container open, so a node whose parent is further out closes
  // the ones inside it.
  struct TOpen {
    NodeId Id;
    std::size_t Held;  // its place among the held nodes; kGone once handed out
    TNodeKind Kind;
    unsigned char Type[4];
  };
  static constexpr std::size_t kGone = static_cast<std::size_t>(-1);
  // Nodes are handed out in batches of about this many, while no list is open.
  static constexpr std::size_t kBatch = 4096;
  // Node numbers end below kNoNode, as the tree's do.
  static constexpr std::size_t kLastNode = kNoNode;

  NodeId Add(NodeId parent, TNodeKind kind, std::int64_t pos, std::int32_t size, const unsigned char identifier[4],
             const unsigned char type[4]);
  void CloseUpTo(NodeId parent);
  void HandOut();

  TNodeListener& Listener;
  std::vector<TListedNode> Held;
  std::vector<TOpen> Open;
  std::size_t NodeCount = 0;
  TWalkNotes FNotes;
};

}  // namespace ostrovane
