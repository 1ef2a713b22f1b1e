// The file layer: codes and messages, exact reads through the buffer, names that are no regular file.
#include "platform/untyped_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "file_changes.h"
#include "platform/io_error.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

TEST(IOError, MessagesOfTheTableAndOtherCodes) {
  const std::pair<int, const char*> table[] = {{2, "File not found"},
                                               {3, "Invalid filename"},
                                               {4, "Too many open files"},
                                               {5, "File access denied"},
                                               {100, "Read beyond end of file"},
                                               {101, "Disk full"},
                                               {106, "Invalid numeric input"},
                                               {kFileNotOpen, "I/O error 103"},
                                               {32, "I/O error 32"},
                                               {0, "I/O error 0"}};
  for (auto [code, message] : table) EXPECT_EQ(EInOutError(code).Message, message);
}

TEST(IOError, ErrnoTranslatesWhereTheMeaningMatches) {
  const std::tuple<int, int, const char*> table[] = {
      {ENOENT, 2, "File not found"},      {ENOTDIR, 3, "Invalid filename"},  {ENAMETOOLONG, 3, "Invalid filename"},
      {EMFILE, 4, "Too many open files"}, {EACCES, 5, "File access denied"}, {EROFS, 5, "File access denied"},
      {EISDIR, 5, "File access denied"},  {EIO, 5, "I/O error 5"},           {ENOSPC, ENOSPC, "I/O error 28"}};
  for (auto [error, code, message] : table) {
    EInOutError translated = IOErrorFromErrno(error);
    EXPECT_EQ(translated.ErrorCode, code) << error;
    EXPECT_EQ(translated.Message, message) << error;
  }
}

// Every operation on a file that is not open fails alike.
TEST(UntypedFile, EveryOperationOnAFileNotOpenFailsWithCode103) {
  TUntypedFile file;
  unsigned char byte = 0;
  const std::function<void()> operations[] = {
      [&] { file.BlockRead(&byte, 1); }, [&] { file.ReadUpTo(&byte, 1); }, [&] { file.Seek(0); },
      [&] { file.FilePos(); },           [&] { file.FileSize(); },         [&] { file.Close(); }};
  for (const auto& operation : operations) {
    try {
      operation();
      ADD_FAILURE() << "an operation on a file not open went through";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.ErrorCode, kFileNotOpen);
      EXPECT_EQ(error.Message, "I/O error 103");
    }
  }
}

TEST(UntypedFile, ReadsExactlyWhatTheFileHoldsAtAnyPosition) {
  std::string bytes(300000, '\0');
  std::mt19937 random(7);
  for (char& byte : bytes) byte = static_cast<char>(random());
  TTempFile temp(bytes);
  TUntypedFile file;
  ASSERT_EQ(file.Open(temp.Path()), 0);
  // Short hops, long jumps and reads across block edges, as a walk makes them.
  std::int64_t position = 0;
  for (int i = 0; i < 5000; ++i) {
    std::size_t length = 1 + random() % 1024;
    position = i % 3 == 0 ? random() % (bytes.size() - length)
                          : std::min<std::int64_t>(position + random() % 700, bytes.size() - length);
    file.Seek(position);
    std::string read(length, '\0');
    file.BlockRead(read.data(), length);
    ASSERT_EQ(read, bytes.substr(position, length)) << "at " << position;
    ASSERT_EQ(file.FilePos(), position + static_cast<std::int64_t>(length));
  }
  file.Close();
}

// Reads at an offset between the walk's buffered reads: neither moves the other.
TEST(UntypedFile, ReadsAtAnOffsetLeaveTheWalksPositionAndBlock) {
  std::string bytes(200000, '\0');
  std::mt19937 random(11);
  for (char& byte : bytes) byte = static_cast<char>(random());
  TTempFile temp(bytes);
  TUntypedFile file;
  ASSERT_EQ(file.Open(temp.Path()), 0);
  TReadBlock headers(file);
  for (std::int64_t position = 0; position + 16 < static_cast<std::int64_t>(bytes.size()); position += 997) {
    std::string walked(8, '\0');
    file.BlockRead(walked.data(), 4);
    const std::int64_t at = random() % (bytes.size() - 300);
    std::string other(1 + random() % 300, '\0');
    file.ReadExactAt(at, other.data(), other.size());
    ASSERT_EQ(other, bytes.substr(at, other.size()));
    std::string header(8, '\0');
    headers.ReadExactAt(at + 1, header.data(), 8);
    ASSERT_EQ(header, bytes.substr(at + 1, 8));
    file.BlockRead(walked.data() + 4, 4);
    ASSERT_EQ(walked, bytes.substr(position, 8)) << "at " << position;
    ASSERT_EQ(file.FilePos(), position + 8);
    file.Seek(position + 997);
  }
  char buffer[8];
  EXPECT_EQ(file.ReadAt(static_cast<std::int64_t>(bytes.size()) - 3, buffer, 8), 3u);
  EXPECT_THROW(file.ReadExactAt(static_cast<std::int64_t>(bytes.size()) - 3, buffer, 8), EInOutError);
  EXPECT_THROW(headers.ReadExactAt(static_cast<std::int64_t>(bytes.size()) - 3, buffer, 8), EInOutError);
  EXPECT_THROW(file.ReadAt(-1, buffer, 1), EInOutError);
}

