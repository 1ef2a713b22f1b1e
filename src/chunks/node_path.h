// A node's path: the name of each node from the top-level form down, joined
// by "/", each with its place among the siblings of the same name, as
// RIFF:AVI[0]/LIST:movi[0]/00dc[1234]. A name is the label's first word
// ("RIFF:WAVE", "LIST:INFO", "fmt"): the identifier or type without its
// trailing spaces, after "RIFF:" or "LIST:" for the form and the lists,
// with "/", "[", "]", "\" and every byte that is not printable ASCII
// written as \xHH, so that a path names one node of any file and reads
// back to it. The window and ostrovane-dump share this one way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chunks/chunk_tree.h"

namespace ostrovane {

// The node's path; the tree's child index must be built.
std::string NodePath(const TChunkTree& tree, NodeId node);

// The node's name alone, escaped as in a path.
std::string PathName(const TChunkTree& tree, NodeId node);

struct TPathLookup {
  NodeId Node = kNoNode;
  std::string Error;  // why no node is found: which part of the path names none
};

// The node a path names, or why none does. Hex digits of escapes may be
// written in either case; nothing else is lenient.
TPathLookup FindByPath(const TChunkTree& tree, std::string_view path);

}  // namespace ostrovane
