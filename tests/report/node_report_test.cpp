// A node's report: its ranges, what its chunk says and what is wrong with
// it, each fact once, on damaged files as much as on sound ones.
#include "report/node_report.h"

#include <gtest/gtest.h>

#include "decode/decode_chunk.h"
#include "inspect/chunk_data.h"
#include "recording_target.h"
#include "report/data_lines.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

// The length is given because the text holds zero bytes, and without it the string would end after
// the first byte. The fields are one channel, 8000 Hz, frames of 1 byte and 8 bits.
const std::string kFormat = std::string("\1\0\1\0\x40\x1F\0\0\x40\x1F\0\0\1\0\x08\0", 16);

// Opens the bytes as a file and keeps all a report needs: the tree of the walk and a reader for
// the chunks' data. Error is kept and not asserted, since a damaged file can fail to open cleanly
// and still leave a tree to report on.
struct TReported {
  explicit TReported(const std::string& bytes) : File(bytes) {
    Error = OpenError(File.Path(), Target);
    // Walked takes Target.Origin, so it is made after OpenError has filled Target.
    Walked = std::make_unique<TWalkedFile>(Target.Origin);
  }
  // Finds the first node with this label, sizes included, so a test also fails when a size is
  // shown differently. The failure is recorded and the root returned, which lets the caller go on
  // without an invalid id.
  NodeId Node(const std::string& label) const {
    for (NodeId node = 0; node < Target.Tree.Count(); ++node)
      if (Target.Tree.Label(node) == label) return node;
    ADD_FAILURE() << "no node " << label;
    return 0;
  }
  std::vector<std::string> Lines(const std::string& label) {
    return ReportLines(ReportNode(Target.Tree, Node(label), *Walked));
  }

  TTempFile File;
  TRecordingTarget Target;
  std::string Error;
  std::unique_ptr<TWalkedFile> Walked;
};

TEST(NodeReport, AListShowsItsRangesItsFieldsAndItsNotesFactsFirst) {
  // The LIST declares 18 bytes: 4 for INFO, 12 for INAM with its header and pad byte, and 2 zeros
  // too few for another chunk. Its label says 14, the size without the list type. INAM starts at
  // 48 and its text at 56; its chunks end at 60, and the declared end is 62.
  TReported wave(Form("WAVE", Chunk("fmt ", kFormat) + Header("LIST", 4 + 12 + 2) + "INFO" + Chunk("INAM", "abc") +
                                  std::string(2, '\0') + Chunk("data", "abcd")));
  EXPECT_EQ(wave.Lines("LIST:INFO 14 bytes  !ERROR!"),
            (std::vector<std::string>{"LIST:INFO 14 bytes  !ERROR!", "Header: offset 36 to 43 (8 bytes)",
                                      "Data: offset 44 to 61 (18 bytes)", "", "1 text, title: abc",
                                      "Title (INAM): abc  [offset 56, 3 bytes]", "",
                                      "Offset 62: its chunks end 2 bytes before its declared end"}));
}

TEST(NodeReport, WhatTheFieldsSayIsWhatFieldsWrites) {
  TReported wave(Form("WAVE", Chunk("fmt ", kFormat) + Chunk("data", std::string(8, 'x'))));
  // Two spaces follow fmt: the id is padded to four characters and the label adds one.
  const NodeId fmt = wave.Node("fmt  16 bytes");
  const TNodeReport report = ReportNode(wave.Target.Tree, fmt, *wave.Walked);
  const std::vector<std::string> fields = FieldLines(report.Decoded);
  const std::vector<std::string> lines = ReportLines(report);
  // Without this an empty list of fields would match the empty end of any report, and the
  // comparison below would prove nothing.
  ASSERT_GT(fields.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(fields.size()), lines.end()), fields);
}

