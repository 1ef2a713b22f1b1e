// Decoding nodes of opened files: what a decoder needs of other chunks,
// chunks the file cuts short, the read limit, and a file that went away.
#include "decode/decode_chunk.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/io_error.h"
#include "recording_target.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

std::string U16(unsigned value, bool msb = false) {
  const std::string bytes{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
  return msb ? std::string(bytes.rbegin(), bytes.rend()) : bytes;
}
std::string U32(std::uint32_t value, bool msb = false) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return msb ? std::string(bytes.rbegin(), bytes.rend()) : bytes;
}
std::string Format(unsigned channels, unsigned rate, unsigned bits, bool msb = false) {
  const unsigned block = channels * bits / 8;
  return U16(1, msb) + U16(channels, msb) + U32(rate, msb) + U32(rate * block, msb) + U16(block, msb) + U16(bits, msb);
}

// The file opened as the window opens it, with the node of each label.
class TOpened {
 public:
  explicit TOpened(const std::string& bytes) : File(bytes) {
    EXPECT_EQ(OpenError(File.Path(), Target), "") << "the walk";
  }
  NodeId Node(const std::string& label) const {
    for (NodeId node = 0; node < Target.Tree.Count(); ++node)
      if (Target.Tree.Label(node) == label) return node;
    ADD_FAILURE() << "no node " << label << " in\n" << Outline(Target.Tree);
    return 0;
  }
  TDecodedChunk Decode(const std::string& label) {
    if (!Walked) Walked = std::make_unique<TWalkedFile>(Target.Origin);
    return DecodeChunk(Target.Tree, Node(label), *Walked);
  }

  TTempFile File;
  TRecordingTarget Target;
  std::unique_ptr<TWalkedFile> Walked;
};

TEST(DecodeChunk, DataIsWorkedOutFromTheFormatChunkInBothByteOrders) {
  for (const bool msb : {false, true}) {
    SCOPED_TRACE(msb ? "RIFX" : "RIFF");
    TOpened wave(
        Form("WAVE", Chunk("fmt ", Format(2, 8000, 16, msb), msb) + Chunk("data", std::string(400, 'x'), msb), msb));
    EXPECT_EQ(wave.Decode("data 400 bytes").Summary, "100 sample frames, 0.013 s");
    EXPECT_EQ(wave.Decode("fmt  16 bytes").Summary, "PCM, 2 channels, 8000 Hz, 16 bits");
    EXPECT_EQ(wave.Decode("RIFF:WAVE 432 bytes").Summary, "Waveform audio");
  }
}

TEST(DecodeChunk, AStreamFormatFollowsItsStreamHeader) {
  const std::string video = "vids" + std::string(52, '\0');
  const std::string audio = "auds" + std::string(52, '\0');
  const std::string bitmap = U32(40) + U32(64) + U32(48) + U16(1) + U16(24) + "MJPG" + std::string(20, '\0');
  TOpened avi(Form("AVI ", List("hdrl", List("strl", Chunk("strh", video) + Chunk("strf", bitmap)) +
                                            List("strl", Chunk("strh", audio) + Chunk("strf", Format(1, 22050, 8))))));
  EXPECT_EQ(avi.Decode("strf 40 bytes").Summary, "64x48, 24 bits, \"MJPG\"");
  EXPECT_EQ(avi.Decode("strf 16 bytes").Summary, "PCM, 1 channel, 22050 Hz, 8 bits");
}

TEST(DecodeChunk, AListCountsItsChunksFromTheTree) {
  const std::string icon = U16(0) + U16(2) + U16(1) + std::string(16, '\0');
  TOpened cursor(Form("ACON", List("fram", Chunk("icon", icon) + Chunk("icon", icon) + Chunk("icon", icon))));
  EXPECT_EQ(cursor.Decode("LIST:fram 90 bytes").Summary, "3 icons");
}

TEST(DecodeChunk, AChunkTheFileCutsShortGivesWhatIsThere) {
  const std::string point = U32(1) + U32(0) + "data" + U32(0) + U32(0) + U32(77);
  const std::string fmt = Chunk("fmt ", Format(1, 8000, 8));
  // The form and the cue chunk claim more than the file holds.
  TOpened cut(FormHeader("WAVE", 4 + 24 + 8 + 76) + fmt + Header("cue ", 4 + 24 * 3) + U32(3) + point);
  const TDecodedChunk decoded = cut.Decode("cue  76 bytes");
  EXPECT_EQ(decoded.Summary, "3 cue points");
  ASSERT_EQ(decoded.Fields.size(), 7u);
  EXPECT_EQ(decoded.Fields.back().Value, "77");
  // One fact, one note: where the file ends and what of the chunk that leaves.
  EXPECT_EQ(decoded.Notes,
            std::vector<std::string>{"The file ends 28 bytes into the chunk's 76, after 1 of 3 cue points."});
  EXPECT_TRUE(decoded.CutShort);
}

TEST(DecodeChunk, DataCountWhatTheFileHoldsWithoutReadingIt) {
  // Most of the data's bytes are not in the file: the frames are what the
  // file's length leaves, without a read that would find its end.
  TOpened cut(FormHeader("WAVE", 4 + 24 + 8 + 96000) + Chunk("fmt ", Format(1, 48000, 16)) + Header("data", 96000) +
              std::string(400, 'x'));
  const TDecodedChunk decoded = cut.Decode("data 96000 bytes");
  EXPECT_EQ(decoded.Summary, "200 sample frames, 0.004 s");
  EXPECT_EQ(decoded.Notes, std::vector<std::string>{
                               "The file ends 400 bytes into the chunk's 96000: what is counted is what it holds."});
  EXPECT_TRUE(decoded.CutShort);
}

