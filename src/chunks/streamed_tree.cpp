/*
 * Numbers and labels chunks as they are added and passes them to a listener from one fixed buffer.
 * Add closes the containers inside the parent, hands out a full buffer, fills the next slot and
 * pushes a container on Open, whose size gives the depth. Runs write plain chunks straight into
 * the same slots and settle the counters at the end. Finish must follow the last addition, or the
 * nodes still held do not reach the listener.
 */
#include "chunks/streamed_tree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "chunks/chunk_tree.h"

namespace ostrovane {

namespace {

constexpr unsigned char kListIdentifier[4] = {'L', 'I', 'S', 'T'};

}  // namespace

NodeId TStreamedTree::AddRoot(const unsigned char identifier[4], std::int64_t pos, std::int32_t contentSize,
                              const unsigned char formType[4]) {
  const NodeId root = Add(kNoNode, TNodeKind::Root, pos, contentSize, identifier, formType);
  // Add hands out before it fills, so the node just added is still the last one held.
  Held[HeldCount - 1].Wide = IsWideForm(identifier);
  return root;
}

NodeId TStreamedTree::AddList(NodeId parent, std::int64_t pos, std::int32_t size, const unsigned char listType[4]) {
  return Add(parent, TNodeKind::List, pos, size, kListIdentifier, listType);
}

// The same limits as the tree's, so that a listing fails where the tree
// would; the way of anything but a chunk in the open container with room
// in the batch.
NodeId TStreamedTree::Add(NodeId parent, TNodeKind kind, std::int64_t pos, std::int32_t size,
                          const unsigned char identifier[4], const unsigned char type[4]) {
  if (NodeCount >= kLastNode) throw std::length_error("too many chunks");
  if (pos < 0 || pos >= kPositionLimit) throw std::out_of_range("chunk position out of range");
  CloseUpTo(parent);
  if (HeldCount == kBatch) HandOut();
  const auto id = static_cast<NodeId>(NodeCount++);
  // Depth is taken before the push: a root gets 0, its direct children 1.
  Fill(Held[HeldCount++], kind, pos, size, id, static_cast<std::uint32_t>(Open.size()), identifier, type);
  if (kind != TNodeKind::Plain) {
    TOpen& open = Open.emplace_back(TOpen{id, kind, {}, {}});
    std::memcpy(open.Type, type, 4);
    std::memcpy(open.Identifier, identifier, 4);
  }
  return id;
}

// An id that is not open, such as kNoNode, empties the stack.
void TStreamedTree::CloseUpTo(NodeId parent) {
  while (!Open.empty() && Open.back().Id != parent) Open.pop_back();
}

// A run fills the held nodes up to the end of the batch; the next Add
// hands the full batch out.
TStreamedTree::TChunkRun TStreamedTree::StartRun(NodeId parent, std::int64_t positionLimit) {
  if (Open.empty() || Open.back().Id != parent || positionLimit >= kPositionLimit) return {};
  // With 4090 nodes held and numbers to spare, the run takes 6; a full buffer gives 0, so AddToRun
  // refuses at once.
  const std::size_t room = std::min(kBatch - HeldCount, kLastNode - NodeCount);
  return {Held.get() + HeldCount, room, static_cast<NodeId>(NodeCount), static_cast<std::uint32_t>(Open.size())};
}

NodeId TStreamedTree::EndRun(const TChunkRun& run) {
  if (run.Next == nullptr) return kNoNode;
  // HeldCount must not have moved since StartRun, or the distance is not what the run wrote.
  const auto added = static_cast<std::size_t>(run.Next - (Held.get() + HeldCount));
  HeldCount += added;
  NodeCount += added;
  return added == 0 ? kNoNode : static_cast<NodeId>(NodeCount - 1);
}

void TStreamedTree::MarkError(NodeId node) {
  if (HeldCount == 0 || Held[HeldCount - 1].Id != node)
    throw std::logic_error("only the node just added can be marked");
  Held[HeldCount - 1].Error = true;
}

void TStreamedTree::Resolve(NodeId node, std::int64_t fullSize) {
  if (HeldCount == 0 || Held[HeldCount - 1].Id != node)
    throw std::logic_error("only the node just added can be resolved");
  TListedNode& held = Held[HeldCount - 1];
  held.FullSize = fullSize;
  held.Wide = true;
}

std::string TStreamedTree::Name(NodeId container) const {
  for (auto open = Open.rbegin(); open != Open.rend(); ++open)
    if (open->Id == container) return NodeName(open->Kind, open->Type, open->Identifier);
  throw std::logic_error("only an open container can be named");
}

void TStreamedTree::HandOut() {
  if (HeldCount > 0) Listener.Nodes({Held.get(), HeldCount});
  // The slots are reused from here on, so the listener must copy what it wants to keep.
  HeldCount = 0;
}

void TStreamedTree::Finish() { HandOut(); }

}  // namespace ostrovane
