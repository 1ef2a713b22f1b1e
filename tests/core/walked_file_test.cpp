// Readers of a walked file: each read names its offset, so that readers of
// one open file never move one another; a file that changed since the walk,
// or while it was read, is said to be so and none of its bytes are taken.
#include "chunks/walked_file.h"

#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "chunks/open_file.h"
#include "file_changes.h"
#include "inspect/chunk_data.h"
#include "inspect/chunk_view.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

// Bytes that differ at every offset that matters: a byte read from the
// wrong place shows.
std::string Noise(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(length, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A file walked as the Open command walks it, and its walked file.
struct TWalked {
  explicit TWalked(const std::string& bytes) : Temp(bytes) {
    OpenRiffFile(Temp.Path(), Target);
    Walked.Reset(Target.Origin);
  }
  TTempFile Temp;
  TOpenIntoTree Target;
  TWalkedFile Walked;
};

// Sets the hook for as long as it lives.
struct THook {
  explicit THook(std::function<void(TReadMoment)> hook) { ReadHookForTests = std::move(hook); }
  ~THook() { ReadHookForTests = nullptr; }
  THook(const THook&) = delete;
  THook& operator=(const THook&) = delete;
};

constexpr std::int64_t kData = 20;  // where the only chunk's data begin

std::string Streamed(TWalkedFile& walked, const TFileRange& range) {
  std::string bytes;
  StreamRange(walked, range, [&](const unsigned char* data, std::size_t length) {
    bytes.append(reinterpret_cast<const char*>(data), length);
  });
  return bytes;
}

TEST(WalkedFile, ReadersAtRandomOffsetsInsideAStreamGetTheFilesBytes) {
  const std::string data = Noise(3 * kStreamBlock + 1000, 1);
  TWalked file(Form("WAVE", Chunk("data", data)));
  const std::string bytes = Form("WAVE", Chunk("data", data));
  std::mt19937 random(2);
  int reads = 0;
  std::string streamed;
  StreamRange(file.Walked, {kData, static_cast<std::int64_t>(data.size())},
              [&](const unsigned char* block, std::size_t length) {
                streamed.append(reinterpret_cast<const char*>(block), length);
                // A repaint's or a tooltip's reads between the blocks.
                for (int i = 0; i < 50; ++i, ++reads) {
                  const std::int64_t at = random() % static_cast<std::int64_t>(bytes.size());
                  const std::vector<unsigned char> read = file.Walked.ReadPresent(at, 1 + random() % 300);
                  ASSERT_EQ(std::string(read.begin(), read.end()),
                            bytes.substr(static_cast<std::size_t>(at), read.size()));
                }
                const std::vector<std::string> dump = ReadDump(file.Walked, TInfo{4, 8, "RIFF"}, 4);
                ASSERT_EQ(dump, DumpLines(reinterpret_cast<const unsigned char*>(bytes.data()) + 8, 4));
              });
  EXPECT_GT(reads, 0);
  EXPECT_EQ(streamed, data);
}

TEST(WalkedFile, ReadersOnThreadsGetWhatOneReaderGets) {
  const std::string data = Noise(std::size_t{4} << 20, 3);
  const std::string bytes = Form("WAVE", Chunk("data", data));
  TWalked file(bytes);
  file.Walked.File();  // opened once, before the readers start
  std::vector<std::thread> readers;
  std::vector<int> wrong(4, 0);
  for (unsigned reader = 0; reader < 4; ++reader) {
    readers.emplace_back([&, reader] {
      if (reader == 0) {
        wrong[reader] = Streamed(file.Walked, {kData, static_cast<std::int64_t>(data.size())}) != data;
        return;
      }
      std::mt19937 random(reader);
      for (int i = 0; i < 2000; ++i) {
        const std::int64_t at = random() % static_cast<std::int64_t>(bytes.size());
        const std::vector<unsigned char> read = file.Walked.ReadPresent(at, 1 + random() % 5000);
        wrong[reader] +=
            std::string(read.begin(), read.end()) != bytes.substr(static_cast<std::size_t>(at), read.size());
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Each reader of the walked file, and what it raised.
struct TReader {
  const char* What;
  std::function<void(TWalkedFile&)> Read;
};

const TReader kReaders[] = {
    {"read present", [](TWalkedFile& walked) { walked.ReadPresent(kData, 8); }},
    {"stream",
     [](TWalkedFile& walked) {
       Streamed(walked, {kData, 8});
     }},
    {"dump",
     [](TWalkedFile& walked) {
       ReadDump(walked, TInfo{kData, 8, "data"}, 8);
     }},
};

TEST(WalkedFile, EachChangeSinceTheWalkIsSaidByEveryReader) {
  const std::string bytes = Form("WAVE", Chunk("data", Noise(64, 4)));
  for (const TFileChange& change : FileChanges()) {
    for (const TReader& reader : kReaders) {
      SCOPED_TRACE(std::string(change.What) + ", " + reader.What);
      TWalked file(bytes);
      change.Make(file.Temp.Path());
      std::string said;
      try {
        reader.Read(file.Walked);
        ADD_FAILURE() << "read as if unchanged";
      } catch (const EInOutError& error) {
        said = "io: " + error.Message;
      } catch (const EFileRemoved& error) {
        said = "removed: " + error.Message;
      } catch (const EFileChanged& error) {
        said = "changed: " + error.Message;
      }
      const bool dump = std::string(reader.What) == "dump";
      const char* expected =
          change.Removes ? dump ? "io: File not found"
                                : "removed: The file is no longer there: it was removed or renamed after it was opened"
          : change.Make == RewriteKeepingTime
              ? "changed: The file or its attributes changed since it was opened: open it again to see it as it is"
              : "changed: The file has changed since it was opened: open it again to see it as it is";
      EXPECT_EQ(said, expected);
    }
  }
}

// A file cut short once it was held open: a reader that finds the walked
// bytes missing says the change, not a read beyond the end of the file.
TEST(WalkedFile, AFileCutShortOnceOpenIsSaidToHaveChanged) {
  const std::string bytes = Form("WAVE", Chunk("data", Noise(64, 7)));
  for (const TReader& reader : kReaders) {
    SCOPED_TRACE(reader.What);
    TWalked file(bytes);
    file.Walked.File();
    FileChanges()[0].Make(file.Temp.Path());
    try {
      reader.Read(file.Walked);
      ADD_FAILURE() << "read as if unchanged";
    } catch (const EFileChanged& error) {
      EXPECT_EQ(error.Message, "The file has changed since it was opened: open it again to see it as it is");
    }
  }
}

// The held file may change while a long read goes on: the bytes are handed
// over, then the read fails, before any caller can take them as the file's.
TEST(WalkedFile, AChangeDuringALongReadFailsIt) {
  const std::string data = Noise(2 * kStreamBlock + 5, 5);
  const std::string bytes = Form("WAVE", Chunk("data", data));
  const TFileRange all{kData, static_cast<std::int64_t>(data.size())};
  const std::function<void(TWalkedFile&)> longReads[] = {
      [&](TWalkedFile& walked) { Streamed(walked, all); },
      [&](TWalkedFile& walked) { walked.ReadPresent(all.Start, all.Length); },
  };
  for (const TFileChange& change : FileChanges()) {
    for (std::size_t read = 0; read < std::size(longReads); ++read) {
      SCOPED_TRACE(std::string(change.What) + ", read " + std::to_string(read));
      TWalked file(bytes);
      file.Walked.File();
      bool changed = false;
      const THook hook([&](TReadMoment moment) {
        if (moment != TReadMoment::Copied || changed) return;
        changed = true;
        change.Make(file.Temp.Path());
      });
      // Even a rename or a removal moves the held file's change time: its
      // links are counted there.
      EXPECT_THROW(longReads[read](file.Walked), EFileChanged);
      EXPECT_TRUE(changed);
      // Once seen, the change stays said.
      EXPECT_THROW(file.Walked.ReadPresent(kData, 1), EFileChanged);
    }
  }
}

// A short read makes no second check: a decoder of a million chunks reads each.
TEST(WalkedFile, ShortReadsAreNotCheckedAgain) {
  TWalked file(Form("WAVE", Chunk("data", Noise(64, 6))));
  int copied = 0;
  const THook hook([&](TReadMoment moment) { copied += moment == TReadMoment::Copied; });
  file.Walked.ReadPresent(kData, 64);
  EXPECT_EQ(copied, 0);
}

}  // namespace
}  // namespace ostrovane::testing
