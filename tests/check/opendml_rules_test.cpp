// An OpenDML AVI in several forms, laid out as ffmpeg writes one past
// 1 GiB: RIFF:AVI with its header list, a movi list ending in a standard
// index (ix##) per stream, and idx1; then RIFF:AVIX forms of a movi list
// and their standard indexes; each stream's indx points at every form's
// standard index of it. The file is silent, and one change to it gets
// exactly the rule's note, from the tree and from the streamed walk alike.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check_lines.h"
#include "riff_builder.h"
#include "row_name.h"

namespace ostrovane::testing {
namespace {

// Gives the low bytes of the value, least significant first: Le(40000, 4) is 40 9C 00 00. Higher
// bytes are dropped without a word, and more than 8 bytes would shift past the width of the value.
std::string Le(std::uint64_t value, int bytes) {
  std::string out(static_cast<std::size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}
// Overwrites as many bytes as it writes, so the file keeps its length and every offset recorded in
// TOpenDmlFile still holds after a change.
void Put(std::string& file, std::size_t at, std::uint64_t value, int bytes = 4) {
  file.replace(at, bytes, Le(value, bytes));
}

constexpr std::size_t kFramesPerForm = 3;
// Two pixels take 6 bytes and the row is padded to a multiple of 4, giving 8.
constexpr std::size_t kVideoBytes = 8;  // a 2x1 picture of 24 bits, rows of 8 bytes
// Four PCM samples of 4 bytes. This and the video size are even, so no chunk needs a pad byte,
// which the movi size in Build counts on.
constexpr std::size_t kAudioBytes = 16;
// The data of one standard index: a 24-byte head and 8 bytes per entry, here 48, or 56 with the
// chunk header.
constexpr std::size_t kIndexBytes = 24 + 8 * kFramesPerForm;

// Where the fields the rows change are: data offsets.
struct TOpenDmlFile {
  std::string Bytes;
  std::size_t Dmlh = 0;
  std::size_t VideoStrh = 0;
  std::size_t AudioStrh = 0;
  std::size_t VideoIndx = 0;
  std::size_t AudioIndx = 0;
  std::vector<std::size_t> VideoIx;  // the standard indexes' data, form by form
  std::vector<std::size_t> AudioIx;
  std::size_t Idx1 = 0;
  std::size_t FirstMovi = 0;  // the first form's movi list type, which idx1 counts from
  std::size_t SecondForm = 0;
};

// Audio of fixed-size samples (PCM, counted in samples), or MP3 counted in
// chunks, whose chunks ffmpeg's dmlh counts with the frames.
enum class TAudio { Pcm, Mp3 };

// The fields add up to 56 bytes. The length lies 32 bytes into the data, where the stream length
// row overwrites it.
std::string StreamHeader(const char* type, std::uint32_t scale, std::uint32_t rate, std::uint64_t length,
                         std::uint32_t buffer, std::uint32_t sampleSize) {
  return Chunk("strh", std::string(type) + std::string(4, '\0') + Le(0, 4) + Le(0, 2) + Le(0, 2) + Le(0, 4) +
                           Le(scale, 4) + Le(rate, 4) + Le(0, 4) + Le(length, 4) + Le(buffer, 4) + Le(0xFFFFFFFF, 4) +
                           Le(sampleSize, 4) + Le(0, 2) + Le(0, 2) + Le(2, 2) + Le(1, 2));
}

// PCM takes 18 bytes and MP3 30, so all that follows the sound format lies 12 bytes further on in
// an MP3 file.
std::string AudioFormat(TAudio audio) {
  if (audio == TAudio::Pcm)
    return Chunk("strf", Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(176400, 4) + Le(4, 2) + Le(16, 2) + Le(0, 2));
  // MPEGLAYER3WAVEFORMAT: its 12 bytes after the wave format's 18.
  return Chunk("strf", Le(0x55, 2) + Le(2, 2) + Le(44100, 4) + Le(16000, 4) + Le(1, 2) + Le(0, 2) + Le(12, 2) +
                           Le(1, 2) + Le(2, 4) + Le(417, 2) + Le(1, 2) + Le(1393, 2));
}

// Lays the file out front to back in one pass. Sizes and index entries that depend on later
// positions are first written as zeros of the right length, then set in place once those positions
// are known.
TOpenDmlFile Build(std::size_t forms, TAudio audio) {
  TOpenDmlFile file;
  std::string& bytes = file.Bytes;
  const std::size_t frames = kFramesPerForm * forms;
  const bool pcm = audio == TAudio::Pcm;
  // For three forms PCM gives 9 * 16 / 4 = 36 samples, and MP3 gives 9 chunks.
  const std::uint64_t audioLength = pcm ? frames * kAudioBytes / 4 : frames;
  // Room for one 16-byte entry per form after the 24-byte head. It must have its full size now,
  // since growing it later would move everything behind it.
  const std::string indxEmpty = Header("indx", 24 + 16 * forms) + std::string(24 + 16 * forms, '\0');
  const std::string avih =
      Chunk("avih", Le(40000, 4) + Le(1000, 4) + Le(0, 4) + Le(0x110, 4) + Le(kFramesPerForm, 4) + Le(0, 4) + Le(2, 4) +
                        Le(kAudioBytes, 4) + Le(2, 4) + Le(1, 4) + std::string(16, '\0'));
  const std::string video = StreamHeader("vids", 1, 25, frames, kVideoBytes, 0) +
                            Chunk("strf", Le(40, 4) + Le(2, 4) + Le(1, 4) + Le(1, 2) + Le(24, 2) + Le(0, 4) +
                                              Le(kVideoBytes, 4) + std::string(16, '\0')) +
                            indxEmpty;
  const std::string sound = StreamHeader("auds", pcm ? 1 : 1152, 44100, audioLength, kAudioBytes, pcm ? 4 : 0) +
                            AudioFormat(audio) + indxEmpty;
  // With three forms this is 9 for PCM and 18 for MP3, 9 of them sound chunks.
  const std::uint64_t dmlhFrames = pcm ? frames : 2 * frames;
  const std::string odml = List("odml", Chunk("dmlh", Le(dmlhFrames, 4) + std::string(244, '\0')));
  const std::string hdrl = List("hdrl", avih + List("strl", video) + List("strl", sound) + odml);
  bytes = FormHeader("AVI ", 0) + hdrl;
  // Each search takes the first match, so video must be written before sound; the sound searches
  // start inside the video stream's chunk to get past it. The 8 skips the identifier and the size.
  file.VideoStrh = bytes.find("strh") + 8;
  file.AudioStrh = bytes.find("strh", file.VideoStrh) + 8;
  file.VideoIndx = bytes.find("indx") + 8;
  file.AudioIndx = bytes.find("indx", file.VideoIndx) + 8;
  file.Dmlh = bytes.find("dmlh") + 8;
  std::string idx1;
  for (std::size_t form = 0; form < forms; ++form) {
    // Taken before the AVIX header is added, because the form's size is set from here at the end
    // of the round.
    const std::size_t formStart = form == 0 ? 0 : bytes.size();
    if (form > 0) bytes += FormHeader("AVIX", 0);
    const std::size_t movi = bytes.size() + 8;  // the list type, which the indexes count from
    if (form == 0) file.FirstMovi = movi;
    if (form == 1) file.SecondForm = formStart;
    // The list type, three pairs of chunks and two indexes: 4 + 3 * 40 + 2 * 56 = 236. It is
    // written ahead of the content, so a chunk added to the movi list must be counted here too.
    const std::size_t movieSize = 4 + kFramesPerForm * (8 + kVideoBytes + 8 + kAudioBytes) + 2 * (8 + kIndexBytes);
    bytes += Header("LIST", static_cast<std::int64_t>(movieSize)) + "movi";
    // The 24-byte head of a standard index: 2 longs per entry, the entries in use, the stream's
    // chunk identifier and the base its offsets count from.
    std::string videoIx = Le(2, 2) + Le(0, 1) + Le(1, 1) + Le(kFramesPerForm, 4) + "00dc" + Le(movi, 8) + Le(0, 4);
    std::string audioIx = Le(2, 2) + Le(0, 1) + Le(1, 1) + Le(kFramesPerForm, 4) + "01wb" + Le(movi, 8) + Le(0, 4);
    for (std::size_t frame = 0; frame < kFramesPerForm; ++frame) {
      for (const auto& [id, size] : {std::pair<const char*, std::size_t>{"00dc", kVideoBytes}, {"01wb", kAudioBytes}}) {
        // The two indexes differ in what they point at: a standard index at the chunk's data, idx1
        // at its header. The first video chunk has its header at 754 and the list type is at 750,
        // so they say 12 and 4.
        const std::size_t header = bytes.size();
        bytes += Chunk(id, std::string(size, static_cast<char>(frame + 1)));
        (id[1] == '0' ? videoIx : audioIx) += Le(header + 8 - movi, 4) + Le(size, 4);
        if (form == 0) idx1 += std::string(id) + Le(0x10, 4) + Le(header - movi, 4) + Le(size, 4);
      }
    }
    // Runs after the frames, when both indexes are complete. The duration is in the stream's own
    // units: 12 samples for PCM, 3 chunks for MP3.
    for (const auto& [ix, index, indx, duration] :
         {std::tuple{"ix00", &videoIx, file.VideoIndx, std::uint64_t{kFramesPerForm}},
          std::tuple{"ix01", &audioIx, file.AudioIndx, pcm ? kFramesPerForm * kAudioBytes / 4 : kFramesPerForm}}) {
      // An indx entry gives the header's offset and a size that includes the header, while VideoIx
      // and AudioIx keep the data offset, 8 further on.
      const std::size_t at = bytes.size();
      (ix[3] == '0' ? file.VideoIx : file.AudioIx).push_back(at + 8);
      bytes += Chunk(ix, *index);
      // indx: longs 4, an index of indexes, its entries in use; its entry for this form.
      Put(bytes, indx, 4, 2);
      Put(bytes, indx + 4, forms);
      bytes.replace(indx + 8, 4, ix[3] == '0' ? "00dc" : "01wb");
      // The second form's video entry is at 220 + 24 + 16 = 260: 8 bytes of offset, 4 of size, 4
      // of duration.
      const std::size_t entry = indx + 24 + 16 * form;
      Put(bytes, entry, at, 8);
      Put(bytes, entry + 8, 8 + kIndexBytes);
      Put(bytes, entry + 12, duration);
    }
    // Only the first form gets an idx1, after its movi list, with 6 entries of 16 bytes.
    if (form == 0) {
      file.Idx1 = bytes.size() + 8;
      bytes += Chunk("idx1", idx1);
    }
    // The size leaves out the form's own 8-byte header: the first form ends at 1090 and says 1082.
    Put(bytes, formStart + 4, bytes.size() - formStart - 8);
  }
  return file;
}

// Notes is the complete list expected, in order; an empty one means the file must be silent.
struct TOpenDmlCase {
  std::string Name;
  TAudio Audio;
  std::function<void(TOpenDmlFile&)> Change;
  std::vector<std::string> Notes;
};
// Lets GoogleTest name the row in a failure.
void PrintTo(const TOpenDmlCase& row, std::ostream* out) { *out << row.Name; }

class OpenDmlRules : public ::testing::TestWithParam<TOpenDmlCase> {};

// Both walks read the same saved file and are held to the same list, so a note that only one of
// them gives, or words differently, fails the row.
TEST_P(OpenDmlRules, OneChangeGivesExactlyItsNote) {
  TOpenDmlFile file = Build(3, GetParam().Audio);
  GetParam().Change(file);
  const TTempFile saved(file.Bytes, ".avi");
  EXPECT_EQ(TreeCheckLines(saved.Path()), GetParam().Notes);
  EXPECT_EQ(StreamedCheckLines(saved.Path()), GetParam().Notes);
}

const auto kNoChange = [](TOpenDmlFile&) {};

// The offsets in the expected notes follow from the sizes in Build, so changing a chunk there
// moves them.
INSTANTIATE_TEST_SUITE_P(
    ThreeForms, OpenDmlRules,
    ::testing::Values(
        TOpenDmlCase{"three forms with PCM sound", TAudio::Pcm, kNoChange, {}},
        // ffmpeg's dmlh counts the MP3 stream's chunks with the frames.
        TOpenDmlCase{"three forms with MP3 sound", TAudio::Mp3, kNoChange, {}},
        TOpenDmlCase{
            "avi-super-index pointing beside a standard index",
            TAudio::Pcm,
            [](TOpenDmlFile& f) { Put(f.Bytes, f.VideoIndx + 24 + 16, f.VideoIx[1] - 6, 8); },
            {"indx @260 avi-super-index: indx of stream 0: entry 2 points at offset 1236, where no standard index "
             "(ix00) of 56 bytes with its header starts, or one an earlier entry "
             "points at"}},
        TOpenDmlCase{"avi-super-index of another duration",
                     TAudio::Pcm,
                     [](TOpenDmlFile& f) { Put(f.Bytes, f.AudioIndx + 24 + 16 * 2 + 12, 13); },
                     {"indx @470 avi-super-index: indx of stream 1: entry 3 gives a duration of 13 but the standard "
                      "index at offset 1546 holds 3 entries of 12 samples"}},
        TOpenDmlCase{"avi-chunk-index pointing beside its chunk",
                     TAudio::Pcm,
                     [](TOpenDmlFile& f) { Put(f.Bytes, f.VideoIx[2] + 24 + 8, 40); },
                     {"indx @1530 avi-chunk-index: the standard index at offset 1490 of stream 0: its entry 2 points "
                      "at data at offset 1406, but no chunk of that stream of 8 bytes has its header 8 bytes before"}},
        TOpenDmlCase{"avi-chunk-index of more entries than it holds",
                     TAudio::Pcm,
                     [](TOpenDmlFile& f) { Put(f.Bytes, f.AudioIx[0] + 4, 4); },
                     {"indx @942 avi-chunk-index: the standard index at offset 930 of stream 1 says 4 entries are in "
                      "use but holds room for 3"}},
        TOpenDmlCase{"avi-stream-length over every form",
                     TAudio::Mp3,
                     [](TOpenDmlFile& f) { Put(f.Bytes, f.VideoStrh + 32, 10); },
                     {"strh @140 avi-stream-length: the header of stream 0 (video) gives its length as 10 but its 3 "
                      "OpenDML indexes hold 9 entries"}},
        TOpenDmlCase{"avi-total-frames of every form",
                     TAudio::Pcm,
                     [](TOpenDmlFile& f) { Put(f.Bytes, f.Dmlh, 10); },
                     {"dmlh @494 avi-total-frames: dmlh says 10 frames in all but the standard indexes of stream 0 "
                      "(video) hold 9 entries over every form"}},
        TOpenDmlCase{
            "avi-index-extent",
            TAudio::Pcm,
            [](TOpenDmlFile& f) {
              // The last entry names the second form's first sound chunk, as it stands there.
              const std::size_t there = f.Bytes.find("01wb", f.SecondForm);
              // Entry 6 is at index 5 and its offset field 8 bytes in: 994 + 80 + 8 = 1082. The
              // value is 1130 - 750 = 380, counted from the first form's list type like the other
              // entries.
              Put(f.Bytes, f.Idx1 + 16 * 5 + 8, there - f.FirstMovi);
            },
            {"idx1 @1082 avi-index-extent: 1 idx1 entry points past the end of the first form, at offset 1090, "
             "which alone idx1 covers; the later forms are indexed by indx. The first, entry 6, points at "
             "offset 1130"}}),
    TByRowName());

}  // namespace
}  // namespace ostrovane::testing
