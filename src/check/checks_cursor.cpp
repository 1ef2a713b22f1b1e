// Animated cursors: the header's frame and step counts against the icons
// of the frame list and the entries of the sequence and the rates.
#include <algorithm>

#include "check/form_checks.h"

namespace ostrovane {

namespace {

constexpr std::size_t kFrames = 4;
constexpr std::size_t kSteps = 8;
constexpr std::int64_t kEntry = 4;

class TCursorChecks : public TFormChecks {
 public:
  bool Node(const TListedNode& node, const TLineage& lineage) override {
    if (node.Depth == 1) {
      if (IsChunk(node, "anih")) Header.SeeFirst(node);
      if (IsChunk(node, "seq ")) Sequence.SeeFirst(node);
      if (IsChunk(node, "rate")) Rates.SeeFirst(node);
      if (FrameList == kNoNode && IsList(node, "fram")) FrameList = node.Id;
      return node.Id == FrameList;
    }
    if (lineage.Parent(node).Id == FrameList) ++Icons;
    return false;
  }

  void Finish(TCheckReader& reader, TFindings& findings) override {
    if (!Header.Seen()) return;
    const TCheckBytes header = reader.Read(Header.Pos, std::min<std::int64_t>(Header.DataSize(), 12));
    const auto frames = header.U32(kFrames);
    const auto steps = header.U32(kSteps);
    if (!frames || !steps) return;
    // Frames and steps are counted only where the walk met every chunk.
    if (!findings.WalkEnded()) return;
    if (FrameList != kNoNode && *frames != Icons)
      findings.Fact(Header.Node, Header.Pos + kFrames, TNoteKind::CursorFrameCount,
                    "anih says " + Count(*frames, "frame", "frames") + " but the frame list (fram) holds " +
                        Count(Icons, "icon", "icons"));
    CheckSteps(*steps, *frames, findings);
    if (Sequence.Seen()) CheckSequence(*frames, reader, findings);
  }

 private:
  void StepNote(std::uint32_t steps, std::string text, TFindings& findings) {
    findings.Fact(Header.Node, Header.Pos + kSteps, TNoteKind::CursorStepCount,
                  "anih says " + Count(steps, "step", "steps") + " but " + std::move(text));
  }

  void CheckSteps(std::uint32_t steps, std::uint32_t frames, TFindings& findings) {
    const std::int64_t sequenced = Sequence.DataSize() / kEntry;
    const std::int64_t rated = Rates.DataSize() / kEntry;
    if (Sequence.Seen() && sequenced != steps)
      StepNote(steps, "its sequence (seq) holds " + Count(sequenced, "entry", "entries"), findings);
    if (Rates.Seen() && rated != steps)
      StepNote(steps, "its rates (rate) hold " + Count(rated, "entry", "entries"), findings);
    // Without a sequence each frame is shown once, in order.
    if (!Sequence.Seen() && steps != frames)
      StepNote(steps, "without a sequence (seq) each of its " + Count(frames, "frame", "frames") + " is one step",
               findings);
  }

  void CheckSequence(std::uint32_t frames, TCheckReader& reader, TFindings& findings) {
    const TCheckBytes sequence = reader.Read(Sequence.Pos, Sequence.DataSize());
    const std::size_t entries = sequence.Size() / kEntry;
    TFirstFault missing;
    for (std::size_t step = 0; step < entries; ++step) {
      const std::uint32_t frame = *sequence.U32(step * kEntry);
      if (frame >= frames)
        missing.Add(Sequence.Pos + static_cast<std::int64_t>(step * kEntry), [&] {
          return "step " + std::to_string(step) + " shows frame " + std::to_string(frame) +
                 ", but frames count from 0 and anih says there " +
                 (frames == 1 ? "is 1 frame" : "are " + std::to_string(frames) + " frames");
        });
    }
    if (missing.Count > 0)
      findings.Fact(Sequence.Node, missing.Offset, TNoteKind::CursorSequenceFrame,
                    missing.Said("steps", "show a frame that is not there"));
  }

  TSeenChunk Header;
  TSeenChunk Sequence;
  TSeenChunk Rates;
  NodeId FrameList = kNoNode;
  std::uint64_t Icons = 0;
};

}  // namespace

std::unique_ptr<TFormChecks> CursorChecks(const TListedNode&) { return std::make_unique<TCursorChecks>(); }

}  // namespace ostrovane
