// The chunks of any walked file checked against each other: the checks
// end, add few notes, each on a node of the tree at an offset in the file
// and one line of displayable text, and say the same whether fed from the
// tree or from the streamed walk, which keeps no tree.
#include <cstring>
#include <span>

#include "check/check_file.h"
#include "check/form_checks.h"
#include "fuzz_support.h"
#include "platform/utf8.h"

namespace {

using namespace ostrovane;
using fuzz::Require;

// Every kind of finding, each kept a few times at most.
constexpr std::size_t kMostFindings = (static_cast<std::size_t>(TNoteKind::CursorDuplicateChunk) -
                                       static_cast<std::size_t>(TNoteKind::WaveMissingChunk) + 1) *
                                      TFindings::kPerKind;

class TStreamedChecks : public TRecordedOpen<TStreamTarget>, public TNodeListener {
 public:
  TStreamedTree& StartWalk(const TFileOrigin& origin) override {
    Origin = origin;
    return Stream;
  }
  void Nodes(std::span<const TListedNode> nodes) override { Checks.Take(nodes); }

  TStreamedTree Stream{*this};
  TFileChecks Checks;
};

void CheckFindings(const TChunkTree& tree, std::size_t walkNotes, std::size_t size) {
  const TWalkNotes& notes = tree.Notes();
  // A recording's one note may take the place of many of the walk's.
  Require(notes.Count() <= walkNotes + kMostFindings + 1, "the checks add a bounded number of notes");
  Require(notes.List().size() <= TWalkNotes::kKept, "at most the first few thousand notes are kept");
  std::int64_t previous = 0;
  for (const TNote& note : notes.List()) {
    Require(note.Node == kNoNode || note.Node < tree.Count(), "a finding belongs to a node of the tree");
    Require(note.Offset >= 0 && note.Offset <= static_cast<std::int64_t>(size), "a finding's offset lies in the file");
    Require(!note.Text.empty() && note.Text.size() <= 1024 && IsDisplaySafe(note.Text),
            "a finding is one short line of displayable text");
    Require(note.Offset >= previous, "notes stay in the order of their offsets");
    previous = note.Offset;
  }
}

void CompareStreamed(const fuzz::TInputFile& file, const TChunkTree& tree) {
  TStreamedChecks streamed;
  try {
    StreamRiffFile(file.Name(), streamed);
  } catch (const EInOutError&) {
  }
  TWalkNotes notes = streamed.Stream.Notes();
  TWalkedFile walked(streamed.Origin);
  Require(!streamed.Checks.Finish(walked, notes), "the streamed walk's checks finish too");
  fuzz::RequireSameNotes(notes, tree.Notes(), "the streamed walk's checks find what the tree's do");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12 || !fuzz::IsForm(data)) return 0;
  static fuzz::TInputFile file;
  file.Write(data, size);
  TOpenIntoTree record;
  fuzz::OpenAndCheck(file, data, size, record);
  const std::size_t walkNotes = record.Tree.Notes().Count();
  TWalkedFile walked(record.Origin);
  // Nothing changes the input while it is checked: checks that could not
  // finish would be an error, and must never come of the file's bytes alone.
  Require(!CheckTree(record.Tree, walked), "the checks of a file that does not change finish");
  CheckFindings(record.Tree, walkNotes, size);
  CompareStreamed(file, record.Tree);
  return 0;
}
