// Save repaired copy…: on the root of a recording whose program never wrote
// its sizes, the changes a copy would make are shown (and can be copied),
// then the copy is written as Save data as… writes; the open file is never
// written.
#pragma once

class QWidget;

namespace ostrovane {

class TChunkTreeModel;

// Whether the root's menu offers the item: the checks said the sizes were
// never written, or the walk found the form's size at odds with the file.
bool RepairOffered(const TChunkTreeModel& model);

void SaveRepairedCopy(QWidget* owner, TChunkTreeModel& model);

}  // namespace ostrovane
