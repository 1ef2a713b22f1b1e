// The texts of notes that were counted but not kept, made again: a file
// whose every chunk is damaged keeps the texts of its first few thousand
// notes, and whoever shows a later node's notes asks for them here. The
// walk runs again over the file, keeping only the notes of the nodes
// asked for; where the checks counted some of theirs, or may take some of
// the walk's back, the checks run again too. The same walk and the same
// checks make the same notes, so nothing is said twice in two ways.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chunks/chunk_tree.h"
#include "chunks/walk_notes.h"

namespace ostrovane {

class TFileChecks;

struct TRemadeNotes {
  // The notes of the nodes asked for (and the file's, where asked), in the
  // order of their offsets.
  std::vector<TNote> Notes;
  // Why they could not all be made: the file changed since the walk, or a
  // read failed where the first walk's did not.
  std::optional<std::string> Error;
};

class TNoteRemaker {
 public:
  // Takes from the tree, on the thread that owns it, what the checks need;
  // the notes of nodes first to last are made again, and the file's with file.
  TNoteRemaker(const TChunkTree& tree, const TFileOrigin& origin, NodeId first, NodeId last, bool file,
               std::size_t most = TWalkNotes::kKept);
  ~TNoteRemaker();
  TNoteRemaker(const TNoteRemaker&) = delete;
  TNoteRemaker& operator=(const TNoteRemaker&) = delete;

  // On any thread, with nothing of the tree held; once cancelled is set,
  // the checks end at their next read. Raises std::bad_alloc only.
  TRemadeNotes Run(const std::atomic<bool>* cancelled = nullptr);

  NodeId First() const { return FFirst; }
  NodeId Last() const { return FLast; }

 private:
  TFileOrigin Origin;
  NodeId FFirst;
  NodeId FLast;
  bool File;
  std::size_t Most;
  std::unique_ptr<TFileChecks> Checks;  // none where the checks need not run again
  std::vector<TNote> KeptChecks;        // their notes on the nodes then, as kept
};

}  // namespace ostrovane
