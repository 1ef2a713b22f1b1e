// An Open command target that records what a window would show.
#pragma once

#include <string>
#include <vector>

#include "chunks/chunk_tree.h"
#include "chunks/open_file.h"
#include "platform/io_error.h"

namespace ostrovane::testing {

// The window-less target, with the steps it was told of in order.
class TRecordingTarget : public TOpenIntoTree {
 public:
  void RefuseLocked(const std::string& nameCopy) override {
    Events.push_back("locked: " + nameCopy);
    TOpenIntoTree::RefuseLocked(nameCopy);
  }
  void RefuseNotRiff(const std::string& nameCopy) override {
    Events.push_back("not riff: " + nameCopy);
    TOpenIntoTree::RefuseNotRiff(nameCopy);
  }
  void ShowFile(bool msbFirst, const std::string& nameCopy) override {
    Events.push_back(std::string(ByteOrderCaption(msbFirst)) + ": " + nameCopy);
    TOpenIntoTree::ShowFile(msbFirst, nameCopy);
  }
  TChunkTree& ReplaceTree(const TFileOrigin& origin) override {
    Events.push_back("tree replaced");
    return TOpenIntoTree::ReplaceTree(origin);
  }

  std::vector<std::string> Events;
};

// Runs the Open command: the I/O error's message, or "" when it ended well.
std::string OpenError(const std::string& path, TOpenTarget& target);

// The tree as indented labels, one line per node in file order.
std::string Outline(const TChunkTree& tree);

}  // namespace ostrovane::testing
