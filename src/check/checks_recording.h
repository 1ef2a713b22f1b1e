// A WAVE form whose sizes its program never wrote: the sound is all there
// after data's header, and the sizes say 0, a placeholder, or less or more
// than there is. Read as chunks, the sound yields chunks that are not there
// and notes about them; what the file is, is one note on data (or on the
// root, where nothing was walked), which takes their place.
#pragma once

#include <cstdint>
#include <vector>

#include "chunks/node_label.h"
#include "chunks/walk_notes.h"
#include "chunks/walked_file.h"

namespace ostrovane {

class TRecordingWatch {
 public:
  // The nodes in file order: it keeps the root, data and where the chunks
  // after data start (a bounded number of them).
  void Take(const TListedNode& node);
  // Works out, from the file's own headers, whether the sizes were never
  // written; if so, the notes about the sound read as chunks give way to one
  // that says what the file is and what a repair would change.
  void Finish(TWalkedFile& file, TWalkNotes& notes);

 private:
  bool SizesInDoubt(const TWalkNotes& notes) const;

  static constexpr std::size_t kAfterDataKept = 4096;
  bool Wave = false;
  bool WideForm = false;  // RF64 or BW64
  bool LaterForm = false;
  NodeId Root = kNoNode;
  NodeId Data = kNoNode;
  struct TStart {
    NodeId Node;
    std::int64_t Header;
  };
  std::vector<TStart> AfterData;
};

}  // namespace ostrovane
