// The chunks checked against each other: a sound file of each form gets no
// note, and the same file with one inconsistency gets exactly the note that
// says it, on the chunk it concerns, whether the checks are fed from the
// tree or from the streamed walk.
#include <span>

#include <gtest/gtest.h>

#include "check/check_file.h"
#include "chunks/open_file.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

std::string Le(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}
std::string U16(std::uint64_t value) { return Le(value, 2); }
std::string U24(std::uint64_t value) { return Le(value, 3); }
std::string U32(std::uint64_t value) { return Le(value, 4); }

// One line per note: where, the kind, fact or hint, the sentence.
std::string Line(const TNote& note, const std::string& where) {
  return where + " @" + std::to_string(note.Offset) + " " + NoteKindName(note.Kind) + (note.Hint ? " hint: " : ": ") +
         note.Text;
}

std::vector<std::string> FromTree(const std::string& path) {
  TOpenIntoTree target;
  OpenRiffFile(path, target);
  TWalkedFile walked(target.Origin);
  CheckTree(target.Tree, walked);
  std::vector<std::string> lines;
  for (const TNote& note : target.Tree.Notes().List())
    lines.push_back(Line(note, note.Node == kNoNode ? "file" : target.Tree.Name(note.Node)));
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

std::vector<std::string> FromStream(const std::string& path) {
  TStreamedChecks target;
  StreamRiffFile(path, target);
  TWalkNotes notes = target.Stream.Notes();
  TWalkedFile walked(target.Origin);
  target.Checks.Finish(walked, notes);
  std::vector<std::string> lines;
  for (const TNote& note : notes.List()) lines.push_back(Line(note, note.Node == kNoNode ? "file" : target.Names[note.Node]));
  return lines;
}

struct TCheckCase {
  std::string Name;
  std::string Bytes;
  std::vector<std::string> Notes;
};
void PrintTo(const TCheckCase& row, std::ostream* out) { *out << row.Name; }

class Checks : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(Checks, GiveExactlyTheNoteOfTheFinding) {
  const TTempFile file(GetParam().Bytes);
  EXPECT_EQ(FromTree(file.Path()), GetParam().Notes);
  EXPECT_EQ(FromStream(file.Path()), GetParam().Notes);
}

// --- AVI: a video stream of two frames and an audio stream of 8 samples.

struct TAvi {
  std::uint32_t TotalFrames = 2;
  std::uint32_t Streams = 2;
  std::uint32_t VideoLength = 2;
  std::uint32_t AudioLength = 8;
  std::uint32_t VideoBuffer = 6;
  bool SecondStreamList = true;
  bool AbsoluteOffsets = false;
  std::uint32_t LastOffset = 44;  // from the movi list's type
  std::string ExtraChunk;  // after the others in movi, at 56 from its type
  std::string ExtraEntry;
  std::optional<std::uint32_t> OpenDmlFrames;
};

std::string StreamHeader(const std::string& type, std::uint32_t length, std::uint32_t buffer,
                         std::uint32_t sampleSize) {
  return type + "\0\0\0\0"s + U32(0) + U16(0) + U16(0) + U32(0) + U32(1) + U32(5) + U32(0) + U32(length) +
         U32(buffer) + U32(0) + U32(sampleSize) + std::string(8, '\0');
}

std::string Entry(const std::string& id, std::uint32_t offset, std::uint32_t size) {
  return id + U32(0x10) + U32(offset) + U32(size);
}

std::string Avi(const TAvi& avi) {
  const std::string avih = U32(200000) + U32(0) + U32(0) + U32(0x10) + U32(avi.TotalFrames) + U32(0) +
                           U32(avi.Streams) + U32(0) + U32(16) + U32(16) + std::string(16, '\0');
  std::string hdrl = Chunk("avih", avih) + List("strl", Chunk("strh", StreamHeader("vids", avi.VideoLength,
                                                                                    avi.VideoBuffer, 0)));
  if (avi.SecondStreamList) hdrl += List("strl", Chunk("strh", StreamHeader("auds", avi.AudioLength, 4, 1)));
  if (avi.OpenDmlFrames) hdrl += List("odml", Chunk("dmlh", U32(*avi.OpenDmlFrames)));
  const std::string head = List("hdrl", hdrl);
  const std::string movi = List("movi", Chunk("00dc", "frame1") + Chunk("01wb", "abcd") + Chunk("00dc", "frame2") +
                                            Chunk("01wb", "efgh") + avi.ExtraChunk);
  // From the movi list's type, or from the file's start: 12 bytes of form
  // header, the header list, and the movi list's own header.
  const std::uint32_t base = avi.AbsoluteOffsets ? 12 + static_cast<std::uint32_t>(head.size()) + 8 : 0;
  const std::string idx1 = Entry("00dc", base + 4, 6) + Entry("01wb", base + 18, 4) + Entry("00dc", base + 30, 6) +
                           Entry("01wb", base + avi.LastOffset, 4) + avi.ExtraEntry;
  return Form("AVI ", head + movi + Chunk("idx1", idx1));
}

TAvi With(auto change) {
  TAvi avi;
  change(avi);
  return avi;
}

INSTANTIATE_TEST_SUITE_P(
    Avi, Checks,
    ::testing::Values(
        TCheckCase{"a sound AVI", Avi({}), {}},
        TCheckCase{"index offsets from the file's start", Avi(With([](TAvi& a) { a.AbsoluteOffsets = true; })), {}},
        TCheckCase{"an OpenDML header that agrees", Avi(With([](TAvi& a) { a.OpenDmlFrames = 2; })), {}},
        TCheckCase{"avih counts a stream too many",
                   Avi(With([](TAvi& a) { a.Streams = 3; })),
                   {"avih @56 avi-stream-count: avih says 3 streams but the header list (hdrl) holds 2 stream lists "
                    "(strl)"}},
        TCheckCase{"avih counts a frame too many",
                   Avi(With([](TAvi& a) { a.TotalFrames = 3; })),
                   {"avih @48 avi-total-frames: avih says 3 frames but the header of stream 0 (video) gives its "
                    "length as 2"}},
        TCheckCase{"dmlh counts a frame too many",
                   Avi(With([](TAvi& a) { a.OpenDmlFrames = 3; })),
                   {"dmlh @260 avi-total-frames: dmlh says 3 frames in all but the header of stream 0 (video) "
                    "gives its length as 2"}},
        TCheckCase{"a stream longer than its index entries",
                   Avi(With([](TAvi& a) { a.AudioLength = 9; })),
                   {"strh @216 avi-stream-length: the header of stream 1 (audio) gives its length as 9 samples but "
                    "its 2 index entries (idx1) hold 8 bytes, 8 samples of 1 byte"}},
        TCheckCase{"an index entry pointing nowhere",
                   Avi(With([](TAvi& a) { a.LastOffset = 200; })),
                   {"idx1 @368 avi-index-target: 1 of 4 entries point where no chunk with their identifier and size "
                    "starts, counted from the movi list or from the file's start; the first, entry 4, names "
                    "\"01wb\" of 4 bytes at 200"}},
        TCheckCase{"an index entry of a stream the file lacks",
                   Avi(With([](TAvi& a) {
                     a.ExtraChunk = Chunk("02wb", "ijkl");
                     a.ExtraEntry = Entry("02wb", 56, 4);
                   })),
                   {"idx1 @388 avi-index-stream: 1 entry names a stream the file does not have (it has 2 streams); "
                    "the first, entry 5, names \"02wb\""}},
        TCheckCase{"a suggested buffer below the largest chunk",
                   Avi(With([](TAvi& a) { a.VideoBuffer = 5; })),
                   {"strh @144 avi-suggested-buffer hint: the header of stream 0 (video) suggests a buffer of 5 "
                    "bytes but its largest chunk in movi holds 6; a player that trusts it reads that chunk in "
                    "pieces or not at all"}}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace ostrovane::testing
