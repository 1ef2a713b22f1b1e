// --hex and --extract: every byte of a chunk's data, or of a window of it,
// as dump lines after their offsets or as the bytes themselves; what a
// chunk reaching past the end of the file gives; where binary may go.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump_runner.h"
#include "file_changes.h"
#include "platform/replacing_file.h"
#include "platform/utf8.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every byte value once, then "odd": 259 bytes, so the chunk has a pad byte.
std::string AllBytes() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes + "odd";
}

// Node 1 holds AllBytes at offset 20; node 2 ("LIST") holds node 3 "INAM"
// "abc"; node 4 is a chunk whose size reaches past the end of the file.
class ChunkData : public ::testing::Test {
 protected:
  const std::string Data = AllBytes();
  const TTempFile File{
      Form("WAVE", Chunk("data", Data) + List("INFO", Chunk("INAM", "abc")) + Header("tail", 100) + "0123456789")};
};

TEST_F(ChunkData, ExtractWritesTheDataAsStoredWithoutThePadByte) {
  const TRun data = Dump({"--extract", "1", File.Path()});
  EXPECT_EQ(data.Code, kExitSuccess) << data.Err;
  EXPECT_EQ(data.Err, "");
  EXPECT_EQ(data.Out, Data);
  EXPECT_EQ(Dump({"--extract", "3", File.Path()}).Out, "abc");
  // A list's data are its type and its chunks, as the range shows them.
  EXPECT_EQ(Dump({"--extract", "2", File.Path()}).Out, "INFO" + Chunk("INAM", "abc"));
}

TEST_F(ChunkData, AWindowIsCutToTheData) {
  struct TCase {
    std::vector<std::string> Window;
    std::string Bytes;
  } cases[] = {
      {{"--offset", "250"}, Data.substr(250)},
      {{"--offset", "250", "--length", "4"}, Data.substr(250, 4)},
      {{"--length", "1000"}, Data},  // at most the data
      {{"--offset", "259"}, ""},     // the end itself is a window of nothing
      {{"--length", "0"}, ""},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> arguments{"--extract", "1"};
    arguments.insert(arguments.end(), c.Window.begin(), c.Window.end());
    arguments.push_back(File.Path());
    const TRun run = Dump(arguments);
    EXPECT_EQ(run.Code, kExitSuccess) << c.Window.front();
    EXPECT_EQ(run.Out, c.Bytes) << c.Window.front();
  }
  const TRun past = Dump({"--hex", "1", "--offset", "260", File.Path()});
  EXPECT_EQ(past.Code, kExitUsage);
  EXPECT_EQ(past.Out, "");
  EXPECT_NE(past.Err.find("offset 260 is past the end of node 1's 259 bytes of data"), std::string::npos) << past.Err;
}

TEST_F(ChunkData, HexShowsEveryByteAsTheDumpsLinesAfterTheirOffsets) {
  const TRun run = Dump({"--hex", "1", File.Path()});
  EXPECT_EQ(run.Code, kExitSuccess) << run.Err;
  EXPECT_TRUE(IsDisplaySafe(run.Out, true)) << "no byte reaches the terminal as a control";
  std::istringstream lines(run.Out);
  std::vector<std::string> shown;
  for (std::string line; std::getline(lines, line);) shown.push_back(line);
  ASSERT_EQ(shown.size(), 33u);  // 259 bytes, eight a line
  // Offsets in the file, right-aligned to the widest.
  EXPECT_EQ(shown[0], " 20: 00 01 02 03 04 05 06 07 ........");
  EXPECT_EQ(shown[4], " 52: 20 21 22 23 24 25 26 27  !\"#$%&'");
  EXPECT_EQ(shown[10], "100: 50 51 52 53 54 55 56 57 PQRSTUVW");
  EXPECT_EQ(shown[31], "268: F8 F9 FA FB FC FD FE FF \xC3\xB8\xC3\xB9\xC3\xBA\xC3\xBB\xC3\xBC\xC3\xBD\xC3\xBE\xC3\xBF");
  EXPECT_EQ(shown[32], "276: 6F 64 64                odd");

  EXPECT_EQ(Dump({"--hex", "3", File.Path()}).Out, "300: 61 62 63                abc\n");
  EXPECT_EQ(Dump({"--hex", "1", "--offset", "3", "--length", "9", File.Path()}).Out,
            "23: 03 04 05 06 07 08 09 0A ........\n"
            "31: 0B                      .\n");
}

TEST_F(ChunkData, AChunkPastTheEndOfTheFileGivesWhatIsThereAndFailsWithOne) {
  for (const char* mode : {"--extract", "--hex"}) {
    const TRun run = Dump({mode, "4", File.Path()});
    EXPECT_EQ(run.Code, kExitIOError) << mode;
    EXPECT_EQ(run.Err, "ostrovane-dump: " + File.Path() + ": Read beyond end of file.\n") << mode;
    EXPECT_EQ(run.Out, mode == "--hex"s ? "312: 30 31 32 33 34 35 36 37 01234567\n320: 38 39                   89\n"
                                        : "0123456789")
        << mode;
  }
}

TEST_F(ChunkData, NodesThatAreNotThereAreUsageErrors) {
  for (const char* mode : {"--extract", "--hex"}) {
    const TRun run = Dump({mode, "5", File.Path()});
    EXPECT_EQ(run.Code, kExitUsage) << mode;
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("no node 5 in " + File.Path() + ", which has nodes 0 to 4"), std::string::npos) << run.Err;
  }
}

