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
// The open file itself is refused, and a file changed since the walk, or
// while the bytes are copied, is said to be so and nothing is written.
// Returns at once: the bytes are copied on a worker thread, with progress
// and Cancel once that takes over half a second, while the window goes on.
// Another file in the window, or its closing, cancels the save. Boxes tell
// what went wrong, and how many bytes were missing where the file ends
// inside the data.
void SaveChunkData(QWidget* owner, TChunkTreeModel& model, NodeId node);

// Saves begun and not yet ended, for whoever must wait for them.
int SavesUnderway();

}  // namespace ostrovane
