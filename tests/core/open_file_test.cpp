// The Open command's ways out: what it shows, in which order, and what it leaves.
#include <optional>

#include <gtest/gtest.h>

#include "recording_target.h"
#include "riff_builder.h"
#include "row_name.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

struct TOpenCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Events;  // "@" stands for the file's name
  const char* Error;
};

void PrintTo(const TOpenCase& row, std::ostream* out) { *out << row.Name; }

std::vector<std::string> WithName(std::vector<std::string> events, const std::string& name) {
  for (std::string& event : events)
    if (auto at = event.find('@'); at != std::string::npos) event.replace(at, 1, name);
  return events;
}

const std::string kIntel = "Intel Byte Order (LSB first): @";
const std::string kNetwork = "Network Byte Order (MSB first): @";

std::vector<TOpenCase> WaysOut() {
  return {
      {"empty file", "", {}, "Read beyond end of file"},
      {"three bytes", "RIF", {}, "Read beyond end of file"},
      {"lower-case identifier", "riff\4\0\0\0WAVE"s, {"not riff: @"}, ""},
      {"RIFZ", "RIFZ\4\0\0\0WAVE"s, {"not riff: @"}, ""},
      {"RIF and NUL", std::string("RIF\0\4\0\0\0WAVE", 12), {"not riff: @"}, ""},
      {"identifier only", "RIFF", {kIntel}, "Read beyond end of file"},
      {"form type cut short", "RIFX\0\0\0\4WA"s, {kNetwork}, "Read beyond end of file"},
      {"header only", FormHeader("WAVE", 4), {kIntel, "tree replaced"}, ""},
      {"RIFX", Form("WAVE", "", true), {kNetwork, "tree replaced"}, ""},
      // The family's 64-bit members open; every other identifier is refused.
      {"RF64", WideForm("RF64", "WAVE", "", 0), {kIntel, "tree replaced"}, ""},
      {"BW64", WideForm("BW64", "WAVE", "", 0), {kIntel, "tree replaced"}, ""},
      {"RF64 in lower case", "rf64\xFF\xFF\xFF\xFFWAVE"s, {"not riff: @"}, ""},
      {"Wave64", "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB"s, {"not riff: @"}, ""},
  };
}

class OpenWaysOut : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(OpenWaysOut, ShowsAndLeavesWhatItShould) {
  const TOpenCase& open = GetParam();
  TTempFile file(open.Bytes);
  TRecordingTarget target;
  EXPECT_EQ(OpenError(file.Path(), target), open.Error);
  EXPECT_EQ(target.Events, WithName(open.Events, file.Path()));
}

INSTANTIATE_TEST_SUITE_P(OpenRiffFile, OpenWaysOut, ::testing::ValuesIn(WaysOut()), TByRowName());

TEST(OpenRiffFile, RootRecordOfARifxFile) {
  TTempFile file(FormHeader("WAVE", 0x24, true) + std::string(32, '\0'));
  TRecordingTarget target;
  OpenRiffFile(file.Path(), target);
  TInfo root = target.Tree.Info(0);
  EXPECT_EQ(root.ChunkID, "RIFX");
  EXPECT_EQ(root.ChunkPos, 12);
  EXPECT_EQ(root.ChunkSize, 32);
  EXPECT_EQ(target.Tree.Label(0), "RIFF:WAVE 32 bytes");
  EXPECT_TRUE(target.Origin.MSBFirst);
  EXPECT_EQ(target.Origin.FileName, file.Path());
}

// A 64-bit form's root names its own identifier, and the sizes its fields
// defer to ds64 for are in its records and labels in full; every other
// size keeps its field's reading.
TEST(OpenRiffFile, SizesInFullFromDs64) {
  const std::uint64_t data = std::uint64_t{5} << 30;
  TTempFile file(WideForm("BW64", "WAVE", Chunk("fmt ", std::string(16, '\1')) + Header("data", -1), data));
  TRecordingTarget target;
  OpenRiffFile(file.Path(), target);
  const TChunkTree& tree = target.Tree;
  ASSERT_EQ(tree.Count(), 4u);
  const TInfo root = tree.Info(0);
  EXPECT_EQ(root.ChunkID, "BW64");
  EXPECT_EQ(root.ChunkSize, -5);
  // ds64's form size counts the chunks the builder wrote: 36 + 24 + 8.
  EXPECT_EQ(root.ResolvedSize, 68);
  EXPECT_EQ(tree.Label(0), "BW64:WAVE 68 bytes");
  EXPECT_EQ(tree.Name(0), "BW64:WAVE");
  EXPECT_EQ(tree.Label(1), "ds64 28 bytes");
  EXPECT_FALSE(tree.Info(2).ResolvedSize);
  const TInfo sound = tree.Info(3);
  EXPECT_EQ(sound.ChunkSize, -1);
  EXPECT_EQ(sound.FullSize(), static_cast<std::int64_t>(data));
  EXPECT_EQ(tree.Label(3), "data 5368709120 bytes");
  const TListedNode listed = tree.Listed(3, 1);
  EXPECT_TRUE(listed.Resolved());
  EXPECT_FALSE(listed.PlainLabel());
}

// What ostrovane-dump says of a refused file: what its first bytes are.
TEST(ForeignFileKind, NamesWhatTheFirstBytesSay) {
  const struct {
    std::string Head;
    std::optional<std::string> Kind;
  } heads[] = {
      {"riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB"s, "a Sony Wave64 file"},
      {"FORM\0\0\0\x20"
       "AIFFCOMM"s,
       "an AIFF file (IFF FORM)"},
      {"FORM\0\0\0\x20"
       "AIFCFVER"s,
       "an AIFF-C file (IFF FORM)"},
      {"FORM\0\0\0\x20"
       "8SVX"s,
       "an IFF file (FORM)"},
      {"OggS\0\2"s, "an Ogg file"},
      {"fLaC\0\0\0\x22"s, "a FLAC file"},
      {"ID3\4\0"s, "an MP3 file with an ID3 tag"},
      {"\0\0\0\x20"
       "ftypisom"s,
       "an ISO media file (MP4, QuickTime and their kin)"},
      {"riff\0\0\0\0WAVE"s, std::nullopt},
      {"\xFF\xFB\x90\x64"s, std::nullopt},
      {"ft"s, std::nullopt},
  };
  for (const auto& [head, kind] : heads)
    EXPECT_EQ(ForeignFileKind({reinterpret_cast<const unsigned char*>(head.data()), head.size()}), kind) << head;
}

TEST(OpenRiffFile, MissingFileIsRefusedWithItsName) {
  TRecordingTarget target;
  OpenRiffFile("/nonexistent-folder/song.wav", target);
  EXPECT_EQ(target.Events, std::vector<std::string>{"locked: /nonexistent-folder/song.wav"});
}

TEST(NameCopy, KeepsAtMost255Characters) {
  EXPECT_EQ(NameCopy(std::string(300, 'a')), std::string(255, 'a'));
  EXPECT_EQ(NameCopy(std::string(255, 'a')), std::string(255, 'a'));
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";  // two bytes, one character
  EXPECT_EQ(NameCopy(wide), wide.substr(0, 510));
}

}  // namespace
}  // namespace ostrovane::testing
