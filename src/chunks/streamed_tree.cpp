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
  return Add(kNoNode, TNodeKind::Root, pos, contentSize, identifier, formType);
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
  // Only the form stays open: nothing held can change any more.
  if (Open.size() <= 1 && HeldCount >= kBatch) HandOut();
  const auto id = static_cast<NodeId>(NodeCount++);
  Fill(HoldNew(), kind, pos, size, id, static_cast<std::uint32_t>(Open.size()), identifier, type);
  if (kind != TNodeKind::Plain) {
    TOpen& open = Open.emplace_back(TOpen{id, HeldCount - 1, kind, {}});
    std::memcpy(open.Type, type, 4);
  }
  return id;
}

TListedNode& TStreamedTree::HoldNew() {
  if (HeldCount == Held.Room) {
    auto more = std::make_unique_for_overwrite<TListedNode[]>(2 * Held.Room);
    std::copy(Held.Nodes.get(), Held.Nodes.get() + HeldCount, more.get());
    Held.Nodes = std::move(more);
    Held.Room *= 2;
  }
  return Held.Nodes[HeldCount++];
}

void TStreamedTree::CloseUpTo(NodeId parent) {
  while (!Open.empty() && Open.back().Id != parent) Open.pop_back();
}

// A run fills the held nodes up to the end of the batch while only the
// form is open, since a full batch is handed out; inside a list, up to the
// room there is, which Add grows.
TStreamedTree::TChunkRun TStreamedTree::StartRun(NodeId parent, std::int64_t positionLimit) {
  if (Open.empty() || Open.back().Id != parent || positionLimit >= kPositionLimit) return {};
  const std::size_t end = Open.size() <= 1 ? kBatch : Held.Room;
  const std::size_t room = std::min(end - std::min(HeldCount, end), kLastNode - NodeCount);
  return {Held.Nodes.get() + HeldCount, room, static_cast<NodeId>(NodeCount), static_cast<std::uint32_t>(Open.size())};
}

void TStreamedTree::EndRun(const TChunkRun& run) {
  if (run.Next == nullptr) return;
  const auto added = static_cast<std::size_t>(run.Next - (Held.Nodes.get() + HeldCount));
  HeldCount += added;
  NodeCount += added;
}

void TStreamedTree::MarkError(NodeId node) {
  CloseUpTo(node);
  if (Open.empty() || Open.back().Held == kGone) throw std::logic_error("only an open list can be marked");
  Held.Nodes[Open.back().Held].Error = true;
}

std::string TStreamedTree::Name(NodeId container) const {
  for (auto open = Open.rbegin(); open != Open.rend(); ++open)
    if (open->Id == container) return NodeName(open->Kind, open->Type);
  throw std::logic_error("only an open container can be named");
}

void TStreamedTree::HandOut() {
  if (HeldCount > 0) Listener.Nodes({Held.Nodes.get(), HeldCount});
  HeldCount = 0;
  for (TOpen& open : Open) open.Held = kGone;
}

void TStreamedTree::Finish() { HandOut(); }

}  // namespace ostrovane
