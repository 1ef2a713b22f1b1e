// Animated cursors: the header's size, frame and step counts and flags
// against the icons of the frame list and the entries of the sequence and
// the rates, and each icon's own header.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "check/form_checks.h"
#include "decode/cursor_header.h"
#include "decode/display_text.h"

namespace ostrovane {

namespace {

// Byte places of anih's fields, counted from the start of the chunk's data, so that a note can
// point at the very field it speaks of. The parser does not use them; ParseAniHeader finds the
// fields by itself.
constexpr std::int64_t kFramesAt = 4;
constexpr std::int64_t kStepsAt = 8;
constexpr std::int64_t kFlagsAt = 32;
// The icons whose headers are read: as many as the index entries of an AVI.
constexpr std::size_t kIconsChecked = 4096;

// Gathers in Node where the cursor's chunks lie and judges them in Finish, once the walk is over,
// because the header may come before or after the chunks it has to agree with. The state only
// grows and is never reset, so one object serves one form.
class TCursorChecks : public TFormChecks {
 public:
  explicit TCursorChecks(const TListedNode& root)
      : Root(root.Id), RootPos(root.Pos - 4), Walked(FormWalked(root)), FormEnd(root.Pos + root.Size) {}

  // Takes only the form's direct children and the icons of the first frame list. The result is
  // true for that list alone, the one node whose children matter here.
  bool Node(const TListedNode& node, const TLineage& lineage) override {
    if (node.Depth == 1) {
      const std::pair<TSeenChunk*, std::string_view> once[] = {
          {&Header, "anih"}, {&Sequence, "seq "}, {&Rates, "rate"}};
      for (const auto& [chunk, id] : once)
        if (IsChunk(node, id)) SeeOnce(*chunk, node, id);
      if (IsList(node, "fram")) {
        // Only the first frame list is kept. A second one is noted and its icons never reach
        // Icons, which would otherwise count the frames of both lists.
        if (FrameList != kNoNode) return SeeDuplicate(node, "frame list (fram)");
        FrameList = node.Id;
      }
      return node.Id == FrameList;
    }
    // The frames are the list's icon chunks, as the list's decoder counts them.
    if (lineage.Parent(node).Id != FrameList || !IsChunk(node, "icon")) return false;
    // The icon's number is the count before it is raised, so the first icon is frame 0. Past
    // kIconsChecked the chunks are no longer kept but Icons still counts them, which keeps the
    // comparison with anih's frame count exact.
    if (IconChunks.size() < kIconsChecked) IconChunks.push_back({{node.Id, node.Pos, node.FullSize}, Icons});
    ++Icons;
    return false;
  }

  // Runs from what needs least to what needs most: duplicates, missing chunks, the header by
  // itself, the icons, and last the counts that hold only after a whole walk. Each early return
  // leaves out the checks that need what was not found.
  void Finish(TCheckReader& reader, TFindings& findings) override {
    for (const TNote& note : Duplicates) findings.Fact(note.Node, note.Offset, note.Kind, note.Text);
    // Only a form walked to its end lacks what the walk did not meet.
    if (findings.WalkedWhole() && Walked && FormEnd <= reader.FileSize() && (!Header.Seen() || FrameList == kNoNode))
      findings.Fact(Root, RootPos, TNoteKind::CursorRequiredChunk,
                    !Header.Seen() ? "the cursor holds no header (anih), which says how to show its frames"
                                   : "the cursor holds no frame list (fram): it has nothing to show");
    // Everything below compares something with anih, so without it there is nothing more to say.
    if (!Header.Seen()) return;
    const auto header = ParseAniHeader(
        reader.Read(Header.Pos, std::min<std::int64_t>(Header.DataSize(), kAniHeaderBytes)).Span(), reader.MSBFirst());
    // A false result means the header could not be parsed. This has to stay ahead of the lines
    // below, which use header without testing it again.
    if (!CheckHeaderSize(header, findings)) return;
    if ((header->Flags & ~(kAniIconFlag | kAniSequenceFlag)) != 0)
      findings.Hint(Header.Node, Header.Pos + kFlagsAt, TNoteKind::CursorReservedBits,
                    "anih's flags set " + Hex(header->Flags & ~(kAniIconFlag | kAniSequenceFlag), 8) +
                        ", which no flag names: only the icon and sequence flags are defined");
    // Stands before the test for a whole walk because each icon is judged by its own bytes,
    // whatever the walk left out.
    if (header->IconFrames()) CheckIcons(reader, findings);
    // Frames and steps are counted only where the walk met every chunk.
    if (!findings.WalkedWhole()) return;
    // A missing frame list has its own note above; comparing here as well would report the same
    // lack a second time, as a count of 0 icons.
    if (FrameList != kNoNode && header->Frames != Icons)
      findings.Fact(Header.Node, Header.Pos + kFramesAt, TNoteKind::CursorFrameCount,
                    "anih says " + Count(header->Frames, "frame", "frames") + " but the frame list (fram) holds " +
                        Count(Icons, "icon", "icons"));
    CheckFlags(*header, findings);
    CheckSteps(header->Steps, header->Frames, findings);
    if (Sequence.Seen()) CheckSequence(header->Frames, reader, findings);
  }