// The walk says the data run past the end of the file; the decoder's note
// says where its reading stopped. The details say both, as --fields and
// --check do; the tooltip, in short, says the cut once.
TEST(NodeReport, ACutChunkIsSaidToBeCutOnceInShortAndWholeInTheDetails) {
  const std::string whole = Form("WAVE", Chunk("fmt ", kFormat) + Chunk("bext", std::string(602, 'a')));
  // Cutting at 100 leaves 56 of bext's 602 bytes: the form header takes 12, fmt 24 and bext's own
  // header 8, so its data start at 44.
  TReported cut(whole.substr(0, 100));
  const NodeId bext = cut.Node("bext 602 bytes");
  const TNodeReport report = ReportNode(cut.Target.Tree, bext, *cut.Walked);
  ASSERT_EQ(report.Facts.size(), 1u);
  EXPECT_EQ(report.Facts[0].Kind, TNoteKind::PastFile);
  // A second reader decodes the chunk apart from the report, so the two results are compared
  // without sharing what the first has read.
  TWalkedFile again(cut.Target.Origin);
  const TDecodedChunk decoded = DecodeChunk(cut.Target.Tree, bext, again);
  ASSERT_TRUE(decoded.CutShort);
  EXPECT_EQ(report.Decoded.Notes, decoded.Notes);
  const std::vector<std::string> lines = ReportLines(report);
  for (const std::string& field : FieldLines(decoded))
    EXPECT_NE(std::find(lines.begin(), lines.end(), field), lines.end()) << field;
  const std::vector<std::string> tooltip = ShortReportLines(report, 30);
  // The decoder's first note tells of the same cut as the walk's fact, so the short form leaves it
  // out; the loop above shows that the full lines keep it.
  EXPECT_EQ(std::find(tooltip.begin(), tooltip.end(), decoded.Notes.front()), tooltip.end());
  EXPECT_EQ(report.DataPresent, 100 - 44);
}

TEST(NodeReport, DamagedNodesStillReport) {
  // The form claims 148 bytes and the file ends at 46. Of the root's data, which start at 12, 34
  // bytes are there. The data chunk would end at 144, and the 12 bytes claimed after it make the
  // walk try to read a header at 144, which fails.
  TReported damaged(FormHeader("WAVE", 4 + 24 + 8 + 100 + 12) + Chunk("fmt ", kFormat) + Header("data", 100) + "ab");
  EXPECT_EQ(damaged.Error, "Read beyond end of file");
  const std::vector<std::string> root = damaged.Lines("RIFF:WAVE 144 bytes");
  EXPECT_EQ(root[1], "Header: offset 0 to 11 (12 bytes)");
  EXPECT_EQ(root[2], "Data: offset 12 to 155 (144 bytes), of which the file holds 34 bytes");
  EXPECT_NE(std::find(root.begin(), root.end(),
                      "Offset 144: the walk stopped here, on a failed read: Read beyond end of file"),
            root.end());

  // A size field of 0xFFFFFFFF is read as -1, so no range can be worked out from it. Index 2 is
  // the data line, after the label and the header line.
  TReported negative(Form("WAVE", Header("data", -1)));
  EXPECT_EQ(negative.Lines("data -1 bytes")[2], "Data: none, the size -1 is negative");
  TReported empty(Form("WAVE", Chunk("JUNK", "")));
  EXPECT_EQ(empty.Lines("JUNK 0 bytes"),
            (std::vector<std::string>{"JUNK 0 bytes", "Header: offset 12 to 19 (8 bytes)", "Data: none, the size is 0",
                                      "", "Padding, 0 bytes"}));
}

TEST(NodeReport, AFileChangedSinceTheWalkIsSaidToBeInPlaceOfItsFields) {
  TReported wave(Form("WAVE", Chunk("fmt ", kFormat)));
  // The file is replaced after the walk by one 8 bytes longer. The tree in memory still has the
  // old nodes, so the label is found, but fields read now could belong to other bytes.
  wave.File.Write(Form("WAVE", Chunk("fmt ", kFormat) + Chunk("more", "")));
  const std::vector<std::string> lines = wave.Lines("fmt  16 bytes");
  EXPECT_EQ(lines.back(), "The file has changed since it was opened: open it again to see it as it is.");
}