// Only the change time tells a rewrite whose modification time was put back.
TEST(FileIdentity, ARewriteWithItsOldTimeStillDiffers) {
  TTempFile temp(std::string(64, 'a'));
  const TFileIdentity before = IdentityOfName(temp.Path());
  RewriteKeepingTime(temp.Path());
  const TFileIdentity after = IdentityOfName(temp.Path());
  EXPECT_EQ(after.ModifiedNs, before.ModifiedNs);
  EXPECT_NE(after, before);
  EXPECT_TRUE(after.SameButChangeTime(before));
  ASSERT_EQ(::chmod(temp.Path().c_str(), 0600), 0);
  EXPECT_NE(IdentityOfName(temp.Path()), after);
}

TEST(UntypedFile, ShortReadIsCode100AndSeekPastTheEndIsNot) {
  TTempFile temp("0123456789");
  TUntypedFile file;
  ASSERT_EQ(file.Open(temp.Path()), 0);
  char buffer[8];
  file.Seek(4);
  try {
    file.BlockRead(buffer, 8);
    FAIL() << "read past the end";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode, 100);
    EXPECT_EQ(error.Message, "Read beyond end of file");
  }
  EXPECT_EQ(file.FilePos(), 4);
  file.Seek(1000);
  EXPECT_THROW(file.BlockRead(buffer, 1), EInOutError);
  EXPECT_THROW(file.Seek(-1), EInOutError);
  file.BlockRead(buffer, 0);
}

TEST(UntypedFile, ReadUpToStopsAtTheEndAndBypassesTheBlock) {
  TTempFile temp("0123456789");
  TUntypedFile file;
  ASSERT_EQ(file.Open(temp.Path()), 0);
  char byte;
  file.BlockRead(&byte, 1);  // the block now holds the whole file
  const int writer = ::open(temp.Path().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::pwrite(writer, "ABCD", 4, 2), 4);
  ::close(writer);
  char buffer[16] = {};
  file.Seek(1);
  EXPECT_EQ(file.ReadUpTo(buffer, 5), 5u);
  EXPECT_EQ(std::string(buffer, 5), "1ABCD");  // what the file holds now
  EXPECT_EQ(file.FilePos(), 6);
  EXPECT_EQ(file.ReadUpTo(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file.ReadUpTo(buffer, sizeof buffer), 0u);
  file.Seek(1000);
  EXPECT_EQ(file.ReadUpTo(buffer, sizeof buffer), 0u);
  EXPECT_EQ(file.FilePos(), 1000);
  file.Seek(0);
  file.BlockRead(buffer, 3);  // the block is read afresh after it
  EXPECT_EQ(std::string(buffer, 3), "01A");
}

TEST(UntypedFile, ReadsWhatTheFileHoldsNowNotWhatWasBuffered) {
  TTempFile temp(std::string(100, 'a'));
  TUntypedFile file;
  ASSERT_EQ(file.Open(temp.Path()), 0);
  char byte;
  file.BlockRead(&byte, 1);
  ASSERT_EQ(::truncate(temp.Path().c_str(), 10), 0);
  file.Seek(50);
  EXPECT_THROW(file.BlockRead(&byte, 1), EInOutError);
}

TEST(UntypedFile, OnlyRegularFilesOpen) {
  TTempFile temp("RIFF");
  std::string fifo = temp.Path() + ".fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string dangling = temp.Path() + ".link";
  ASSERT_EQ(::symlink("/nonexistent/ostrovane", dangling.c_str()), 0);
  const std::pair<std::string, int> table[] = {
      {temp.Path(), 0}, {"/nonexistent-folder/file.wav", 2}, {temp.Path() + "/below-a-file", 3}, {"", 2}, {"/tmp", 5},
      {fifo, 2},         // would block an ordinary open until a writer comes
      {"/dev/zero", 2},  // would read forever
      {dangling, 2},    {std::string(5000, 'n'), 3},
  };
  for (const auto& [name, code] : table) {
    TUntypedFile file;
    EXPECT_EQ(file.Open(name), code) << name.substr(0, 80);
    EXPECT_EQ(file.IsOpen(), code == 0);
  }
  ::unlink(fifo.c_str());
  ::unlink(dangling.c_str());
}

TEST(UntypedFile, ReadOnlyFilesOpen) {
  TTempFile temp("RIFF");
  ASSERT_EQ(::chmod(temp.Path().c_str(), 0444), 0);
  TUntypedFile file;
  EXPECT_EQ(file.Open(temp.Path()), 0);
}

// Writers that lock the file exclusively keep us out, as far as Linux lets
// a reader say "others may read but not write".
TEST(UntypedFile, AFileLockedForWritingIsRefused) {
  TTempFile temp("RIFF");
  int writer = ::open(temp.Path().c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  TUntypedFile file;
  EXPECT_EQ(file.Open(temp.Path()), 5);
  ::close(writer);
  EXPECT_EQ(file.Open(temp.Path()), 0);
}

TEST(UntypedFile, ResetRaisesTheMessage) {
  TUntypedFile file;
  try {
    file.Reset("/nonexistent-folder/x");
    FAIL();
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Message, "File not found");
  }
}

}  // namespace
}  // namespace ostrovane::testing
