// What the walk notes about damaged files: crafted damage of each kind, and
// damaged copies of files that real tools made.
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "recording_target.h"
#include "riff_builder.h"
#include "row_name.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

// One line per note: where, the kind, fact or hint, the sentence.
std::vector<std::string> Described(const TChunkTree& tree) {
  std::vector<std::string> lines;
  for (const TNote& note : tree.Notes().List()) {
    const std::string where = note.Node == kNoNode ? "file" : tree.Name(note.Node);
    lines.push_back(where + " @" + std::to_string(note.Offset) + " " + NoteKindName(note.Kind) +
                    (note.Hint ? " hint: " : ": ") + note.Text);
  }
  return lines;
}

struct TNotesCase {
  std::string Name;
  std::string Bytes;
  std::vector<std::string> Notes;
};
void PrintTo(const TNotesCase& row, std::ostream* out) { *out << row.Name; }

const std::string kFmt = Chunk("fmt ", std::string(16, '\1'));

std::vector<TNotesCase> Cases() {
  const std::string info = List("INFO", Chunk("INAM", "abc"));
  return {
      {"a sound file has none", Form("WAVE", kFmt + info + Chunk("data", "abcd")), {}},
      {"a list counting two trailing bytes",
       Form("WAVE", Header("LIST", 4 + 12 + 2) + "INFO" + Chunk("INAM", "abc") + "\0\0"s + Chunk("data", "abcd")),
       {" @36 no-room-for-header: only 2 bytes of LIST:INFO were left, too few for a chunk header: this header was "
        "read across its end and is no real chunk",
        "LIST:INFO @38 list-end: its chunks end 2 bytes before its declared end"}},
      {"cut inside the data",
       (FormHeader("WAVE", 4 + 24 + 8 + 100) + kFmt + Header("data", 100) + "abcd"),
       {"data @48 past-file: its data reach 96 bytes past the end of the file",
        "file @48 form-short: the form's size says 96 bytes more than the file holds"}},
      {"cut inside the data of a chunk that is not the last",
       (FormHeader("WAVE", 4 + 24 + 8 + 100 + 12) + kFmt + Header("data", 100) + "abcd"),
       {"data @48 past-file: its data reach 96 bytes past the end of the file, and the next chunk header would start "
        "at offset 144, where the walk stops",
        "file @48 form-short: the form's size says 108 bytes more than the file holds"}},
      {"a list that runs past the end of the file",
       (FormHeader("WAVE", 4 + 24 + 12 + 12 + 100) + kFmt + Header("LIST", 4 + 12 + 100) + "INFO" +
        Chunk("INAM", "abc")),
       {"LIST:INFO @60 past-file: its size reaches 100 bytes past the end of the file, which ends where its next "
        "chunk header should start",
        "file @60 form-short: the form's size says 100 bytes more than the file holds"}},
      {"cut inside a header",
       (FormHeader("WAVE", 4 + 24 + 8 + 100) + kFmt + "dat"),
       {"RIFF:WAVE @36 file-ends-in-header: the file ends inside a chunk header: only 3 bytes of its 8 are there",
        "file @39 form-short: the form's size says 105 bytes more than the file holds"}},
      {"cut inside a list type",
       (FormHeader("WAVE", 4 + 24 + 20) + kFmt + Header("LIST", 12) + "IN"),
       {"RIFF:WAVE @44 file-ends-in-header: the file ends inside a list type: only 2 bytes of its 4 are there",
        "file @46 form-short: the form's size says 10 bytes more than the file holds"}},
      {"zeros after the form",
       Form("WAVE", kFmt) + std::string(100, '\0'),
       {"file @36 trailing-data: 100 bytes after the form were not walked; they start with zeros"}},
      // Forms of the same byte order in a row are walked one after another;
      // what follows the last, and a form of the other byte order, are not.
      {"a second form after the first", Form("AVI ", kFmt) + Form("AVIX", Chunk("data", "ab")), {}},
      {"a form of the other byte order after the first",
       Form("AVI ", kFmt) + Form("AVIX", Chunk("data", "ab"), true),
       {"file @36 trailing-data: 22 bytes after the form were not walked; another form starts there, "
        "RIFX:AVIX, which is not walked"}},
      {"unknown data after a second form",
       Form("AVI ", kFmt) + Form("AVIX", Chunk("data", "ab")) + "tail",
       {"file @58 trailing-data: 4 bytes after the form were not walked; they hold unknown data"}},
      {"a second form cut short",
       Form("AVI ", kFmt) + FormHeader("AVIX", 4 + 18) + Chunk("data", "ab"),
       {"RIFF:AVIX @58 form-short: the form's size says 8 bytes more than the file holds"}},
      {"a second form of size 0, then a third",
       Form("AVI ", kFmt) + FormHeader("AVIX", 0) + Form("AVIX", ""),
       {"RIFF:AVIX @40 zero-size-form: the form's size is 0: it should count its form type and chunks, so no chunk "
        "is walked"}},
      // A list that runs past its form's end takes what follows as its
      // chunks: a form there is not walked again, and bytes up to the
      // list's end are walked.
      {"a list that runs past its form into a second form",
       Form("AVI ", kFmt + Header("LIST", 4 + 10 + 22) + "movi" + Header("00dc", 14) + "ab") +
           Form("AVIX", Chunk("data", "ab")),
       {}},
      {"a list that runs past its form into bytes after it",
       Form("WAVE", Header("LIST", 4 + 12 + 8) + "INFO" + Chunk("INAM", "abc")) + Chunk("tail", "data"),
       {"tail @44 past-list: its data reach 4 bytes past the end of LIST:INFO",
        "LIST:INFO @44 list-end: its chunks end 4 bytes after its declared end",
        "file @44 trailing-data: 4 bytes after the form were not walked; they hold unknown data"}},
      {"unknown data after the form",
       Form("WAVE", kFmt) + "tail data",
       {"file @36 trailing-data: 9 bytes after the form were not walked; they hold unknown data"}},
      {"size -1",
       Form("WAVE", Header("data", -1) + "abcd"),
       {"data @16 negative-size: size field 0xFFFFFFFF reads as -1: nothing after it can be placed, so the walk of "
        "RIFF:WAVE ends here",
        "data @16 unknown-length hint: 0xFFFFFFFF is what programs that write to a pipe put where the length was not "
        "yet known"}},
      {"list size 2",
       Form("WAVE", Header("LIST", 2) + "INFO" + Chunk("next", "")),
       {"LIST:INFO @16 list-too-small: the list's size 2 is below 4, too small even for its list type, which is read "
        "again as the next identifier",
        "LIST:INFO @22 list-end: its chunks end 2 bytes after its declared end",
        "FOne @32 past-file: its data reach 29814 bytes past the end of the form and of the file"}},
      {"zero-size form",
       FormHeader("WAVE", 0) + kFmt,
       {"file @4 zero-size-form: the form's size is 0: it should count its form type and chunks, so no chunk is walked",
        "file @8 trailing-data: 28 bytes after the form were not walked; they hold unknown data"}},
      {"a missing pad byte",
       Form("WAVE", Header("odd ", 3) + "abc" + Chunk("data", "abcd")),
       {"odd  @23 missing-pad-byte hint: the pad byte that should follow this chunk's odd-sized data, at offset 23, "
        "seems to be missing: the bytes there, one byte before where the walk looks for the next header, read as "
        "data of 4 bytes, which fits its container",
        "ata\xEF\xBF\xBD @24 unprintable-identifier: its identifier 61 74 61 04 is not printable text",
        "ata\xEF\xBF\xBD @24 unprintable-identifier hint: the walk has probably lost the chunks' alignment here",
        "ata\xEF\xBF\xBD @35 past-file: its data reach 1627389949 bytes past the end of the form and of the file"}},
      // The 64-bit forms: sizes of 0xFFFFFFFF stand for ds64's.
      {"an RF64 file", WideForm("RF64", "WAVE", kFmt + Header("data", -1) + "abcd", 4), {}},
      {"a BW64 file with a list sized by ds64's table",
       WideForm("BW64", "WAVE", kFmt + Header("LIST", -1) + "INFO" + Chunk("INAM", "abc") + Header("data", -1) + "ab",
                2, {{"LIST", 16}}),
       {}},
      {"a chunk that defers to ds64, which has no size for it",
       WideForm("RF64", "WAVE", kFmt + Header("bext", -1) + "abcd" + Header("data", -1) + "ab", 2),
       {"bext @76 negative-size: size field 0xFFFFFFFF defers to ds64, which gives no size for this chunk: nothing "
        "after it can be placed, so the walk of RF64:WAVE ends here"}},
      {"a table entry no chunk takes",
       WideForm("RF64", "WAVE", kFmt + Header("data", -1) + "ab", 2, {{"bext", 700}}),
       {"ds64 @48 ds64-size hint: ds64's table gives the size of a chunk \"bext\" (700 bytes) but no such chunk of "
        "the form has a size field of 0xFFFFFFFF"}},
      {"data's own size against ds64's",
       WideForm("RF64", "WAVE", kFmt + Chunk("data", "ab"), 4),
       {"ds64 @28 ds64-size: ds64 gives data's size as 4 but data's size field, at offset 76, says 2"}},
      {"a data size from ds64 past the end of the file",
       WideForm("RF64", "WAVE", kFmt + Header("data", -1) + "ab", 10),
       {"data @82 past-file: its data reach 8 bytes past the end of the form and of the file"}},
      {"an RF64 form without ds64",
       "RF64"s + Size32(-1) + "WAVE" + kFmt,
       {"file @4 ds64-size: the form's size field 0xFFFFFFFF defers to ds64, but no ds64 chunk at the form's start "
        "gives a size the walk can follow: nothing is walked"}},
      {"a ds64 whose form size was never written",
       "RF64"s + Size32(-1) + "WAVE" + Chunk("ds64", std::string(28, '\0')) + kFmt,
       {"file @4 ds64-size: the form's size field 0xFFFFFFFF defers to ds64, but no ds64 chunk at the form's start "
        "gives a size the walk can follow: nothing is walked",
        "file @20 ds64-size: ds64 gives the form's size as 0, less than the 4 bytes of its form type: a size never "
        "written, so no chunk is walked"}},
      {"a ds64 too short for its sizes",
       "RF64"s + Size32(-1) + "WAVE" + Chunk("ds64", std::string(20, '\0')) + kFmt,
       {"file @4 ds64-size: the form's size field 0xFFFFFFFF defers to ds64, but no ds64 chunk at the form's start "
        "gives a size the walk can follow: nothing is walked",
        "file @16 ds64-size: ds64 holds 20 bytes, too few for the 28 of its three sizes and its table's length: no "
        "size is taken from it"}},
      {"a ds64 table longer than ds64",
       [] {
         std::string file = WideForm("RF64", "WAVE", kFmt + Header("data", -1) + "ab", 2);
         file.replace(44, 4, Size32(3));
         return file;
       }(),
       {"ds64 @44 ds64-size: ds64 says its table holds 3 entries but has room for 0"}},
      {"a chunk past its list",
       Form("WAVE", Header("LIST", 12) + "INFO" + Header("INAM", 10) + "abcdefghij"),
       {"INAM @32 past-list: its data reach 10 bytes past the end of LIST:INFO",
        "LIST:INFO @32 list-end: its chunks end 10 bytes after its declared end",
        "abcd @42 past-file: its data reach 1751606883 bytes past the end of the form and of the file"}},
      {"a form size of -1, as programs writing to a pipe leave it",
       FormHeader("WAVE", -1) + kFmt,
       {"file @4 negative-size: the form's size field 0xFFFFFFFF reads as -1, which leaves -5 bytes after the form "
        "type: nothing is walked",
        "file @4 unknown-length hint: 0xFFFFFFFF is what programs that write to a pipe put where the length was not "
        "yet known"}},
      // 4 less for the form type wraps round to nearly 2 GiB: the walk runs
      // to the end of the file, and the note says why it failed there.
      {"a form size of 0x80000000",
       FormHeader("WAVE", std::int32_t{-0x7FFFFFFF - 1}) + kFmt,
       {"file @4 negative-size: the form's size field 0x80000000 reads as -2147483648, and 4 less for the form type "
        "wraps round to 2147483644: the chunks are walked as if the form held that many bytes, 2147483620 bytes more "
        "than the file holds"}},
      {"a form size of 0x80000003",
       FormHeader("WAVE", std::int32_t{-0x7FFFFFFD}) + kFmt,
       {"file @4 negative-size: the form's size field 0x80000003 reads as -2147483645, and 4 less for the form type "
        "wraps round to 2147483647: the chunks are walked as if the form held that many bytes, 2147483623 bytes more "
        "than the file holds"}},
  };
}

