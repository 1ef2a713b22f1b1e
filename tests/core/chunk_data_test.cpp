// A chunk's data streamed: the window in the file, blocks that end where
// the file ends, and dump lines after their offsets whatever the pieces.
#include "inspect/chunk_data.h"

#include <random>

#include <gtest/gtest.h>

#include "inspect/chunk_view.h"
#include "platform/io_error.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

TEST(WindowRange, CutToTheDataAndNothingPastTheirEnd) {
  struct TCase {
    std::int32_t Size;
    std::uint64_t Offset;
    std::optional<std::uint64_t> Length;
    std::optional<TFileRange> Range;
  } cases[] = {
      {100, 0, std::nullopt, TFileRange{20, 100}},
      {100, 10, 5, TFileRange{30, 5}},
      {100, 10, 500, TFileRange{30, 90}},
      {100, 100, std::nullopt, TFileRange{120, 0}},
      {100, 101, std::nullopt, std::nullopt},
      {100, ~std::uint64_t{0}, std::nullopt, std::nullopt},
      {0, 0, std::nullopt, TFileRange{20, 0}},
      {-16, 0, std::nullopt, TFileRange{20, 0}},
      {2147483647, 2147483000, ~std::uint64_t{0}, TFileRange{2147483020, 647}},
  };
  for (const TCase& c : cases) {
    const auto range = WindowRange(TInfo{c.Size, 20, "data"}, TDataWindow{c.Offset, c.Length});
    ASSERT_EQ(range.has_value(), c.Range.has_value()) << c.Size << " " << c.Offset;
    if (!range) continue;
    EXPECT_EQ(range->Start, c.Range->Start) << c.Size << " " << c.Offset;
    EXPECT_EQ(range->Length, c.Range->Length) << c.Size << " " << c.Offset;
  }
}

std::string RandomBytes(std::size_t count) {
  std::mt19937 random(11);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

TEST(StreamRange, FullBlocksThenWhatIsLeftThenTheEndOfTheFile) {
  const std::string bytes = RandomBytes(2 * kStreamBlock + 1000);
  const TTempFile file(bytes);
  std::vector<std::size_t> blocks;
  std::string got;
  const auto collect = [&](const unsigned char* data, std::size_t length) {
    blocks.push_back(length);
    got.append(reinterpret_cast<const char*>(data), length);
  };
  StreamRange(file.Path(), {7, static_cast<std::int64_t>(bytes.size()) - 7}, collect);
  EXPECT_EQ(blocks, (std::vector<std::size_t>{kStreamBlock, kStreamBlock, 993}));
  EXPECT_EQ(got, bytes.substr(7));

  // Reaching past the end: every byte there is handed over first.
  blocks.clear();
  got.clear();
  try {
    StreamRange(file.Path(), {100, static_cast<std::int64_t>(bytes.size())}, collect);
    FAIL() << "a range past the end of the file";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode, kReadBeyondEndOfFile);
  }
  EXPECT_EQ(got, bytes.substr(100));
  EXPECT_THROW(StreamRange(file.Path(), {static_cast<std::int64_t>(bytes.size()) + 5, 1}, collect), EInOutError);
  StreamRange(file.Path() + ".missing", {0, 0}, collect);  // nothing to read opens nothing
  EXPECT_THROW(StreamRange(file.Path() + ".missing", {0, 1}, collect), EInOutError);
}

// A block is what the range holds of the file, up to kStreamBlock: a size
// field that claims a gigabyte of a small file takes no megabyte of memory.
TEST(StreamBlockSize, WhatTheRangeHoldsOfTheFileUpToTheBlock) {
  constexpr auto kBlock = static_cast<std::int64_t>(kStreamBlock);
  struct TCase {
    TFileRange Range;
    std::int64_t FileSize;
    std::size_t Block;
  } cases[] = {
      {{20, 100}, 1000, 100},                        // a small chunk
      {{20, std::int64_t{1} << 30}, 1000, 980},      // a size that claims more than the file holds
      {{20, 3 * kBlock}, 4 * kBlock, kStreamBlock},  // big data: whole blocks
      {{20, kBlock + 1}, 20 + kBlock + 1, kStreamBlock},
      {{1000, 8}, 1000, 1},  // nothing held: a byte, for the read that finds the end
      {{2000, 8}, 1000, 1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(StreamBlockSize(c.Range, c.FileSize), c.Block) << c.Range.Start << " " << c.Range.Length;
}

// One open file serves every range: the name is not opened again, so a
// name gone since the open still streams, range after range.
TEST(StreamRange, ThroughAnOpenFileRangeAfterRange) {
  const std::string bytes = RandomBytes(5000);
  std::string got;
  const auto collect = [&](const unsigned char* data, std::size_t length) {
    got.append(reinterpret_cast<const char*>(data), length);
  };
  TUntypedFile file;
  {
    const TTempFile named(bytes);
    file.Reset(named.Path());
  }
  StreamRange(file, {4000, 500}, collect);
  StreamRange(file, {10, 20}, collect);
  EXPECT_EQ(got, bytes.substr(4000, 500) + bytes.substr(10, 20));
  got.clear();
  EXPECT_THROW(StreamRange(file, {4990, 1 << 30}, collect), EInOutError);
  EXPECT_EQ(got, bytes.substr(4990));
  StreamRange(file, {0, 3}, collect);  // still open after a failed range
  EXPECT_EQ(got, bytes.substr(4990) + bytes.substr(0, 3));
}

std::string OffsetDump(const std::string& bytes, std::int64_t start, const std::vector<std::size_t>& pieces) {
  TOffsetDump dump({start, static_cast<std::int64_t>(bytes.size())});
  std::string out;
  std::size_t done = 0;
  for (std::size_t piece : pieces) {
    dump.Add(reinterpret_cast<const unsigned char*>(bytes.data()) + done, piece, out);
    done += piece;
  }
  dump.Finish(out);
  return out;
}

TEST(OffsetDump, LinesAreTheSameWhateverPiecesTheBytesComeIn) {
  const std::string bytes = RandomBytes(203);
  const std::string whole = OffsetDump(bytes, 95, {203});
  const std::vector<std::string> lines = DumpLines(reinterpret_cast<const unsigned char*>(bytes.data()), 203);
  ASSERT_EQ(lines.size(), 26u);
  // Offsets right-aligned to the widest, "95" to "295".
  EXPECT_EQ(whole.substr(0, 5 + lines[0].size()), " 95: " + lines[0]);
  EXPECT_EQ(whole.substr(whole.size() - 6 - lines[25].size()), "295: " + lines[25] + "\n");
  for (const auto& pieces : std::vector<std::vector<std::size_t>>{
           {1, 202}, {7, 9, 187}, {3, 3, 3, 3, 3, 188}, {0, 8, 0, 195}, {200, 3}, {202, 1}})
    EXPECT_EQ(OffsetDump(bytes, 95, pieces), whole) << pieces.front() << " " << pieces[1];
  EXPECT_EQ(OffsetDump("", 95, {}), "");
}

}  // namespace
}  // namespace ostrovane::testing
