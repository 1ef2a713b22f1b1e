// The chunks of a file checked against each other. The walk finds every
// fault of a file's structure, but not a file whose sizes are all right and
// whose chunks contradict each other: a block align that its channels and
// bits do not make, an index pointing where no chunk starts, a canvas
// smaller than its frames. Those are what make players refuse a file, and
// they become notes beside the walk's, on the node they concern.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "check/checks_recording.h"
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
      SkippedDepth = Take(node) || node.Kind == TNodeKind::Plain ? kNothingSkipped : node.Depth;
    }
  }

  // The form has no checks: nothing more need be given.
  bool Idle() const { return Unchecked; }

  // After the walk: reads the few bytes the checks need through the walked
  // file and adds a note to notes per finding, in the order of their
  // offsets. Checks that could not finish would pass for a clean file by
  // their silence: for a file changed since the walk (or while the checks
  // read it), and for a read that failed, notes keep the walk's alone and
  // the message is returned for the caller to say. Only running out of
  // memory is raised. Once cancelled is set, the next read ends them.
  std::optional<std::string> Finish(TWalkedFile& file, TWalkNotes& notes, const std::atomic<bool>* cancelled = nullptr);

 private:
  std::unique_ptr<TFormChecks> Checks;
  std::unique_ptr<TLineage> Lineage;
  TRecordingWatch Recording;
  bool Unchecked = false;
  bool RootSeen = false;
  // The chunks of the list at this depth are not wanted.
  static constexpr std::uint32_t kNothingSkipped = 0xFFFFFFFFu;
  std::uint32_t SkippedDepth = kNothingSkipped;
};

// The tree's nodes that the checks want, given to them in file order; the
// tree's child index must be built.
void TakeCheckedNodes(const TChunkTree& tree, TFileChecks& checks);

// The tree's nodes through the same checks; its notes gain the findings.
// Returns the change's message when the file changed since the walk; raises
// std::bad_alloc when memory runs out.
std::optional<std::string> CheckTree(TChunkTree& tree, TWalkedFile& file);

// CheckTree in two halves, for a window that shows the tree while the checks
// read what they need (an AVI's index may be 1 GiB): the nodes are taken
// from the tree at once, and the reading runs on any thread after, through
// a walked file of its own and into a copy of the walk's notes, with nothing
// of the tree held. AddTo then gives the tree the notes CheckTree would.
class TTreeChecks {
 public:
  explicit TTreeChecks(TChunkTree& tree);
  TTreeChecks(const TTreeChecks&) = delete;
  TTreeChecks& operator=(const TTreeChecks&) = delete;

  // Whether Run would read anything at all.
  bool Idle() const { return Checks.Idle(); }
  // Returns the change's message when the file changed since the walk;
  // raises std::bad_alloc when memory runs out.
  std::optional<std::string> Run(TWalkedFile& file, const std::atomic<bool>* cancelled = nullptr);
  void AddTo(TChunkTree& tree) const;

 private:
  TFileChecks Checks;
  TWalkNotes Found;
};

}  // namespace ostrovane