TEST(NodeReport, TheDataRangeIsCopiedInDecimalAndHex) {
  // The pad byte after the single byte of the first chunk moves the next header to 22, so the
  // empty chunk's data stand at 30. The third chunk's data start at 38 and end at 38 + 1600 - 1 =
  // 1637, or 0x665: the last offset is inclusive.
  TReported wave(Form(
      "WAVE", Chunk("one ", "a") + Chunk("none", "") + Chunk("data", std::string(1600, 'x')) + Header("neg ", -1)));
  const struct {
    const char* Label;
    const char* Text;
  } cases[] = {
      {"one  1 bytes", "offset 20 (0x14), 1 byte"},
      {"none 0 bytes", "offset 30 (0x1E), 0 bytes"},
      {"data 1600 bytes", "offset 38 to 1637 (0x26 to 0x665), 1600 bytes"},
      {"neg  -1 bytes", "none: the size -1 is negative"},
  };
  for (const auto& node : cases)
    EXPECT_EQ(DataRangeText(LocateNode(wave.Target.Tree, wave.Node(node.Label), -1)), node.Text) << node.Label;
}

// Whoever cannot see a node's mark hears first why it is there: the fact,
// or the hint where there is none; the tooltip keeps its order.
TEST(NodeReport, TheNoteThatMarksANodeComesFirstForAssistiveTechnology) {
  // The size gives this node two notes, a hint that the value is one left by pipes and a fact that
  // the data are missing. The fact must win the first place although both are there.
  TReported damaged(Form("WAVE", Chunk("fmt ", kFormat) + Header("data", 0x7FFFF000) + "abcd"));
  const TNodeReport data = ReportNode(damaged.Target.Tree, damaged.Node("data 2147479552 bytes"), *damaged.Walked);
  ASSERT_FALSE(data.Facts.empty());
  ASSERT_FALSE(data.Hints.empty());
  const std::vector<std::string> tooltip = ShortReportLines(data, 30);
  const std::vector<std::string> described = NoteFirstReportLines(data, 30);
  EXPECT_EQ(described.front(), NoteLine(data.Facts.front()));
  EXPECT_NE(tooltip.front(), described.front());
  // The order may differ but no line may be lost, added or said twice.
  EXPECT_TRUE(std::is_permutation(tooltip.begin(), tooltip.end(), described.begin(), described.end()));
  const TNodeReport fmt = ReportNode(damaged.Target.Tree, damaged.Node("fmt  16 bytes"), *damaged.Walked);
  EXPECT_EQ(NoteFirstReportLines(fmt, 30), ShortReportLines(fmt, 30)) << "no note, no change";
}

TEST(NodeReport, MarksAreTheGravestNoteOfEachNodeAndTheFilesOnTheRoot) {
  TReported sound(Form("WAVE", Chunk("fmt ", kFormat) + List("INFO", Chunk("INAM", "abc")) + Chunk("data", "ab")));
  for (NodeId node = 0; node < sound.Target.Tree.Count(); ++node) {
    EXPECT_EQ(OwnMark(sound.Target.Tree, node), TNodeMark::None);
    // No notes at all may be counted below any node, even for the lists, or a sound file would
    // show marks on collapsed nodes.
    EXPECT_TRUE(TNotesInside(sound.Target.Tree).Of(node).Empty());
  }
  // A size that pipes leave behind is a hint; the data it claims are missing, a fact.
  TReported piped(FormHeader("WAVE", 0x7FFFF024) + Chunk("fmt ", kFormat) + Header("data", 0x7FFFF000) + "abcd");
  // Nodes are numbered as the walk meets them: 0 is the form, 1 is fmt and 2 is data. The data
  // chunk has both a hint and a fact, and the fact decides its mark.
  EXPECT_EQ(OwnMark(piped.Target.Tree, 0), TNodeMark::Fact);
  EXPECT_EQ(OwnMark(piped.Target.Tree, 1), TNodeMark::None);
  EXPECT_EQ(OwnMark(piped.Target.Tree, 2), TNodeMark::Fact);
  // A tree built by hand gives each node exactly the notes the test wants; the offsets and sizes
  // need no file behind them.
  TChunkTree tree;
  const unsigned char riff[4] = {'R', 'I', 'F', 'F'}, wave[4] = {'W', 'A', 'V', 'E'}, junk[4] = {'J', 'U', 'N', 'K'};
  const NodeId root = tree.AddRoot(riff, 12, 100, wave);
  const NodeId hinted = tree.AddChunk(root, 20, 4, junk);
  tree.Notes().Add(hinted, 20, TNoteKind::MissingPadByte, true, "a hint");
  // A note with no node belongs to the file. The root shows it, as it has no other place in the
  // tree.
  tree.Notes().Add(kNoNode, 4, TNoteKind::UnknownLength, true, "a hint on the file");
  EXPECT_EQ(OwnMark(tree, root), TNodeMark::Hint);
  EXPECT_EQ(OwnMark(tree, hinted), TNodeMark::Hint);
  tree.Notes().SetStop(30, "Read beyond end of file");
  EXPECT_EQ(OwnMark(tree, root), TNodeMark::Fact) << "a failed read is a fact";
}

