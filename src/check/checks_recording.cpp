#include "check/checks_recording.h"

#include <algorithm>
#include <array>

#include "check/form_checks.h"
#include "chunks/data_size64.h"
#include "repair/repair_plan.h"

namespace ostrovane {

namespace {

// What the walk and the checks say of sizes that the note explains: a form
// or data size that is a placeholder or runs past the file, bytes after the
// form, and whatever was measured against data's size.
constexpr std::array kExplained = {TNoteKind::PastList,         TNoteKind::PastForm,       TNoteKind::PastFile,
                                   TNoteKind::FormShort,        TNoteKind::TrailingData,   TNoteKind::UnknownLength,
                                   TNoteKind::NegativeSize,     TNoteKind::ZeroSizeForm,   TNoteKind::WaveMissingChunk,
                                   TNoteKind::WavePartialFrame, TNoteKind::WaveFactFrames, TNoteKind::WaveCuePastEnd,
                                   TNoteKind::WaveLoopPastEnd};

bool Explained(TNoteKind kind) { return std::find(kExplained.begin(), kExplained.end(), kind) != kExplained.end(); }

// ds64's form and data sizes against the chunks, in a 64-bit form, whose
// ds64 the repair reads as its first chunk.
bool Ds64SizeNote(const TNote& note) {
  constexpr std::int64_t ds64Data = 20;
  return note.Kind == TNoteKind::DeferredSize &&
         (note.Offset == ds64Data + kDs64RiffSizeField || note.Offset == ds64Data + kDs64DataSizeField);
}

}  // namespace

// Only a form whose walk met something wrong with its structure is looked
// into: a form without such notes has sizes that fit the file, and a sound
// file costs nothing and is read no further. A 64-bit form's sizes are
// ds64's, which the walk takes as they are: every such form is looked into,
// at the cost of reading its chunk headers up to data and after it.
bool TRecordingWatch::SizesInDoubt(const TWalkNotes& notes) const { return notes.StructureNoted() || WideForm; }

void TRecordingWatch::Take(const TListedNode& node) {
  // The first form's chunks only: a recording is one WAVE form.
  if (node.Kind == TNodeKind::Root) {
    LaterForm = Root != kNoNode;
    if (LaterForm) return;
    Wave = TypeIs(node, "WAVE");
    WideForm = node.Wide;
    Root = node.Id;
    return;
  }
  if (!Wave || LaterForm || node.Depth != 1) return;
  if (Data == kNoNode) {
    if (IsChunk(node, "data")) Data = node.Id;
    return;
  }
  if (AfterData.size() < kAfterDataKept) AfterData.push_back({node.Id, node.Pos - 8});
}

void TRecordingWatch::Finish(TWalkedFile& file, TWalkNotes& notes) {
  if (!Wave || !SizesInDoubt(notes)) return;
  const TRepairPlan plan = PlanRepair(file.File(), file.Size());
  if (!plan.Applies() || !plan.Sound) return;
  const TUnwrittenSound& sound = *plan.Sound;
  const std::int64_t soundStart = sound.DataHeader + 8;
  const std::int64_t trailerStart = soundStart + sound.Bytes;
  // A chunk after data whose header stands where the chunks after the sound
  // begin, or later, is one of them; any other is sound read as a chunk.
  // AfterData comes in node order.
  auto readFromSound = [&](NodeId node) {
    const auto start = std::lower_bound(AfterData.begin(), AfterData.end(), node,
                                        [](const TStart& s, NodeId wanted) { return s.Node < wanted; });
    return start == AfterData.end() || start->Node != node || start->Header < trailerStart;
  };
  notes.RemoveIf([&](const TNote& note) {
    if (Ds64SizeNote(note)) return true;
    // Why nothing was walked is the form's own fact, which the note leaves as it is.
    if (note.Node == kNoNode || note.Node == Root)
      return note.Kind != TNoteKind::NegativeSize && note.Kind != TNoteKind::ZeroSizeForm && Explained(note.Kind);
    if (note.Node == Data) return Explained(note.Kind);
    if (note.Offset >= soundStart && readFromSound(note.Node)) return true;
    return Explained(note.Kind);
  });
  // Of the notes not kept only their nodes are known: those of chunks read
  // from the sound go whole, as their kept notes do.
  notes.ForgetDroppedIf(
      [&](NodeId node) { return node != kNoNode && Data != kNoNode && node > Data && readFromSound(node); });
  const NodeId noted = Data != kNoNode ? Data : Root;
  notes.Add(noted, sound.DataHeader + 4, TNoteKind::WaveUnwrittenSizes, false, UnwrittenSoundNote(plan));
}

}  // namespace ostrovane