TEST(ChunkDataOfDamagedFiles, ANegativeSizeHasNoDataAndFailsWithOne) {
  const TTempFile file(Form("WAVE", Header("bad ", 0xFFFFFFF0)));
  for (const char* mode : {"--extract", "--hex"}) {
    const TRun run = Dump({mode, "1", file.Path()});
    EXPECT_EQ(run.Code, kExitIOError) << mode;
    EXPECT_EQ(run.Out, "") << mode;
    EXPECT_EQ(run.Err, "ostrovane-dump: " + file.Path() + ": Chunk size -16 is negative: no data.\n") << mode;
  }
}

TEST(ChunkDataOfDamagedFiles, RefusedFilesWriteNothing) {
  const TTempFile notRiff("not riff");
  const TRun run = Dump({"--extract", "0", notRiff.Path()});
  EXPECT_EQ(run.Code, kExitNotRiff);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(Dump({"--hex", "0", notRiff.Path() + ".missing"}).Code, kExitLocked);
}

class ExtractTo : public ChunkData {
 protected:
  std::string Output() const { return File.Path() + ".out"; }
  ~ExtractTo() override { std::filesystem::remove(Output()); }
};

TEST_F(ExtractTo, ATerminalGetsNoBinaryUnlessForced) {
  const TRun refused = Dump({"--extract", "1", File.Path()}, true);
  EXPECT_EQ(refused.Code, kExitUsage);
  EXPECT_EQ(refused.Out, "");
  EXPECT_NE(refused.Err.find("binary data are not written to a terminal"), std::string::npos) << refused.Err;

  EXPECT_EQ(Dump({"--extract", "1", "--force", File.Path()}, true).Out, Data);
  const TRun toFile = Dump({"--extract", "1", "-o", Output(), File.Path()}, true);
  EXPECT_EQ(toFile.Code, kExitSuccess) << toFile.Err;
  EXPECT_EQ(toFile.Out, "");
  EXPECT_EQ(ReadFile(Output()), Data);
  // Text is no danger to a terminal.
  EXPECT_EQ(Dump({"--hex", "3", File.Path()}, true).Code, kExitSuccess);
}

TEST_F(ExtractTo, TheOutputFileIsReplacedWithTheData) {
  std::ofstream(Output()) << std::string(5000, 'x');
  EXPECT_EQ(Dump({"--extract", "3", "--output", Output(), File.Path()}).Code, kExitSuccess);
  EXPECT_EQ(ReadFile(Output()), "abc");
  // Past the end: what is there, and the message.
  const TRun cut = Dump({"--extract", "4", "-o", Output(), File.Path()});
  EXPECT_EQ(cut.Code, kExitIOError);
  EXPECT_EQ(ReadFile(Output()), "0123456789");
}

TEST_F(ExtractTo, TheFileBeingReadIsNeverTheOutput) {
  const std::string before = ReadFile(File.Path());
  const TRun run = Dump({"--extract", "3", "-o", File.Path(), File.Path()});
  EXPECT_EQ(run.Code, kExitUsage);
  EXPECT_NE(run.Err.find("is the file being read"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadFile(File.Path()), before);
}

TEST_F(ExtractTo, AnOutputThatCannotBeWrittenFailsWithOneAndSaysWhy) {
  const TRun run = Dump({"--extract", "3", "-o", Output() + "/no/such/folder", File.Path()});
  EXPECT_EQ(run.Code, kExitIOError);
  EXPECT_NE(run.Err.find("cannot create " + Output() + "/no/such/folder: No such file or directory"), std::string::npos)
      << run.Err;
  // No node, no file: arguments are checked before anything is written.
  EXPECT_EQ(Dump({"--extract", "9", "-o", Output(), File.Path()}).Code, kExitUsage);
  EXPECT_FALSE(std::filesystem::exists(Output()));
}

// Where the file being read changes while the bytes are written: set by the
// test, acted on by the writer's hook at the first write.
std::string GChangedDuringTheWrite;

int FullDisk(std::int64_t) { return ENOSPC; }
int RemoveTheFileBeingRead(std::int64_t) {
  std::filesystem::remove(GChangedDuringTheWrite);
  return 0;
}
int RewriteTheFileBeingRead(std::int64_t) {
  RewriteKeepingTime(GChangedDuringTheWrite);
  return 0;
}

TEST_F(ExtractTo, AnExistingOutputStaysAsItWasOnAnyFailureAndTheReasonIsSaidOnce) {
  const TTempFile negative(Form("WAVE", Header("bad ", 0xFFFFFFF0)));
  const TTempFile rewritten(ReadFile(File.Path()));
  struct TCase {
    const char* Name;
    TReplacingFile::TWriteFault Fault;
    std::string File;
    std::string Said;
  } cases[] = {
      {"full disk", FullDisk, File.Path(), "cannot write " + Output() + ": No space left on device"},
      {"negative size", nullptr, negative.Path(), "Chunk size -16 is negative: no data."},
      {"removed while read", RemoveTheFileBeingRead, File.Path(),
       "The file is no longer there: it was removed or renamed after it was opened."},
      {"rewritten in place while read, its time put back", RewriteTheFileBeingRead, rewritten.Path(),
       "The file or its attributes changed since it was opened: open it again to see it as it is."},
  };
  for (const TCase& c : cases) {
    std::ofstream(Output()) << "older";
    GChangedDuringTheWrite = c.File;
    TReplacingFile::InjectWriteFault(c.Fault);
    const TRun run = Dump({"--extract", "1", "-o", Output(), c.File});
    TReplacingFile::InjectWriteFault(nullptr);
    EXPECT_EQ(run.Code, kExitIOError) << c.Name;
    EXPECT_EQ(run.Err, "ostrovane-dump: " + c.File + ": " + c.Said + "\n") << c.Name;
    EXPECT_EQ(ReadFile(Output()), "older") << c.Name;
  }
}

}  // namespace
}  // namespace ostrovane::testing
