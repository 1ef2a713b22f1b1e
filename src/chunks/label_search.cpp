/*
 * Searches the labels of a tree for a text, going round once from the node after a given one. The
 * text is lowered once and each label as it is made, in one string whose storage is reused.
 */
#include "chunks/label_search.h"

#include <string>

namespace ostrovane {

namespace {

char Lower(char letter) { return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& letter : lowered) letter = Lower(letter);
  return lowered;
}

}  // namespace

TLabelFound FindLabel(const TChunkTree& tree, std::string_view text, NodeId after) {
  const std::size_t count = tree.Count();
  if (count == 0 || text.empty()) return {};
  const std::string wanted = Lowered(text);
  std::string label;
  const std::size_t start = after == kNoNode || after >= count ? 0 : std::size_t{after} + 1;
  for (std::size_t step = 0; step < count; ++step) {
    // With 5 nodes and after = 3 the order is 4, 0, 1, 2, 3, and a match from node 0 on counts as
    // wrapped.
    const std::size_t node = (start + step) % count;
    label.clear();
    tree.AppendLabel(static_cast<NodeId>(node), label);
    for (char& letter : label) letter = Lower(letter);
    if (label.find(wanted) != std::string::npos) return {static_cast<NodeId>(node), start + step >= count && start > 0};
  }
  return {};
}

}  // namespace ostrovane