// A collapsed list says what the chunks below it hold: every list above a
// noted node counts its notes, its own apart, however deep and however
// many, kept or only counted.
TEST(NodeReport, NotesReachUpToEveryListAboveThem) {
  TChunkTree tree;
  const unsigned char riff[4] = {'R', 'I', 'F', 'F'}, form[4] = {'A', 'V', 'I', ' '};
  const unsigned char movi[4] = {'m', 'o', 'v', 'i'}, rec[4] = {'r', 'e', 'c', ' '}, frame[4] = {'0', '0', 'd', 'c'};
  const NodeId root = tree.AddRoot(riff, 12, 100000, form);
  const NodeId outer = tree.AddList(root, 20, 90000, movi);
  std::vector<NodeId> inner;
  std::vector<NodeId> frames;
  for (int i = 0; i < 3; ++i) {
    inner.push_back(tree.AddList(outer, 40 + i * 1000, 900, rec));
    // The frames are numbered across the lists, three to each: frames[1] lies in the first inner
    // list and frames[8] is the last of the third.
    for (int j = 0; j < 3; ++j) frames.push_back(tree.AddChunk(inner.back(), 50 + i * 1000 + j * 100, 10, frame));
  }
  const NodeId after = tree.AddChunk(root, 50000, 4, frame);
  // The index is built when the last node is in and before the notes inside are summed.
  tree.BuildChildIndex();
  TWalkNotes& notes = tree.Notes();
  notes.Add(frames[1], 1, TNoteKind::PastList, false, "a fact");
  notes.Add(frames[1], 2, TNoteKind::UnknownLength, true, "a hint");
  notes.Add(inner[2], 3, TNoteKind::ListEnd, false, "the list's own");
  // These notes are counted without keeping their text. The sums must include them, or a list with
  // very many problems would seem to have few.
  for (int i = 0; i < 5; ++i) notes.CountDropped(frames[8], TNoteKind::Unprintable, false);
  notes.Add(after, 4, TNoteKind::PastForm, false, "after the lists");
  notes.Add(kNoNode, 5, TNoteKind::FormShort, false, "the file's");
  const TNotesInside inside(tree);
  using TCount = TNoteCounts::TCount;
  // A count gives facts first and hints second. The parentheses keep the comma between them from
  // splitting the macro's arguments.
  EXPECT_EQ(inside.Of(inner[0]), (TCount{1, 1}));
  EXPECT_EQ(inside.Of(inner[1]), TCount{});
  EXPECT_EQ(inside.Of(inner[2]), (TCount{5, 0})) << "its own note is not inside it";
  EXPECT_EQ(OwnMark(tree, inner[2]), TNodeMark::Fact);
  // The sum of the levels below: 1 fact and 1 hint from the first inner list, 5 facts from the
  // third, and that list's own fact. The root adds the fact on the frame after the lists, which
  // makes 8.
  EXPECT_EQ(inside.Of(outer), (TCount{7, 1}));
  EXPECT_EQ(inside.Of(root), (TCount{8, 1})) << "the file's own notes are the root's, not inside it";
  EXPECT_EQ(inside.Of(frames[1]), TCount{});
  EXPECT_EQ(OwnMark(tree, frames[8]), TNodeMark::Fact) << "notes only counted mark their node too";
  // A part that counts 0 is left out of the line, one is singular, and with nothing to tell the
  // line is empty.
  EXPECT_EQ(InsideLine(inside.Of(outer)), "Problems inside: 7 facts and 1 hint");
  EXPECT_EQ(InsideLine(TCount{0, 1}), "Problems inside: 1 hint");
  EXPECT_EQ(InsideLine(TCount{}), "");
}

