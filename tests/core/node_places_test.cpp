// Where a node is: its path from the form down, read back to the node; the
// node and part that hold a file offset; and the counts of notes each node
// keeps, whatever their number.
#include <filesystem>

#include <gtest/gtest.h>

#include "chunks/node_path.h"
#include "chunks/offset_place.h"
#include "recording_target.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

struct TOpened {
  explicit TOpened(const std::string& bytes) : File(bytes) { Error = OpenError(File.Path(), Target); }
  NodeId Node(const std::string& path) const { return FindByPath(Target.Tree, path).Node; }
  TTempFile File;
  TRecordingTarget Target;
  std::string Error;
};

TEST(NodePath, NamesEachNodeByItsNameAndItsPlaceAmongSiblingsOfThatName) {
  const TOpened wave(Form("WAVE", Chunk("fmt ", "abcd") + List("INFO", Chunk("INAM", "a") + Chunk("INAM", "b")) +
                                      Chunk("data", "") + Chunk("JUNK", "") + Chunk("data", "") +
                                      List("adtl", Chunk("labl", "x")) + List("INFO", Chunk("ICMT", "c"))));
  const TChunkTree& tree = wave.Target.Tree;
  std::vector<std::string> paths;
  for (NodeId node = 0; node < tree.Count(); ++node) paths.push_back(NodePath(tree, node));
  EXPECT_EQ(paths, (std::vector<std::string>{"RIFF:WAVE[0]", "RIFF:WAVE[0]/fmt[0]", "RIFF:WAVE[0]/LIST:INFO[0]",
                                             "RIFF:WAVE[0]/LIST:INFO[0]/INAM[0]", "RIFF:WAVE[0]/LIST:INFO[0]/INAM[1]",
                                             "RIFF:WAVE[0]/data[0]", "RIFF:WAVE[0]/JUNK[0]", "RIFF:WAVE[0]/data[1]",
                                             "RIFF:WAVE[0]/LIST:adtl[0]", "RIFF:WAVE[0]/LIST:adtl[0]/labl[0]",
                                             "RIFF:WAVE[0]/LIST:INFO[1]", "RIFF:WAVE[0]/LIST:INFO[1]/ICMT[0]"}));
  // The form of a big-endian file is named as its label names it.
  const TOpened rifx(Form("WAVE", Chunk("data", "ab", true), true));
  EXPECT_EQ(NodePath(rifx.Target.Tree, 1), "RIFF:WAVE[0]/data[0]");
}

// Whatever bytes an identifier holds, its path is one line of printable
// ASCII that names it alone, and reads back to it.
TEST(NodePath, EscapesWhatAPathCannotHoldAndReadsBackToTheNode) {
  const TOpened odd(Form("AVI ", Chunk("a/b[", "") + Chunk("]\\x ", "") + Chunk("\x01\xE9\0\0"s, "") +
                                     Chunk("ab  ", "") + Chunk("ab\0\0"s, "") + Chunk("ab  ", "") + Chunk("    ", "")));
  const TChunkTree& tree = odd.Target.Tree;
  EXPECT_EQ(NodePath(tree, 1), "RIFF:AVI[0]/a\\x2Fb\\x5B[0]");
  EXPECT_EQ(NodePath(tree, 2), "RIFF:AVI[0]/\\x5D\\x5Cx[0]");
  EXPECT_EQ(NodePath(tree, 3), "RIFF:AVI[0]/\\x01\\xE9\\x00\\x00[0]");
  EXPECT_EQ(NodePath(tree, 4), "RIFF:AVI[0]/ab[0]");
  EXPECT_EQ(NodePath(tree, 5), "RIFF:AVI[0]/ab\\x00\\x00[0]");
  EXPECT_EQ(NodePath(tree, 6), "RIFF:AVI[0]/ab[1]");
  EXPECT_EQ(NodePath(tree, 7), "RIFF:AVI[0]/[0]");
  for (NodeId node = 0; node < tree.Count(); ++node) EXPECT_EQ(odd.Node(NodePath(tree, node)), node);
  EXPECT_EQ(odd.Node("RIFF:AVI[0]/\\x01\\xe9\\x00\\x00[0]"), 3u) << "hex digits in either case";
}

TEST(NodePath, EveryNodeOfEveryRealFileReadsBack) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(OSTROVANE_FIXTURES)) {
    if (!entry.is_regular_file()) continue;
    TRecordingTarget target;
    OpenError(entry.path().string(), target);
    for (NodeId node = 0; node < target.Tree.Count(); ++node)
      ASSERT_EQ(FindByPath(target.Tree, NodePath(target.Tree, node)).Node, node) << entry.path();
  }
}

