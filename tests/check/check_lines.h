// The checks' notes of a file as lines of text, from the tree and from the
// streamed walk that keeps none: what every table of the checks compares.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "check/check_file.h"
#include "chunks/open_file.h"

namespace ostrovane::testing {

// "NODE @OFFSET KIND: TEXT", with " hint: " for a hint and "file" for the file.
inline std::string CheckLine(const TNote& note, const std::string& where) {
  return where + " @" + std::to_string(note.Offset) + " " + NoteKindName(note.Kind) + (note.Hint ? " hint: " : ": ") +
         note.Text;
}

inline std::vector<std::string> TreeCheckLines(const std::string& path) {
  TOpenIntoTree target;
  OpenRiffFile(path, target);
  TWalkedFile walked(target.Origin);
  CheckTree(target.Tree, walked);
  std::vector<std::string> lines;
  for (const TNote& note : target.Tree.Notes().List())
    lines.push_back(CheckLine(note, note.Node == kNoNode ? "file" : target.Tree.Name(note.Node)));
  return lines;
}

// The streamed walk hands its nodes out in batches and keeps none: the
// checks see them go by, as the JSON listing feeds them.
class TStreamedChecks : public TRecordedOpen<TStreamTarget>, public TNodeListener {
 public:
  TStreamedTree& StartWalk(const TFileOrigin& origin) override {
    Origin = origin;
    return Stream;
  }
  void Nodes(std::span<const TListedNode> nodes) override {
    Checks.Take(nodes);
    for (const TListedNode& node : nodes) Names.push_back(NodeName(node.Kind, node.Type));
  }

  TStreamedTree Stream{*this};
  TFileChecks Checks;
  std::vector<std::string> Names;
};

inline std::vector<std::string> StreamedCheckLines(const std::string& path) {
  TStreamedChecks target;
  StreamRiffFile(path, target);
  TWalkNotes notes = target.Stream.Notes();
  TWalkedFile walked(target.Origin);
  target.Checks.Finish(walked, notes);
  std::vector<std::string> lines;
  for (const TNote& note : notes.List())
    lines.push_back(CheckLine(note, note.Node == kNoNode ? "file" : target.Names[note.Node]));
  return lines;
}

}  // namespace ostrovane::testing
