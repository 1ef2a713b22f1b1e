// The one writer of a chunk's bytes: the target takes the bytes only when
// all were read from the walked file as it was walked and are on the disk;
// any failure, cancel or change leaves an older target as it was, no
// temporary file, and a reason in the system's words.
#include "inspect/chunk_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Three blocks and a bit, so that a change can come between two blocks.
const std::int64_t kLength = 3 * static_cast<std::int64_t>(kStreamBlock) + 17;

std::string SourceBytes() {
  std::string bytes(static_cast<std::size_t>(kLength), '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>('a' + at % 23);
  // A block of zeros, which the copy leaves as a hole.
  std::fill_n(bytes.begin() + kStreamBlock, kStreamBlock, '\0');
  return bytes;
}

class ChunkWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("chunk-writer-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    Target = (Folder / "out.raw").string();
  }
  void TearDown() override {
    TReplacingFile::InjectWriteFault(nullptr);
    fs::remove_all(Folder);
  }
  TFileOrigin Walked() const { return {Source.Path(), false, IdentityOfName(Source.Path())}; }
  void Write(const TWriteProgress& progress = {}) {
    TWalkedFile from(Walked());
    WriteRangeToFile(from, {0, kLength}, Target, progress);
  }
  // Every name in the folder, in order.
  std::string Left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder)) names.insert(entry.path().filename().string());
    std::string listed;
    for (const std::string& name : names) listed += name + " ";
    return listed;
  }

  const std::string Bytes = SourceBytes();
  TTempFile Source{Bytes};
  fs::path Folder;
  std::string Target;
};

TEST_F(ChunkWriter, WritesTheBytesAsTheyAreHolesIncluded) {
  Write();
  EXPECT_EQ(Contents(Target), Bytes);
  EXPECT_EQ(Left(), "out.raw ");
  // An empty range makes an empty file.
  TWalkedFile from(Walked());
  WriteRangeToFile(from, {5, 0}, Target);
  EXPECT_EQ(Contents(Target), "");
}

// Each failure comes after the first block is written, with an older file
// under the target's name.
struct TFailure {
  const char* Name;
  std::function<void(const std::string& source)> AfterFirstBlock;
  const char* Said;
};

int NoSpaceAfterFirstBlock(std::int64_t written) { return written > 0 ? ENOSPC : 0; }

TEST_F(ChunkWriter, AnyFailureLeavesTheOlderTargetAndNothingElse) {
  const std::string older = "older";
  const TFailure failures[] = {
      {"removed", [](const std::string& source) { fs::remove(source); },
       "The file is no longer there: it was removed or renamed after it was opened"},
      {"cut short", [](const std::string& source) { fs::resize_file(source, kStreamBlock + 10); },
       "The file has changed since it was opened: open it again to see it as it is"},
      {"grown", [](const std::string& source) { std::ofstream(source, std::ios::app) << "more"; },
       "The file has changed since it was opened: open it again to see it as it is"},
      {"rewritten in place",
       [](const std::string& source) {
         std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(5);
         file << "XYZ";
       },
       "The file has changed since it was opened: open it again to see it as it is"},
      {"replaced by rename",
       [](const std::string& source) {
         const std::string other = source + ".new";
         std::ofstream(other, std::ios::binary) << SourceBytes();
         fs::rename(other, source);
       },
       "The file has changed since it was opened: open it again to see it as it is"},
  };
  for (const TFailure& failure : failures) {
    Source.Write(Bytes);
    std::ofstream(Target) << older;
    bool changed = false;
    try {
      Write([&](std::int64_t) {
        if (!changed) failure.AfterFirstBlock(Source.Path());
        changed = true;
        return true;
      });
      ADD_FAILURE() << failure.Name << ": no failure";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message, failure.Said) << failure.Name;
    }
    EXPECT_EQ(Contents(Target), older) << failure.Name;
    EXPECT_EQ(Left(), "out.raw ") << failure.Name;
  }
}

TEST_F(ChunkWriter, AFullDiskOrACancelLeavesTheOlderTarget) {
  std::ofstream(Target) << "older";
  TReplacingFile::InjectWriteFault(NoSpaceAfterFirstBlock);
  try {
    Write();
    ADD_FAILURE() << "no failure";
  } catch (const EWriteFailed& error) {
    EXPECT_EQ(error.Reason, "No space left on device");
    EXPECT_EQ(error.Message, "cannot write " + Target + ": No space left on device");
  }
  TReplacingFile::InjectWriteFault(nullptr);
  EXPECT_THROW(Write([](std::int64_t written) { return written < 2 * std::int64_t{kStreamBlock}; }), EWriteCancelled);
  EXPECT_EQ(Contents(Target), "older");
  EXPECT_EQ(Left(), "out.raw ");
  // A folder that is not there is said, by the target's name.
  Target = (Folder / "no" / "out.raw").string();
  try {
    Write();
    ADD_FAILURE() << "no failure";
  } catch (const EWriteFailed& error) {
    EXPECT_EQ(error.Message, "cannot create " + Target + ": No such file or directory");
  }
}

TEST_F(ChunkWriter, NeverOverTheWalkedFileByAnyName) {
  const std::string hard = (Folder / "hard").string();
  const std::string soft = (Folder / "soft").string();
  fs::create_hard_link(Source.Path(), hard);
  fs::create_symlink(Source.Path(), soft);
  for (const std::string& name : {Source.Path(), hard, soft}) {
    Target = name;
    EXPECT_THROW(Write(), ETargetIsSource) << name;
  }
  EXPECT_EQ(Contents(Source.Path()), Bytes);
  EXPECT_EQ(Left(), "hard soft ");
}

mode_t ModeOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
  return info.st_mode & 07777;
}

TEST_F(ChunkWriter, ModesAndLinksAreKeptAsASaveKeepsThem) {
  for (const mode_t mask : {022, 077}) {
    fs::remove(Target);
    const mode_t before = ::umask(mask);
    Write();
    ::umask(before);
    EXPECT_EQ(ModeOf(Target), 0666 & ~mask) << "a new file, umask " << mask;
  }
  ASSERT_EQ(::chmod(Target.c_str(), 0640), 0);
  Write();
  EXPECT_EQ(ModeOf(Target), 0640u) << "an existing file";
  // A link stays a link: the file it names takes the bytes.
  const std::string link = (Folder / "link").string();
  fs::create_symlink(Target, link);
  std::ofstream(Target) << "older";
  Target = link;
  Write();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(link), Bytes);
  EXPECT_EQ(Left(), "link out.raw ");
}

}  // namespace
}  // namespace ostrovane::testing
