// The chunk view: range captions, the grey state, and the dump's exact lines.
#include "inspect/chunk_view.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/io_error.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

TEST(DescribeChunk, RangeCaptionsAndDumpLengths) {
  struct TCase {
    std::int32_t Size;
    const char* Range;
    std::int32_t DumpLength;
  };
  // The last offset is start + size - 1: 20 + 12 - 1 = 31. The note begins at 1025 bytes, not at
  // 1024. Size -16 gives an end before the start, 20 - 16 - 1 = 3, and nothing to dump. The
  // largest size ends at 2147483666, beyond 32 signed bits, so the sum needs a wider type.
  const TCase cases[] = {
      {0, "no data. Chunksize=0", 0},
      {1, "offset 20", 1},
      {12, "offset 20 to 31", 12},
      {1024, "offset 20 to 1043", 1024},
      {1025, "offset 20 to 1044\r(only first 1024 bytes shown)", 1024},
      {-16, "offset 20 to 3", 0},
      {2147483647, "offset 20 to 2147483666\r(only first 1024 bytes shown)", 1024},
  };
  for (const TCase& chunk : cases) {
    TChunkView view = DescribeChunk(TInfo{chunk.Size, 20, "data"});
    EXPECT_EQ(view.RangeCaption, chunk.Range) << chunk.Size;
    EXPECT_EQ(view.DumpLength, chunk.DumpLength) << chunk.Size;
    // For a plain identifier grey means exactly size zero; the negative size has nothing to dump
    // either, yet is not grey.
    EXPECT_EQ(view.Grey, chunk.Size == 0) << chunk.Size;
    EXPECT_EQ(view.IdCaption, "data");
  }
}

// The match is on case and full length. Size 5000 is above the dump's limit, so a container
// wrongly taken for plain data would show up in the dump length and the note as well as in Grey.
TEST(DescribeChunk, OnlyExactContainerIdentifiersAreGrey) {
  const std::pair<const char*, bool> cases[] = {{"RIFF", true},  {"LIST", true}, {"RIFX", true}, {"list", false},
                                                {"riff", false}, {"LIS", false}, {"", false}};
  for (auto [id, grey] : cases) {
    TChunkView view = DescribeChunk(TInfo{5000, 12, id});
    EXPECT_EQ(view.Grey, grey) << id;
    EXPECT_EQ(view.DumpLength, grey ? 0 : 1024) << id;
    // Containers get no note, however large.
    EXPECT_EQ(view.RangeCaption, grey ? "offset 12 to 5011" : "offset 12 to 5011\r(only first 1024 bytes shown)") << id;
  }
}

// Byte i is 'A' + i % 26, so a dump line shows which offset it came from.
std::string Bytes(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>('A' + i % 26);
  return bytes;
}

std::vector<std::string> Dump(const std::string& bytes) {
  return DumpLines(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(DumpLines, EightBytesALineCharactersFromColumn25) {
  // The length is given because the bytes include NULs; a string built from the literal alone
  // would stop after six. Each byte takes three columns, so 8 * 3 = 24 come before the characters,
  // and a short line is padded to the same place.
  EXPECT_EQ(Dump(std::string("RIFF$\x08\0\0WAVE", 12)),
            (std::vector<std::string>{"52 49 46 46 24 08 00 00 RIFF$...", "57 41 56 45             WAVE"}));
  EXPECT_EQ(Dump("A"), std::vector<std::string>{"41                      A"});
  EXPECT_EQ(Dump(Bytes(8)), std::vector<std::string>{"41 42 43 44 45 46 47 48 ABCDEFGH"});
  EXPECT_EQ(Dump(Bytes(9)),
            (std::vector<std::string>{"41 42 43 44 45 46 47 48 ABCDEFGH", "49                      I"}));
  EXPECT_TRUE(Dump("").empty());
}

TEST(DumpLines, EveryByteValueInTheCharacterColumn) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::vector<std::string> lines = Dump(all);
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], "00 01 02 03 04 05 06 07 ........");
  EXPECT_EQ(lines[4], "20 21 22 23 24 25 26 27  !\"#$%&'");
  EXPECT_EQ(lines[15], "78 79 7A 7B 7C 7D 7E 7F xyz{|}~\xEF\xBF\xBD");
  EXPECT_EQ(lines[16],
            "80 81 82 83 84 85 86 87 "
            "\xE2\x82\xAC\xEF\xBF\xBD\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0\xE2\x80\xA1");
  // The soft hyphen has no width on screen: it takes the placeholder too.
  EXPECT_EQ(lines[21], "A8 A9 AA AB AC AD AE AF \u00A8\u00A9\u00AA\u00AB\u00AC\xEF\xBF\xBD\u00AE\u00AF");
  EXPECT_EQ(lines[31], "F8 F9 FA FB FC FD FE FF \xC3\xB8\xC3\xB9\xC3\xBA\xC3\xBB\xC3\xBC\xC3\xBD\xC3\xBE\xC3\xBF");
  // Every line keeps 24 + 8 visible characters, whatever the bytes.
  for (const std::string& line : lines) {
    std::size_t characters = 0;
    // UTF-8 continuation bytes have 10 as their top bits. Skipping them counts characters: the
    // euro sign's three bytes count once.
    for (unsigned char byte : line) characters += (byte & 0xC0) != 0x80;
    EXPECT_EQ(characters, 32u) << line;
  }
}

TEST(ReadDump, ReadsTheChunksDataAtMost1024Bytes) {
  std::string data = Bytes(1030);
  // The 20 zero bytes put the data at the position given in TInfo; a read from the wrong place
  // would show 00 in the first line.
  TTempFile file(std::string(20, '\0') + data);
  std::vector<std::string> lines = ReadDump(file.Path(), TInfo{1030, 20, "data"}, 1024);
  ASSERT_EQ(lines.size(), 128u);
  EXPECT_EQ(lines.front(), "41 42 43 44 45 46 47 48 ABCDEFGH");
  // 1024 bytes make 128 lines, the last from offset 1016. As 1016 % 26 = 2, it starts with "C",
  // and the six bytes after 1024 stay out.
  EXPECT_EQ(lines.back(), Dump(data.substr(1016, 8)).front());
}

TEST(ReadDump, DataPastTheEndOfTheFile) {
  // The file has 30 bytes, 10 of them data. The length argument decides what is read, not the size
  // in TInfo: 10 bytes give a line of eight and one of two.
  TTempFile file(std::string(20, '\0') + Bytes(10));
  // The size runs past the end, but the dump's bytes are there.
  EXPECT_EQ(ReadDump(file.Path(), TInfo{100000, 20, "data"}, 10).size(), 2u);
  try {
    // Asking for 100 bytes where 10 are left throws; no shortened dump is returned.
    ReadDump(file.Path(), TInfo{100, 20, "data"}, 100);
    FAIL();
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Message, "Read beyond end of file");
  }
  EXPECT_THROW(ReadDump(file.Path(), TInfo{4, 5000, "data"}, 4), EInOutError);
}

TEST(ReadDump, FileGoneSinceItWasOpened) {
  std::string path;
  {
    // The inner scope ends the temporary file's life before the read, so the copied path names a
    // file that is gone.
    TTempFile file("RIFF");
    path = file.Path();
  }
  try {
    ReadDump(path, TInfo{4, 0, "data"}, 4);
    FAIL();
  } catch (const EInOutError& error) {
    // The message must tell a missing file from one that is too short, which the exception type
    // alone does not.
    EXPECT_EQ(error.Message, "File not found");
  }
}

}  // namespace
}  // namespace ostrovane::testing
