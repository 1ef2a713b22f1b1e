// Save data as…: a chunk's data bytes written to a file the user names,
// exactly as ostrovane-dump --extract writes them (no pad byte).
#pragma once

#include "chunks/node_label.h"

class QWidget;

namespace ostrovane {

class TChunkTreeModel;

// Asks for a name and writes the node's data there through a temporary file
// beside it, renamed over it only once every byte is written: a cancelled or
// failed save leaves nothing under the name (and an older file as it was).
// The open file itself is refused, and a file changed since the walk is
// said to be so before anything is written. Boxes tell what went wrong, and
// how many bytes were missing where the file ends inside the data.
void SaveChunkData(QWidget* owner, TChunkTreeModel& model, NodeId node);

}  // namespace ostrovane