class WalkNotes : public ::testing::TestWithParam<TNotesCase> {};

TEST_P(WalkNotes, SayWhatIsWrongAndWhere) {
  TTempFile file(GetParam().Bytes);
  TRecordingTarget target;
  OpenError(file.Path(), target);
  EXPECT_EQ(Described(target.Tree), GetParam().Notes);
  // However damaged the file, no header is taken twice, by a form or by a list.
  for (NodeId node = 1; node < target.Tree.Count(); ++node)
    EXPECT_LT(target.Tree.Info(node - 1).ChunkPos, target.Tree.Info(node).ChunkPos) << "node " << node;
}

INSTANTIATE_TEST_SUITE_P(Crafted, WalkNotes, ::testing::ValuesIn(Cases()), TByRowName());

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(OSTROVANE_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

void SetLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The kinds of the notes, facts and hints, in order.
std::vector<std::string> Kinds(const TChunkTree& tree) {
  std::vector<std::string> kinds;
  for (const TNote& note : tree.Notes().List())
    kinds.push_back(std::string(NoteKindName(note.Kind)) + (note.Hint ? " hint" : ""));
  return kinds;
}

struct TOpened {
  TRecordingTarget Target;
  std::string Error;
};

std::unique_ptr<TOpened> Open(const std::string& bytes) {
  auto opened = std::make_unique<TOpened>();
  TTempFile file(bytes);
  opened->Error = OpenError(file.Path(), opened->Target);
  return opened;
}

TEST(WalkNotesOnRealFiles, SoundFilesHaveNone) {
  for (const char* name : {"real/ffmpeg-info.wav", "real/ffmpeg-mjpeg.avi", "real/sox-s16-rifx.wav",
                           "real/img2webp-animated.webp", "real/webpmux-extended.webp"}) {
    const auto opened = Open(Fixture(name));
    EXPECT_EQ(opened->Error, "");
    EXPECT_TRUE(opened->Target.Tree.Notes().Empty()) << name << ": " << Described(opened->Target.Tree).front();
  }
}

// A LIST INFO whose size counts two bytes after its last item: the data
// chunk after it is found, and the notes say why the list is marked.
TEST(WalkNotesOnRealFiles, ListInfoCountingTwoTrailingBytes) {
  std::string wave = Fixture("real/ffmpeg-info.wav");
  const std::size_t list = wave.find("LIST");
  ASSERT_NE(list, std::string::npos);
  const std::size_t listEnd = list + 8 + Le32(wave, list + 4);
  wave.insert(listEnd, 2, '\0');
  SetLe32(wave, list + 4, Le32(wave, list + 4) + 2);
  SetLe32(wave, 4, Le32(wave, 4) + 2);
  const auto opened = Open(wave);
  const TChunkTree& tree = opened->Target.Tree;
  EXPECT_EQ(opened->Error, "");
  const NodeId data = tree.Child(0, tree.ChildCount(0) - 1);
  EXPECT_EQ(tree.Name(data), "data");
  EXPECT_EQ(tree.Info(data).ChunkPos, static_cast<std::int64_t>(listEnd) + 2 + 8);
  EXPECT_EQ(Kinds(tree), (std::vector<std::string>{"no-room-for-header", "list-end"}));
}

TEST(WalkNotesOnRealFiles, CutShortAtSeveralPoints) {
  const std::string wave = Fixture("real/ffmpeg-info.wav");
  const std::size_t data = wave.find("data");
  const std::size_t list = wave.find("LIST");
  const struct {
    std::size_t Length;
    std::vector<std::string> Kinds;
  } cuts[] = {
      {wave.size() - 100, {"past-file", "form-short"}},    // inside the samples
      {data + 5, {"file-ends-in-header", "form-short"}},   // inside the data chunk's header
      {list + 10, {"file-ends-in-header", "form-short"}},  // inside the list type
      {list + 20, {"past-file", "form-short"}},            // inside the list's first item
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.Length);
    const auto opened = Open(wave.substr(0, cut.Length));
    EXPECT_EQ(Kinds(opened->Target.Tree), cut.Kinds) << ::testing::PrintToString(Described(opened->Target.Tree));
  }
}