TEST(NodePath, APathThatNamesNoNodeSaysWhichPartNamesNone) {
  const TOpened wave(Form("WAVE", Chunk("fmt ", "abcd") + List("INFO", Chunk("INAM", "a"))));
  const struct {
    const char* Path;
    const char* Error;
  } cases[] = {
      {"RIFF:WAVE[0]/data[0]", "no data[0] in RIFF:WAVE[0]: 0 chunks are named data there"},
      {"RIFF:WAVE[0]/fmt[1]", "no fmt[1] in RIFF:WAVE[0]: 1 chunk is named fmt there"},
      {"RIFF:AVI[0]", "no RIFF:AVI[0] at the top: 0 chunks are named RIFF:AVI there"},
      {"RIFF:WAVE[0]/LIST:INFO[0]/INAM[0]/x[0]",
       "no x[0] in RIFF:WAVE[0]/LIST:INFO[0]/INAM[0]: 0 chunks are named x there"},
      {"RIFF:WAVE[0]/fmt", "\"fmt\" is no part of a path: NAME[N] is"},
      {"RIFF:WAVE[0]/fmt[x]", "\"fmt[x]\" is no part of a path: NAME[N] is"},
      {"RIFF:WAVE[0]/fmt[]", "\"fmt[]\" is no part of a path: NAME[N] is"},
      {"RIFF:WAVE[0]/f\\mt[0]", "\"f\\mt[0]\" holds a \\ that is not \\xHH"},
      {"RIFF:WAVE[0]/fmt\\x2[0]", "\"fmt\\x2[0]\" holds a \\ that is not \\xHH"},
  };
  for (const auto& row : cases) {
    const TPathLookup found = FindByPath(wave.Target.Tree, row.Path);
    EXPECT_EQ(found.Node, kNoNode) << row.Path;
    EXPECT_EQ(found.Error, row.Error) << row.Path;
  }
}

// Every byte of a file, header, data, pad and the bytes between chunks,
// lands in the deepest chunk that holds it.
TEST(OffsetPlace, TheDeepestChunkAndThePartThatHoldsEachByte) {
  // 0 RIFF, 12 "odd " (3 bytes and a pad), 24 LIST INFO, 36 INAM, 46 a
  // negative size that ends the list's walk, 54 eight bytes the list
  // counts that no chunk holds, 62 data, 78 the file's tail after the form.
  const TOpened wave(Form("WAVE", Chunk("odd ", "abc") + Header("LIST", 4 + 10 + 8 + 8) + "INFO" + Chunk("INAM", "xy") +
                                      Header("neg ", -4) + "12345678" + Chunk("data", "abcdefgh")) +
                     "tail");
  const struct {
    std::int64_t Offset;
    const char* Path;
    TOffsetPart Part;
  } cases[] = {
      {0, "RIFF:WAVE[0]", TOffsetPart::Header},
      {11, "RIFF:WAVE[0]", TOffsetPart::Header},
      {12, "RIFF:WAVE[0]/odd[0]", TOffsetPart::Header},
      {20, "RIFF:WAVE[0]/odd[0]", TOffsetPart::Data},
      {22, "RIFF:WAVE[0]/odd[0]", TOffsetPart::Data},
      {23, "RIFF:WAVE[0]/odd[0]", TOffsetPart::PadByte},
      {24, "RIFF:WAVE[0]/LIST:INFO[0]", TOffsetPart::Header},
      {32, "RIFF:WAVE[0]/LIST:INFO[0]", TOffsetPart::Data},
      {36, "RIFF:WAVE[0]/LIST:INFO[0]/INAM[0]", TOffsetPart::Header},
      {45, "RIFF:WAVE[0]/LIST:INFO[0]/INAM[0]", TOffsetPart::Data},
      {46, "RIFF:WAVE[0]/LIST:INFO[0]/neg[0]", TOffsetPart::Header},
      {53, "RIFF:WAVE[0]/LIST:INFO[0]/neg[0]", TOffsetPart::Header},
      {54, "RIFF:WAVE[0]/LIST:INFO[0]", TOffsetPart::BetweenChunks},
      {61, "RIFF:WAVE[0]/LIST:INFO[0]", TOffsetPart::BetweenChunks},
      {62, "RIFF:WAVE[0]/data[0]", TOffsetPart::Header},
      {77, "RIFF:WAVE[0]/data[0]", TOffsetPart::Data},
  };
  const TChunkTree& tree = wave.Target.Tree;
  for (const auto& row : cases) {
    const TOffsetPlace place = FindOffset(tree, row.Offset);
    ASSERT_NE(place.Node, kNoNode) << row.Offset;
    EXPECT_EQ(NodePath(tree, place.Node), row.Path) << row.Offset;
    EXPECT_EQ(OffsetPartName(place.Part), std::string(OffsetPartName(row.Part))) << row.Offset;
  }
  // After the form, where nothing was walked.
  EXPECT_EQ(FindOffset(tree, 78).Part, TOffsetPart::Outside);
  EXPECT_EQ(FindOffset(tree, 81).Node, kNoNode);
  EXPECT_EQ(FindOffset(tree, -1).Node, kNoNode);
  EXPECT_STREQ(OffsetPartName(TOffsetPart::Outside), "outside every chunk");
}

