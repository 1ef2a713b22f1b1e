#include "recording_target.h"

#include <utility>

namespace ostrovane::testing {

std::string OpenError(const std::string& path, TOpenTarget& target) {
  try {
    OpenRiffFile(path, target);
  } catch (const EInOutError& error) {
    return error.Message;
  }
  return "";
}

std::string Outline(const TChunkTree& tree) {
  std::string out;
  if (tree.Empty()) return out;
  // Without recursion: tests walk trees a million lists deep.
  std::vector<std::pair<NodeId, std::size_t>> stack{{0, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    out += std::string(2 * depth, ' ') + tree.Label(node) + "\n";
    for (std::size_t row = tree.ChildCount(node); row-- > 0;) stack.push_back({tree.Child(node, row), depth + 1});
  }
  return out;
}

}  // namespace ostrovane::testing