 private:
  struct TIconChunk {
    TSeenChunk Chunk;
    std::uint64_t Frame = 0;  // its place in the frame list, from 0
  };

  // Whether the header is whole, for the checks that read it.
  bool CheckHeaderSize(const std::optional<TAniHeader>& header, TFindings& findings) {
    if (!header) {
      findings.Fact(Header.Node, Header.Pos, TNoteKind::CursorHeaderSize,
                    "anih holds " + Count(static_cast<std::uint64_t>(Header.DataSize()), "byte", "bytes") +
                        ", fewer than the 36 of its header");
      return false;
    }
    // A wrong size field is noted but does not stop the checks: the other fields were parsed all
    // the same, so the result is still true.
    if (header->HeaderSize != kAniHeaderBytes)
      findings.Fact(
          Header.Node, Header.Pos, TNoteKind::CursorHeaderSize,
          "anih gives its header size as " + Count(header->HeaderSize, "byte", "bytes") + ", where the header is 36");
    return true;
  }

  void CheckFlags(const TAniHeader& header, TFindings& findings) {
    // The flag and the chunk must be both there or both absent; either one alone is a fact.
    if (header.Sequenced() == Sequence.Seen()) return;
    findings.Fact(Header.Node, Header.Pos + kFlagsAt, TNoteKind::CursorFlags,
                  header.Sequenced() ? "anih's flags say the steps follow a sequence but the file holds no seq chunk"
                                     : "the file holds a seq chunk but anih's flags do not say the steps follow one");
  }

  void StepNote(std::uint32_t steps, std::string text, TFindings& findings) {
    findings.Fact(Header.Node, Header.Pos + kStepsAt, TNoteKind::CursorStepCount,
                  "anih says " + Count(steps, "step", "steps") + " but " + std::move(text));
  }

  // One header can get two of these notes. With 6 steps, 4 frames, no sequence and 5 rates, the
  // rates are noted for 5 against 6, then the steps for 6 against 4.
  void CheckSteps(std::uint32_t steps, std::uint32_t frames, TFindings& findings) {
    // Entries are counted from the chunk's size alone, without reading it. The two counts mean
    // something only when the chunk was seen, so each use tests Seen first.
    const std::size_t sequenced = AniEntries(static_cast<std::size_t>(Sequence.DataSize()));
    const std::size_t rated = AniEntries(static_cast<std::size_t>(Rates.DataSize()));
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
    TFirstFault missing;
    // The loop runs over the bytes that were read rather than the size the chunk gives, so a
    // sequence cut off by the file's end is checked as far as it goes.
    for (std::size_t step = 0; step < AniEntries(sequence.Size()); ++step) {
      const std::uint32_t frame = AniEntry(sequence.Span(), step, reader.MSBFirst());
      // Measured against anih's frame count, not the icons found. With 3 frames the entries 0, 1
      // and 2 hold and 3 is the first that does not.
      if (frame >= frames)
        missing.Add(Sequence.Pos + static_cast<std::int64_t>(step * kAniEntryBytes), [&] {
          return "step " + std::to_string(step) + " shows frame " + std::to_string(frame) +
                 ", but frames count from 0 and anih says there " +
                 (frames == 1 ? "is 1 frame" : "are " + std::to_string(frames) + " frames");
        });
    }
    if (missing.Count > 0)
      findings.Fact(Sequence.Node, missing.Offset, TNoteKind::CursorSequenceFrame,
                    missing.Said("steps", "show a frame that is not there"));
  }