TEST(OffsetPlace, EveryByteOfEveryRealFileLandsInAChunkThatHoldsIt) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(OSTROVANE_FIXTURES "/real")) {
    if (!entry.is_regular_file()) continue;
    TRecordingTarget target;
    OpenError(entry.path().string(), target);
    const TChunkTree& tree = target.Tree;
    const auto size = static_cast<std::int64_t>(entry.file_size());
    for (std::int64_t offset = 0; offset < size; ++offset) {
      const TOffsetPlace place = FindOffset(tree, offset);
      ASSERT_NE(place.Node, kNoNode) << entry.path() << " " << offset;
      const TInfo info = tree.Info(place.Node);
      const std::int64_t header = info.ChunkPos - (tree.Parent(place.Node) == kNoNode ? 12 : 8);
      ASSERT_GE(offset, header) << entry.path() << " " << offset;
      ASSERT_LE(offset, info.ChunkPos + info.ChunkSize) << entry.path() << " " << offset;
      // No child of it holds the offset: it is the deepest.
      if (tree.Parent(place.Node) == kNoNode || tree.IsList(place.Node))
        for (std::size_t row = 0; row < tree.ChildCount(place.Node); ++row) {
          const TInfo child = tree.Info(tree.Child(place.Node, row));
          ASSERT_FALSE(offset >= child.ChunkPos - 8 &&
                       offset < child.ChunkPos + child.ChunkSize + (child.ChunkSize & 1))
              << entry.path() << " " << offset;
        }
    }
  }
}

// Two bits a node for its facts and two for its hints, the rest apart:
// every count stays exact, and the next noted node is found across whole
// words of nodes without notes.
TEST(NoteCounts, CountEveryNoteOfEveryNodeExactly) {
  TNoteCounts counts;
  using TCount = TNoteCounts::TCount;
  EXPECT_EQ(counts.NextNoted(kNoNode), kNoNode);
  EXPECT_EQ(counts.PreviousNoted(kNoNode), kNoNode);
  for (int i = 0; i < 5; ++i) counts.Add(7, false);
  counts.Add(7, true);
  counts.Add(40, true);
  counts.Add(1000001, false);
  counts.Add(kNoNode, false);
  EXPECT_EQ(counts.Of(7), (TCount{5, 1}));
  EXPECT_EQ(counts.Of(40), (TCount{0, 1}));
  EXPECT_EQ(counts.Of(8), TCount{});
  EXPECT_EQ(counts.Of(99999999), TCount{});
  EXPECT_EQ(counts.File(), (TCount{1, 0}));
  EXPECT_EQ(counts.Total(), (TCount{7, 2}));
  EXPECT_EQ(counts.NextNoted(kNoNode), 7u);
  EXPECT_EQ(counts.NextNoted(7), 40u);
  EXPECT_EQ(counts.NextNoted(40), 1000001u);
  EXPECT_EQ(counts.NextNoted(1000001), kNoNode);
  EXPECT_EQ(counts.PreviousNoted(kNoNode), 1000001u);
  EXPECT_EQ(counts.PreviousNoted(1000001), 40u);
  EXPECT_EQ(counts.PreviousNoted(40), 7u);
  EXPECT_EQ(counts.PreviousNoted(7), kNoNode);
  for (int i = 0; i < 4; ++i) counts.Remove(7, false);
  EXPECT_EQ(counts.Of(7), (TCount{1, 1})) << "back below the two bits' limit";
  counts.Remove(40, true);
  EXPECT_EQ(counts.NextNoted(7), 1000001u);
}

// The walk counts every note on its node, kept or not.
TEST(NoteCounts, TheWalkCountsTheNotesItDoesNotKeep) {
  std::string chunks;
  for (int i = 0; i < 6000; ++i) chunks += Chunk("\x01\x02\x03\x04", "");
  const TOpened damaged(Form("WAVE", chunks));
  const TWalkNotes& notes = damaged.Target.Tree.Notes();
  EXPECT_EQ(notes.List().size(), TWalkNotes::kKept);
  EXPECT_EQ(notes.Count(), 6000u);
  for (NodeId node = 1; node <= 6000; ++node) ASSERT_EQ(notes.Counts().Of(node), (TNoteCounts::TCount{1, 0})) << node;
}

}  // namespace
}  // namespace ostrovane::testing
