// Save data as…: a chunk's data bytes written to a file the user names,
// exactly as ostrovane-dump --extract writes them (no pad byte).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "chunks/node_label.h"
#include "chunks/walked_file.h"
#include "inspect/chunk_writer.h"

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

// What a save writes: from the source, into the target, telling progress.
using TWriteBytes = std::function<void(TWalkedFile& source, const std::string& target, const TWriteProgress& progress)>;

struct TSaveTarget {
  std::int64_t Total = 0;    // the bytes to write, for the progress
  std::int64_t Missing = 0;  // bytes the file lacks, told once the rest is saved
  QString Name;
  QString What;    // "the data", "the repaired copy"
  QString Saving;  // what the progress says
};

// A save of any bytes, as Save data as… makes it: on a worker through a file
// of its own, progress and Cancel when it takes long, nothing left behind.
void StartSave(QWidget& owner, TChunkTreeModel& model, const TWriteBytes& write, const TSaveTarget& target);

// The save dialog; a name that stands for the open file is refused with a box.
std::optional<QString> AskSaveTarget(QWidget* owner, const QString& suggested, const TFileOrigin& origin);

}  // namespace ostrovane