TEST(WalkNotesOnRealFiles, StreamedThroughAPipe) {
  const auto sox = Open(Fixture("streamed/sox-pipe.wav"));
  EXPECT_EQ(Kinds(sox->Target.Tree),
            (std::vector<std::string>{"unknown-length hint", "unknown-length hint", "past-file", "form-short"}));
  const auto ffmpeg = Open(Fixture("streamed/ffmpeg-pipe.wav"));
  EXPECT_EQ(Kinds(ffmpeg->Target.Tree), (std::vector<std::string>{"negative-size", "unknown-length hint"}));
}

// The second form is walked after the first, which keeps its node, label
// and chunks; node numbers run on, and neither form has a note.
TEST(WalkNotesOnRealFiles, TwoFormsOfALargeAvi) {
  const std::string first = Fixture("real/ffmpeg-mjpeg.avi");
  std::string second = first;
  second.replace(8, 4, "AVIX");
  const auto alone = Open(first);
  const auto opened = Open(first + second);
  const TChunkTree& tree = opened->Target.Tree;
  EXPECT_EQ(opened->Error, "");
  EXPECT_EQ(Described(tree), std::vector<std::string>{});
  const std::size_t count = alone->Target.Tree.Count();
  ASSERT_EQ(tree.Count(), 2 * count);
  ASSERT_EQ(tree.TopLevelCount(), 2u);
  EXPECT_EQ(tree.TopLevel(0), 0u);
  EXPECT_EQ(tree.TopLevel(1), count);
  EXPECT_EQ(tree.Row(static_cast<NodeId>(count)), 1u);
  for (NodeId node = 0; node < count; ++node) {
    EXPECT_EQ(tree.Label(node), alone->Target.Tree.Label(node));
    const NodeId later = static_cast<NodeId>(node + count);
    EXPECT_EQ(tree.Info(later).ChunkPos, tree.Info(node).ChunkPos + static_cast<std::int64_t>(first.size()));
    EXPECT_EQ(tree.RootOf(later), count);
  }
  EXPECT_EQ(tree.Label(static_cast<NodeId>(count)), "RIFF:AVIX 6752 bytes");
}

}  // namespace
}  // namespace ostrovane::testing