  // With the icon flag every frame is an icon or cursor file of its own.
  void CheckIcons(TCheckReader& reader, TFindings& findings) {
    for (const TIconChunk& icon : IconChunks) {
      const TCheckBytes bytes =
          reader.Read(icon.Chunk.Pos, std::min<std::int64_t>(icon.Chunk.DataSize(), kIconDirectoryBytes));
      // An icon too short for its directory is the decoder's to say: where its bytes stop.
      const auto directory = ParseIconDirectory(bytes.Span());
      if (!directory) continue;
      const std::string frame = "frame " + std::to_string(icon.Frame);
      // The tests go from outer to inner: the type first, then the image count, and only a
      // directory that passes both has its images looked at. An icon therefore gets at most one
      // note.
      if (!directory->IsIconOrCursor())
        findings.Fact(icon.Chunk.Node, icon.Chunk.Pos, TNoteKind::CursorIconHeader,
                      frame + " does not start as an icon or cursor (reserved " + std::to_string(directory->Reserved) +
                          ", type " + std::to_string(directory->Type) +
                          "), though anih's flags say its frames are icons");
      else if (directory->Images == 0)
        findings.Fact(icon.Chunk.Node, icon.Chunk.Pos + 4, TNoteKind::CursorIconHeader,
                      frame + "'s icon header holds no image");
      else
        CheckImages(icon, frame, directory->Images, reader, findings);
    }
  }

  // Each image an icon's directory lists lies within its icon chunk.
  void CheckImages(const TIconChunk& icon, const std::string& frame, std::uint16_t images, TCheckReader& reader,
                   TFindings& findings) {
    // Reads the directory and its list of entries but none of the image data. In the icon format
    // these take 6 bytes and 16 an image, so 3 images need 54 bytes, or fewer if the chunk ends
    // first.
    const TCheckBytes bytes = reader.Read(
        icon.Chunk.Pos,
        std::min<std::int64_t>(icon.Chunk.DataSize(), kIconDirectoryBytes + std::int64_t{images} * kIconEntryBytes));
    for (std::size_t image = 0; image < images; ++image) {
      const auto entry = ParseIconEntry(bytes.Span(), image);
      // An entry that cannot be parsed ends the list, since those after it lie further on still.
      if (!entry) return;
      // Added in 64 bits because both fields are 32 bits wide: offset 0xFFFFFFF0 with size 0x20
      // would wrap to 0x10 and seem to fit. An image that ends exactly at the chunk's end fits.
      if (std::uint64_t{entry->ImageOffset} + entry->ImageSize <= static_cast<std::uint64_t>(icon.Chunk.DataSize()))
        continue;
      // The note points at the entry's size field, 8 bytes into the entry.
      findings.Fact(icon.Chunk.Node,
                    icon.Chunk.Pos + static_cast<std::int64_t>(kIconDirectoryBytes + image * kIconEntryBytes + 8),
                    TNoteKind::CursorIconHeader,
                    frame + "'s image " + std::to_string(image) + " of " + Count(entry->ImageSize, "byte", "bytes") +
                        " at " + std::to_string(entry->ImageOffset) + " reaches past the " +
                        Count(static_cast<std::uint64_t>(icon.Chunk.DataSize()), "byte", "bytes") +
                        " of its icon chunk");
      // The first image that does not fit speaks for the whole icon.
      return;
    }
  }

  void SeeOnce(TSeenChunk& chunk, const TListedNode& node, std::string_view id) {
    if (chunk.Seen()) {
      // Trailing spaces of the identifier are cut for the message, so "seq " is reported as "seq".
      SeeDuplicate(node, std::string(id.substr(0, id.find_last_not_of(' ') + 1)));
      return;
    }
    chunk.SeeFirst(node);
  }
  // A chunk the cursor holds once, met again: kept as many times as the findings keep.
  bool SeeDuplicate(const TListedNode& node, const std::string& what) {
    if (Duplicates.size() < TFindings::kPerKind)
      Duplicates.push_back({node.Id, node.Pos - 8, TNoteKind::CursorDuplicateChunk, false,
                            "a second " + what + ": a cursor holds one, and readers take the first"});
    // Always false, so that Node can return the call directly for a second frame list.
    return false;
  }

  NodeId Root = kNoNode;
  std::int64_t RootPos = 0;
  // Together with FormEnd this decides whether a missing chunk may be reported: the form must have
  // been walked and must end within the file.
  bool Walked = false;
  std::int64_t FormEnd = 0;
  // Held until Finish, because Node is given no findings to add to.
  std::vector<TNote> Duplicates;
  TSeenChunk Header;
  TSeenChunk Sequence;
  TSeenChunk Rates;
  NodeId FrameList = kNoNode;
  // Counts every icon of the kept list, while IconChunks stops at kIconsChecked.
  std::uint64_t Icons = 0;
  std::vector<TIconChunk> IconChunks;
};

}  // namespace

std::unique_ptr<TFormChecks> CursorChecks(const TListedNode& root) { return std::make_unique<TCursorChecks>(root); }

}  // namespace ostrovane