// The lines of any part of the data are those --hex writes of the whole:
// the same offsets, aligned to the same width, the last line short.
TEST(DataLines, AnyRunOfLinesIsWhatHexWritesOfTheWhole) {
  std::string bytes;
  // 1203 bytes at 8 to a line make 150 full lines and one of 3 bytes, 151 in all. The cast keeps
  // the low byte of i * 7, so neighbouring lines differ.
  for (int i = 0; i < 1203; ++i) bytes += static_cast<char>(i * 7);
  TReported wave(Form("WAVE", Chunk("data", bytes)));
  const TNodeReport data = LocateNode(wave.Target.Tree, 1, wave.Target.Origin.Identity.Size);
  std::string whole;
  TOffsetDump dump({data.Data->Start, data.Data->End - data.Data->Start});
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  dump.Add(raw, bytes.size(), whole);
  dump.Finish(whole);
  std::vector<std::string> expected;
  // Each turn starts after the last newline. The text must end in one: otherwise find gives npos,
  // adding 1 wraps to 0 and the loop starts over.
  for (std::size_t from = 0; from < whole.size(); from = whole.find('\n', from) + 1)
    expected.push_back(whole.substr(from, whole.find('\n', from) - from));
  const TDataLines lines(data);
  ASSERT_EQ(lines.LineCount(), 151);
  ASSERT_EQ(static_cast<std::int64_t>(expected.size()), lines.LineCount());
  const struct {
    std::int64_t First, Count;
  } runs[] = {{0, 1}, {0, 151}, {7, 13}, {149, 5}, {150, 1}, {151, 3}, {-2, 1}};
  for (const auto& run : runs) {
    const std::int64_t first = std::clamp<std::int64_t>(run.First, 0, 151);
    const std::int64_t last = std::min<std::int64_t>(first + run.Count, 151);
    const std::vector<std::string> want(expected.begin() + first, expected.begin() + last);
    EXPECT_EQ(lines.Read(*wave.Walked, run.First, run.Count), want) << run.First << "+" << run.Count;
  }
  EXPECT_EQ(lines.LineOf(data.Data->Start - 1), -1);
  // Byte 9 of the data is the second byte of the second line, so the line is 9 / 8 = 1. End is one
  // past the last byte and belongs to no line.
  EXPECT_EQ(lines.LineOf(data.Data->Start + 9), 1);
  EXPECT_EQ(lines.LineOf(data.Data->End - 1), 150);
  EXPECT_EQ(lines.LineOf(data.Data->End), -1);
}

TEST(DataLines, DamagedDataGiveTheLinesTheFileHolds) {
  // The chunk claims 100 bytes from offset 20 and the file ends at 41, so 21 bytes make two full
  // lines and one of 5.
  TReported cut(FormHeader("WAVE", 4 + 8 + 100) + Header("data", 100) + std::string(21, 'x'));
  const TNodeReport data = LocateNode(cut.Target.Tree, 1, cut.Target.Origin.Identity.Size);
  const TDataLines lines(data);
  EXPECT_EQ(lines.LineCount(), 3);
  EXPECT_EQ(lines.LastOffset(), 20 + 21 - 1);
  EXPECT_EQ(lines.LineOf(41), -1) << "past the end of the file";
  const std::vector<std::string> read = lines.Read(*cut.Walked, 0, 10);
  // The third line starts at 20 + 16 = 36. It has a space before it because the declared data
  // would reach offset 119, three digits wide, and the lines must not shift with what happens to
  // be present.
  ASSERT_EQ(read.size(), 3u);
  // Aligned to the offsets the whole data would reach.
  EXPECT_EQ(read[2], " 36: 78 78 78 78 78          xxxxx");
  TReported negative(Form("WAVE", Header("neg ", -4)));
  TReported empty(Form("WAVE", Chunk("none", "")));
  // A negative size and a size of 0 both give no lines, and reading from them returns an empty
  // list instead of failing.
  EXPECT_EQ(TDataLines(LocateNode(negative.Target.Tree, 1, -1)).LineCount(), 0);
  EXPECT_TRUE(TDataLines(LocateNode(negative.Target.Tree, 1, -1)).Read(*negative.Walked, 0, 5).empty());
  EXPECT_EQ(TDataLines(LocateNode(empty.Target.Tree, 1, -1)).LineCount(), 0);
}

}  // namespace
}  // namespace ostrovane::testing
