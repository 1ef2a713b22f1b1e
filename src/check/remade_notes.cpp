#include "check/remade_notes.h"

#include <new>

#include "check/check_file.h"
#include "chunks/open_file.h"
#include "chunks/walked_file.h"
#include "platform/io_error.h"

namespace ostrovane {

namespace {

// The Open command's walk again, its nodes numbered and dropped, its notes
// kept only for the nodes asked for.
class TReplay : public TRecordedOpen<TStreamTarget>, public TNodeListener {
 public:
  TReplay(NodeId first, NodeId last, bool file, std::size_t most) { Stream.Notes().KeepOnly(first, last, file, most); }

  TStreamedTree& StartWalk(const TFileOrigin& origin) override {
    Origin = origin;
    return Stream;
  }
  void Nodes(std::span<const TListedNode>) override {}

  TStreamedTree Stream{*this};
};

// Checks that may take back the walk's notes (a recording whose sizes were
// never written) must run again whatever they counted.
bool ChecksTakeBack(const TChunkTree& tree) {
  const auto type = tree.Type(0);
  return std::string(type.begin(), type.end()) == "WAVE";
}

}  // namespace

TNoteRemaker::TNoteRemaker(const TChunkTree& tree, const TFileOrigin& origin, NodeId first, NodeId last, bool file,
                           std::size_t most)
    : Origin(origin), FFirst(first), FLast(last), File(file), Most(most) {
  if (tree.Empty()) return;
  const bool dropped =
      tree.Notes().ChecksDropped(first, last) || (file && tree.Notes().ChecksDropped(kNoNode, kNoNode));
  if (dropped || ChecksTakeBack(tree)) {
    Checks = std::make_unique<TFileChecks>();
    TakeCheckedNodes(tree, *Checks);
    return;
  }
  // The checks kept every note of theirs on these nodes: the walk alone
  // need run again, and an AVI's index is not read again.
  for (const TNote& note : tree.Notes().List())
    if (note.Kind > TNoteKind::MissingPadByte &&
        (note.Node == kNoNode ? file : note.Node >= first && note.Node <= last))
      KeptChecks.push_back(note);
}

TNoteRemaker::~TNoteRemaker() = default;

TRemadeNotes TNoteRemaker::Run(const std::atomic<bool>* cancelled) {
  TRemadeNotes remade;
  try {
    TWalkedFile(Origin).CheckUnchanged();
  } catch (const EFileChanged& change) {
    remade.Error = change.Message;
    return remade;
  }
  TReplay replay(FFirst, FLast, File, Most);
  try {
    StreamRiffFile(Origin.FileName, replay);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The first walk failed there too; its stop is the root's own fact.
  }
  if (replay.Refusal != TOpenRefusal::None || replay.Origin.Identity != Origin.Identity) {
    remade.Error = FileChangeMessage(Origin.Identity, replay.Origin.Identity);
    return remade;
  }
  TWalkNotes& notes = replay.Stream.Notes();
  if (Checks) {
    TWalkedFile walked(Origin);
    if (const std::optional<std::string> change = Checks->Finish(walked, notes, cancelled)) remade.Error = *change;
  } else {
    for (const TNote& note : KeptChecks) notes.Add(note.Node, note.Offset, note.Kind, note.Hint, note.Text);
    notes.SortByOffset();
  }
  remade.Notes = notes.List();
  return remade;
}

}  // namespace ostrovane
