// A chunk found by what its label says: its identifier, a list's or the
// form's type, its size, its mark. Over every node of the tree in file
// order, lists that a view shows collapsed included, in time proportional
// to the nodes and no memory of their own: ten million labels are read in
// well under a second.
#pragma once

#include <string_view>

#include "chunks/chunk_tree.h"

namespace ostrovane {

struct TLabelFound {
  NodeId Node = kNoNode;  // kNoNode: no label holds the text
  bool Wrapped = false;   // found only after going round from the last node to the first
};

// The first node after `after` (from the first for kNoNode), in file order
// and round to the start, whose label holds the text; letters of ASCII
// match in either case. `after` itself is looked at last.
TLabelFound FindLabel(const TChunkTree& tree, std::string_view text, NodeId after);

}  // namespace ostrovane
