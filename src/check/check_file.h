// The chunks of a file checked against each other. The walk finds every
// fault of a file's structure, but not a file whose sizes are all right and
// whose chunks contradict each other: a block align that its channels and
// bits do not make, an index pointing where no chunk starts, a canvas
// smaller than its frames. Those are what make players refuse a file, and
// they become notes beside the walk's, on the node they concern.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "chunks/chunk_tree.h"
#include "chunks/node_label.h"
#include "chunks/walk_notes.h"
#include "chunks/walked_file.h"

namespace ostrovane {

class TFormChecks;
class TLineage;

// Fed the nodes in file order, as the tree or the streamed walk gives them,
// it keeps only what the checks will read (a form's header chunks, their
// places, a few counts): its memory does not grow with the file.
class TFileChecks {
 public:
  TFileChecks();
  ~TFileChecks();
  TFileChecks(const TFileChecks&) = delete;
  TFileChecks& operator=(const TFileChecks&) = delete;

  // Nodes in file order, each parent before its children. Returns whether
  // the checks want the node's chunks: a listing may leave those of a list
  // they do not want out, and must leave them out of the tree's walk.
  bool Take(const TListedNode& node);
  // A listing's batch: a form nobody checks costs one test, and a list the
  // checks do not want one test a chunk.
  void Take(std::span<const TListedNode> nodes) {
    if (Unchecked) return;
    for (const TListedNode& node : nodes) {
      if (node.Depth > SkippedDepth) continue;
      SkippedDepth = Take(node) || node.Kind != TNodeKind::List ? kNothingSkipped : node.Depth;
    }
  }

  // The form has no checks: nothing more need be given.
  bool Idle() const { return Unchecked; }

  // After the walk: reads the few bytes the checks need through the walked
  // file and adds a note to notes per finding, in the order of their
  // offsets. A read that fails, or a file changed since the walk, ends the
  // checks with what they found; only running out of memory is raised.
  void Finish(TWalkedFile& file, TWalkNotes& notes);

 private:
  std::unique_ptr<TFormChecks> Checks;
  std::unique_ptr<TLineage> Lineage;
  bool Unchecked = false;
  // The chunks of the list at this depth are not wanted.
  static constexpr std::uint32_t kNothingSkipped = 0xFFFFFFFFu;
  std::uint32_t SkippedDepth = kNothingSkipped;
};

// The tree's nodes through the same checks; its notes gain the findings.
// Raises std::bad_alloc when memory runs out.
void CheckTree(TChunkTree& tree, TWalkedFile& file);

}  // namespace ostrovane
