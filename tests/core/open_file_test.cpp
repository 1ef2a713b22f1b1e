// The Open command's ways out: what it shows, in which order, and what it leaves.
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
