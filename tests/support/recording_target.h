// An Open command target that records what a window would show.
#pragma once

#include <string>
#include <vector>

#include "chunk_tree.h"
#include "io_error.h"
#include "open_file.h"

namespace ostrovane::testing {

class TRecordingTarget : public TOpenTarget {
 public:
  void RefuseLocked(const std::string& nameCopy) override { Events.push_back("locked: " + nameCopy); }
  void RefuseNotRiff(const std::string& nameCopy) override { Events.push_back("not riff: " + nameCopy); }
  void ShowFile(bool msbFirst, const std::string& nameCopy) override {
    Events.push_back(std::string(ByteOrderCaption(msbFirst)) + ": " + nameCopy);
  }
  TChunkTree& ReplaceTree() override {
    Events.push_back("tree replaced");
    Tree.Clear();
    return Tree;
  }

  std::vector<std::string> Events;
  TChunkTree Tree;
};

// The tree as indented labels, one line per node in file order.
std::string Outline(const TChunkTree& tree);

}  // namespace ostrovane::testing