// A file written to a pipe, as sox leaves it: the data's size is a placeholder.
TEST(DecodeChunk, DataOfAFileWrittenToAPipeCountsWhatTheFileHolds) {
  TOpened streamed(FormHeader("WAVE", 0x7FFFF024) + Chunk("fmt ", Format(1, 8000, 16)) + Header("data", 0x7FFFF000) +
                   std::string(160, 'x'));
  const TDecodedChunk decoded = streamed.Decode("data 2147479552 bytes");
  EXPECT_EQ(decoded.Summary, "80 sample frames, 0.010 s");
  EXPECT_EQ(decoded.Notes,
            std::vector<std::string>{
                "The size 0x7FFFF000 is a placeholder: what is counted is the 160 bytes the file holds."});
  EXPECT_TRUE(decoded.CutShort);
}

// The data chunk takes its format from the one reading of fmt: an
// extensible format without room for its sub-format is not the tag its
// bytes happen to start with, and a sub-format GUID names the coding.
TEST(DecodeChunk, DataIsReadAgainstTheFormatAsFmtShowsIt) {
  const std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  const std::string head = U16(0xFFFE) + U16(1) + U32(8000) + U32(16000) + U16(2) + U16(16);
  const std::string noRoom = head + U16(0) + U16(16) + U32(4) + U16(0x55) + guidTail;
  const std::string named = head + U16(22) + U16(16) + U32(4) + U16(3) + guidTail;
  const std::pair<std::string, std::pair<const char*, const char*>> cases[] = {
      {noRoom, {"extensible, 1 channel, 8000 Hz, 16 bits", "0.002 s of extensible sound, 128 kb/s"}},
      {named, {"IEEE float, extensible, 1 channel, 8000 Hz, 16 bits", "16 sample frames, 0.002 s"}},
  };
  for (const auto& [fmt, said] : cases) {
    TOpened wave(Form("WAVE", Chunk("fmt ", fmt) + Chunk("data", std::string(32, 'x'))));
    EXPECT_EQ(wave.Decode("fmt  40 bytes").Summary, said.first);
    EXPECT_EQ(wave.Decode("data 32 bytes").Summary, said.second);
  }
}

TEST(DecodeChunk, ReadsAtMost64KiBOfAChunk) {
  std::string index;
  for (int i = 0; i < 6000; ++i) index += "00dc" + U32(0x10) + U32(0) + U32(0);
  TOpened avi(Form("AVI ", Chunk("idx1", index)));
  const TDecodedChunk decoded = avi.Decode("idx1 96000 bytes");
  // The count is the whole index's; the kinds, those of the entries read.
  EXPECT_EQ(decoded.Summary, "6000 index entries, of the first 4096: \"00dc\" 4096");
  EXPECT_EQ(decoded.Notes, std::vector<std::string>{"Only the first 65536 of the chunk's 96000 bytes were read."});
  EXPECT_FALSE(decoded.CutShort) << "a read limit is no cut";
}

// The file is read through one open file, checked once against the file the
// walk read: another file under the name is said to be one, never decoded.
TEST(DecodeChunk, AFileChangedSinceTheWalkIsNotDecoded) {
  const std::string bytes = Form("WAVE", Chunk("fmt ", Format(1, 8000, 8)));
  const struct {
    const char* what;
    std::function<void(const std::string& path)> change;
    const char* message;
  } cases[] = {
      {"removed", [](const std::string& path) { std::filesystem::remove(path); },
       "The file is no longer there: it was removed or renamed after it was opened"},
      {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; },
       "The file has changed since it was opened: open it again to see it as it is"},
      {"replaced by another of the same size",
       [bytes](const std::string& path) {
         std::ofstream(path + ".new", std::ios::binary) << bytes;
         std::filesystem::rename(path + ".new", path);
       },
       "The file has changed since it was opened: open it again to see it as it is"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    TOpened wave(bytes);
    each.change(wave.File.Path());
    try {
      wave.Decode("fmt  16 bytes");
      FAIL() << "decoded";
    } catch (const EFileChanged& change) {
      EXPECT_EQ(change.Message, each.message);
    }
  }
}

// A holder that keeps the file open notices a change only when it asks.
TEST(DecodeChunk, AHeldFileIsCheckedAgainOnlyWhenAsked) {
  TOpened wave(Form("WAVE", Chunk("fmt ", Format(1, 8000, 8)) + Chunk("data", std::string(8, 'x'))));
  EXPECT_EQ(wave.Decode("fmt  16 bytes").Summary, "PCM, 1 channel, 8000 Hz, 8 bits");
  std::ofstream(wave.File.Path(), std::ios::app) << "more";
  EXPECT_FALSE(wave.Decode("data 8 bytes").Empty()) << "the file it holds is read as it is";
  EXPECT_THROW(wave.Walked->CheckUnchanged(), EFileChanged);
  EXPECT_THROW(wave.Decode("fmt  16 bytes"), EFileChanged) << "and so it stays until the next walk";
}

}  // namespace
}  // namespace ostrovane::testing
