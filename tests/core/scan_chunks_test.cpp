// The walk over crafted files: labels, records, marks, and where it stops.
#include <gtest/gtest.h>

#include "recording_target.h"
#include "riff_builder.h"
#include "row_name.h"

namespace ostrovane::testing {
namespace {

struct TWalkCase {
  const char* Name;
  std::string Bytes;
  const char* Outline;
  const char* Error;  // "" when the walk ends without one
};

void PrintTo(const TWalkCase& row, std::ostream* out) { *out << row.Name; }

std::string ErrorOf(const std::string& bytes, TRecordingTarget& target) {
  TTempFile file(bytes);
  return OpenError(file.Path(), target);
}

const std::string kFmt16 = Chunk("fmt ", std::string(16, '\1'));

std::vector<TWalkCase> WalkCases() {
  return {
      {"header only", FormHeader("WAVE", 4), "RIFF:WAVE 0 bytes\n", ""},
      {"wave", Form("WAVE", kFmt16 + Chunk("data", "abcd")), "RIFF:WAVE 36 bytes\n  fmt  16 bytes\n  data 4 bytes\n",
       ""},
      {"nested info list with an odd chunk",
       Form("WAVE", List("INFO", Chunk("INAM", "abc") + Chunk("ISFT", "x")) + Chunk("data", "")),
       "RIFF:WAVE 42 bytes\n  LIST:INFO 22 bytes\n    INAM 3 bytes\n    ISFT 1 bytes\n  data 0 bytes\n", ""},
      {"rifx sizes are big-endian at every depth",
       Form("AVI ", List("hdrl", Chunk("avih", std::string(256, 'a'), true), true), true),
       "RIFF:AVI  276 bytes\n  LIST:hdrl 264 bytes\n    avih 256 bytes\n", ""},
      {"empty list", Form("WAVE", List("EMPT", "") + Chunk("next", "")),
       "RIFF:WAVE 20 bytes\n  LIST:EMPT 0 bytes\n  next 0 bytes\n", ""},
      {"list of size 0 reads its type again as the next identifier",
       Form("WAVE", Header("LIST", 0) + "JUNK" + Size32(0)),
       "RIFF:WAVE 16 bytes\n  LIST:JUNK -4 bytes  !ERROR!\n  JUNK 0 bytes\n", ""},
      {"a child past its list's end marks the list only",
       Form("WAVE", Header("LIST", 12) + "TYPE" + Header("data", 100) + Chunk("tail", "")),
       "RIFF:WAVE 28 bytes\n  LIST:TYPE 8 bytes  !ERROR!\n    data 100 bytes\n  tail 0 bytes\n", ""},
      {"odd list size is always marked",
       Form("WAVE", Header("LIST", 13) + "TYPE" + Chunk("abcd", "x") + Chunk("tail", "")),
       "RIFF:WAVE 30 bytes\n  LIST:TYPE 9 bytes  !ERROR!\n    abcd 1 bytes\n  tail 0 bytes\n", ""},
      {"overrun of the form's last chunk is not marked", Form("WAVE", Header("data", 1000)),
       "RIFF:WAVE 8 bytes\n  data 1000 bytes\n", ""},
      {"form larger than the file", FormHeader("WAVE", 100) + Chunk("fmt ", "abcd"),
       "RIFF:WAVE 96 bytes\n  fmt  4 bytes\n", "Read beyond end of file"},
      {"list type cut off", FormHeader("WAVE", 100) + Header("LIST", 40) + "IN", "RIFF:WAVE 96 bytes\n",
       "Read beyond end of file"},
      {"form size 0", FormHeader("WAVE", 0) + Chunk("data", ""), "RIFF:WAVE -4 bytes\n", ""},
      {"form size -2147483648 wraps", FormHeader("WAVE", -2147483648LL), "RIFF:WAVE 2147483644 bytes\n",
       "Read beyond end of file"},
      {"identifiers cut at NUL", Form("WAVE", Chunk(std::string("ab\0c", 4), "") + Chunk(std::string(4, '\0'), "")),
       "RIFF:WAVE 16 bytes\n  ab 0 bytes\n   0 bytes\n", ""},
      {"list type cut at NUL", Form("WAVE", List(std::string("AB\0C", 4), "")),
       "RIFF:WAVE 12 bytes\n  LIST:AB 0 bytes\n", ""},
      {"nested RIFF and lower-case list are plain chunks",
       Form("WAVE", Chunk("RIFF", "WAVExxxx") + Chunk("list", "INFO")),
       "RIFF:WAVE 28 bytes\n  RIFF 8 bytes\n  list 4 bytes\n", ""},
      {"a header read across the form's end", FormHeader("WAVE", 8) + Chunk("abcd", ""),
       "RIFF:WAVE 4 bytes\n  abcd 0 bytes\n", ""},
      {"largest size skips to the end", Form("WAVE", Header("data", 2147483647) + Chunk("next", "")),
       "RIFF:WAVE 16 bytes\n  data 2147483647 bytes\n", ""},
      {"negative size ends its container",
       Form("WAVE", List("INFO", Header("bad ", -9) + Chunk("more", "")) + Chunk("tail", "")),
       "RIFF:WAVE 36 bytes\n  LIST:INFO 16 bytes  !ERROR!\n    bad  -9 bytes\n  tail 0 bytes\n", ""},
      {"size -10 in the form ends the walk", Form("WAVE", Header("bad ", -10) + Chunk("more", "")),
       "RIFF:WAVE 16 bytes\n  bad  -10 bytes\n", ""},
      {"size -1 is not taken as empty", Form("WAVE", Header("data", -1) + Chunk("more", "")),
       "RIFF:WAVE 16 bytes\n  data -1 bytes\n", ""},
      {"negative list size ends the parent's walk",
       Form("WAVE", List("OUTR", Header("LIST", -2) + "TYPE" + Chunk("more", "")) + Chunk("tail", "")),
       "RIFF:WAVE 40 bytes\n  LIST:OUTR 20 bytes  !ERROR!\n    LIST:TYPE -6 bytes  !ERROR!\n  tail 0 bytes\n", ""},
  };
}

class CraftedFiles : public ::testing::TestWithParam<TWalkCase> {};

TEST_P(CraftedFiles, WalkGivesTheOutline) {
  const TWalkCase& walk = GetParam();
  TRecordingTarget target;
  EXPECT_EQ(ErrorOf(walk.Bytes, target), walk.Error);
  EXPECT_EQ(Outline(target.Tree), walk.Outline);
}

INSTANTIATE_TEST_SUITE_P(ScanChunks, CraftedFiles, ::testing::ValuesIn(WalkCases()), TByRowName());

TEST(ScanChunks, RecordsHoldDataOffsetsAndUnpaddedSizes) {
  TRecordingTarget target;
  ASSERT_EQ(ErrorOf(Form("WAVE", Chunk("odd ", "abc") + List("INFO", Chunk("INAM", "x")) + Chunk("data", "")), target),
            "");
  const TChunkTree& tree = target.Tree;
  ASSERT_EQ(tree.Count(), 5u);
  struct TExpected {
    std::int64_t Pos;
    std::int32_t Size;
    const char* Id;
  };
  const TExpected expected[] = {{12, 42, "RIFF"}, {20, 3, "odd "}, {32, 14, "LIST"}, {44, 1, "INAM"}, {54, 0, "data"}};
  for (NodeId node = 0; node < 5; ++node) {
    SCOPED_TRACE(node);
    TInfo info = tree.Info(node);
    EXPECT_EQ(info.ChunkPos, expected[node].Pos);
    EXPECT_EQ(info.ChunkSize, expected[node].Size);
    EXPECT_EQ(info.ChunkID, expected[node].Id);
  }
  EXPECT_TRUE(tree.IsList(2));
  EXPECT_EQ(tree.Parent(3), 2u);
  EXPECT_EQ(tree.Row(4), 2u);
}

// A list whose size counts a few bytes after its last chunk: the walk reads
// a header across the list's end, then resumes at the list's padded end,
// where the next chunk starts.
struct TSlackCase {
  std::string Name;
  int Slack;
  bool MSBFirst;
};
void PrintTo(const TSlackCase& row, std::ostream* out) { *out << row.Name; }

std::vector<TSlackCase> SlackCases() {
  std::vector<TSlackCase> cases;
  for (bool msbFirst : {false, true})
    for (int slack = 1; slack <= 7; ++slack)
      cases.push_back({(msbFirst ? "RIFX " : "RIFF ") + std::to_string(slack), slack, msbFirst});
  return cases;
}

class ListSlack : public ::testing::TestWithParam<TSlackCase> {};

TEST_P(ListSlack, TheChunkAfterTheListIsFound) {
  const auto [name, slack, msbFirst] = GetParam();
  const std::string contents = Chunk("INAM", "abc", msbFirst) + std::string(static_cast<std::size_t>(slack), '\0');
  const std::string list = Header("LIST", 4 + static_cast<std::int64_t>(contents.size()), msbFirst) + "INFO" +
                           contents + (slack % 2 == 1 ? std::string(1, '\0') : "");
  TRecordingTarget target;
  ASSERT_EQ(ErrorOf(Form("WAVE", list + Chunk("data", "abcd", msbFirst), msbFirst), target), "");
  const TChunkTree& tree = target.Tree;
  EXPECT_TRUE(tree.HasError(1));
  EXPECT_EQ(tree.ChildCount(0), 2u) << Outline(tree);
  EXPECT_EQ(tree.Label(tree.Child(0, 1)), "data 4 bytes") << Outline(tree);
  EXPECT_EQ(tree.Info(tree.Child(0, 1)).ChunkPos, 12 + static_cast<std::int64_t>(list.size()) + 8);
}

INSTANTIATE_TEST_SUITE_P(ScanChunks, ListSlack, ::testing::ValuesIn(SlackCases()), TByRowName());

// Lists of every size below a header's worth of contents, and a nested list
// that runs past its parent's end: where the list's end lies at or before
// the last header read, the walk goes on right after that header.
std::vector<TWalkCase> ShortListCases() {
  auto sized = [](int size) {
    const int padded = size + size % 2;
    return Form("WAVE", Header("LIST", size) + "TYPE" +
                            std::string(static_cast<std::size_t>(std::max(0, padded - 4)), '\0') + Chunk("next", ""));
  };
  return {
      {"list size 0 reads its type again", sized(0),
       "RIFF:WAVE 20 bytes\n  LIST:TYPE -4 bytes  !ERROR!\n  TYPE 1954047342 bytes\n", ""},
      {"list size 3 ends at its padded end", sized(3),
       "RIFF:WAVE 20 bytes\n  LIST:TYPE -1 bytes  !ERROR!\n  next 0 bytes\n", ""},
      {"list size 4 is empty", sized(4), "RIFF:WAVE 20 bytes\n  LIST:TYPE 0 bytes\n  next 0 bytes\n", ""},
      // Two bytes of contents: the header read across the list's end is a
      // child; the next chunk follows at the padded end.
      {"list size 5", sized(5), "RIFF:WAVE 22 bytes\n  LIST:TYPE 1 bytes  !ERROR!\n     29816 bytes\n  next 0 bytes\n",
       ""},
      {"list size 7", sized(7),
       "RIFF:WAVE 24 bytes\n  LIST:TYPE 3 bytes  !ERROR!\n     1954047342 bytes\n  next 0 bytes\n", ""},
      {"nested list runs past its parent",
       Form("WAVE", Header("LIST", 16) + "OUTR" + Header("LIST", 12) + "INNR" + Header("kid ", 0) + Chunk("next", "")),
       "RIFF:WAVE 40 bytes\n  LIST:OUTR 12 bytes  !ERROR!\n    LIST:INNR 8 bytes\n      kid  0 bytes\n  next 0 bytes\n",
       ""},
  };
}

INSTANTIATE_TEST_SUITE_P(ShortLists, CraftedFiles, ::testing::ValuesIn(ShortListCases()), TByRowName());

TEST(ScanChunks, DeepNestingNeedsNoStack) {
  const int depth = 200000;
  std::string bytes;
  for (int level = 0; level < depth; ++level) bytes += Header("LIST", 4 + 12LL * (depth - 1 - level)) + "DEEP";
  TRecordingTarget target;
  EXPECT_EQ(ErrorOf(Form("WAVE", bytes), target), "");
  ASSERT_EQ(target.Tree.Count(), static_cast<std::size_t>(depth) + 1);
  NodeId deepest = static_cast<NodeId>(depth);
  EXPECT_EQ(target.Tree.Label(deepest), "LIST:DEEP 0 bytes");
  EXPECT_EQ(target.Tree.Parent(deepest), deepest - 1);
  EXPECT_FALSE(target.Tree.HasError(1));
}

TEST(ChunkTree, LabelsShowEveryByteAsOneVisibleCharacter) {
  TRecordingTarget target;
  ASSERT_EQ(ErrorOf(Form("WAVE", Chunk("\x1b[2J", "") + Chunk("\x80\x81\xE9\x7F", "")), target), "");
  EXPECT_EQ(target.Tree.Label(1), "\xEF\xBF\xBD[2J 0 bytes");
  EXPECT_EQ(target.Tree.Label(2), "\xE2\x82\xAC\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD 0 bytes");
  EXPECT_EQ(target.Tree.Info(1).ChunkID, "\x1b[2J");
}

}  // namespace
}  // namespace ostrovane::testing
