// A node's report: its ranges, what its chunk says and what is wrong with
// it, each fact once, on damaged files as much as on sound ones.
#include "report/node_report.h"

#include <gtest/gtest.h>

#include "decode/decode_chunk.h"
#include "recording_target.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

const std::string kFormat = std::string("\1\0\1\0\x40\x1F\0\0\x40\x1F\0\0\1\0\x08\0", 16);

struct TReported {
  explicit TReported(const std::string& bytes) : File(bytes) {
    Error = OpenError(File.Path(), Target);
    Walked = std::make_unique<TWalkedFile>(Target.Origin);
  }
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
  const NodeId fmt = wave.Node("fmt  16 bytes");
  const TNodeReport report = ReportNode(wave.Target.Tree, fmt, *wave.Walked);
  const std::vector<std::string> fields = FieldLines(report.Decoded);
  const std::vector<std::string> lines = ReportLines(report);
  ASSERT_GT(fields.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(fields.size()), lines.end()), fields);
}

// The walk says the data run past the end of the file; the decoder's note
// of the same cut is left out, once, where both would show.
TEST(NodeReport, ACutChunkIsSaidToBeCutOnce) {
  const std::string whole = Form("WAVE", Chunk("fmt ", kFormat) + Chunk("bext", std::string(602, 'a')));
  TReported cut(whole.substr(0, 100));
  const NodeId bext = cut.Node("bext 602 bytes");
  const TNodeReport report = ReportNode(cut.Target.Tree, bext, *cut.Walked);
  ASSERT_EQ(report.Facts.size(), 1u);
  EXPECT_EQ(report.Facts[0].Kind, TNoteKind::PastFile);
  TWalkedFile again(cut.Target.Origin);
  const TDecodedChunk decoded = DecodeChunk(cut.Target.Tree, bext, again);
  ASSERT_TRUE(decoded.CutShort);
  EXPECT_EQ(report.Decoded.Notes.size() + 1, decoded.Notes.size()) << "--fields keeps its own note";
  EXPECT_EQ(report.DataPresent, 100 - 44);
}

TEST(NodeReport, DamagedNodesStillReport) {
  TReported damaged(FormHeader("WAVE", 4 + 24 + 8 + 100 + 12) + Chunk("fmt ", kFormat) + Header("data", 100) + "ab");
  EXPECT_EQ(damaged.Error, "Read beyond end of file");
  const std::vector<std::string> root = damaged.Lines("RIFF:WAVE 144 bytes");
  EXPECT_EQ(root[1], "Header: offset 0 to 11 (12 bytes)");
  EXPECT_EQ(root[2], "Data: offset 12 to 155 (144 bytes), of which the file holds 34 bytes");
  EXPECT_NE(std::find(root.begin(), root.end(),
                      "Offset 144: the walk stopped here, on a failed read: Read beyond end of file"),
            root.end());

  TReported negative(Form("WAVE", Header("data", -1)));
  EXPECT_EQ(negative.Lines("data -1 bytes")[2], "Data: none, the size -1 is negative");
  TReported empty(Form("WAVE", Chunk("JUNK", "")));
  EXPECT_EQ(empty.Lines("JUNK 0 bytes"),
            (std::vector<std::string>{"JUNK 0 bytes", "Header: offset 12 to 19 (8 bytes)", "Data: none, the size is 0",
                                      "", "Padding, 0 bytes"}));
}

TEST(NodeReport, AFileChangedSinceTheWalkIsSaidToBeInPlaceOfItsFields) {
  TReported wave(Form("WAVE", Chunk("fmt ", kFormat)));
  wave.File.Write(Form("WAVE", Chunk("fmt ", kFormat) + Chunk("more", "")));
  const std::vector<std::string> lines = wave.Lines("fmt  16 bytes");
  EXPECT_EQ(lines.back(), "The file has changed since it was opened: open it again to see it as it is.");
}

}  // namespace
}  // namespace ostrovane::testing
