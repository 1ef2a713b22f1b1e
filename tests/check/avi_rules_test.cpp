// Each rule of an AVI's chunks against each other, on a file ffmpeg wrote
// (and one GStreamer wrote, for the extended header): the file is silent,
// and one change to it, a field or a chunk, gets exactly the rule's note
// on the chunk the rule concerns. Each row is named after its note's kind.
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "check/check_file.h"
#include "check_lines.h"
#include "chunks/open_file.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

std::string RealBytes(const std::string& name) {
  std::ifstream in(std::string(OSTROVANE_REAL_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Where the ffmpeg file's chunks are (data offsets): the video stream's
// list holds strh, strf, strn, a JUNK that ffmpeg keeps for an OpenDML
// index, and vprp; the audio stream's strh, strf, strn and JUNK.
constexpr std::size_t kAvih = 32;
constexpr std::size_t kVideoStrh = 108;
constexpr std::size_t kVideoStrf = 172;
constexpr std::size_t kVideoJunk = 242;
constexpr std::size_t kVprp = 530;
constexpr std::size_t kAudioStrhHeader = 610;
constexpr std::size_t kAudioStrh = 618;
constexpr std::size_t kAudioStrfHeader = 674;
constexpr std::size_t kAudioStrf = 682;
constexpr std::size_t kAudioJunkHeader = 716;
constexpr std::size_t kFormJunkHeader = 1272;
constexpr std::size_t kMoviHeader = 2296;
constexpr std::size_t kLastAudioChunk = 6168;
constexpr std::size_t kIdx1 = 6536;
constexpr std::size_t kEntry = 16;
// GStreamer's: the extended header's data.
constexpr std::size_t kGstDmlh = 1422;

void Put(std::string& file, std::size_t at, std::uint32_t value, int bytes = 4) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}
void Rename(std::string& file, std::size_t header, std::string_view id) { file.replace(header, 4, id); }

// ffmpeg's JUNK in the video stream's list made the OpenDML index of
// indexes it stands for, with no entry in use yet: a sound file still.
std::string WithStreamIndex() {
  std::string file = RealBytes("ffmpeg-av.avi");
  Rename(file, kVideoJunk - 8, "indx");
  Put(file, kVideoJunk, 4, 2);  // longs per entry
  Put(file, kVideoJunk + 2, 0, 2);
  Put(file, kVideoJunk + 4, 0);  // entries in use
  file.replace(kVideoJunk + 8, 4, "00dc");
  return file;
}

struct TRuleCase {
  std::string Name;  // the note's kind, or what the row shows
  std::function<std::string()> Base;
  std::function<void(std::string&)> Change;
  std::vector<std::string> Notes;
};
void PrintTo(const TRuleCase& row, std::ostream* out) { *out << row.Name; }

std::vector<std::string> NotesOf(const std::string& bytes) {
  const TTempFile file(bytes, ".avi");
  return TreeCheckLines(file.Path());
}

const auto kFfmpeg = [] { return RealBytes("ffmpeg-av.avi"); };
const auto kGstreamer = [] { return RealBytes("gst-odml.avi"); };
const auto kNoChange = [](std::string&) {};

class AviRules : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(AviRules, OneChangeGivesExactlyItsNote) {
  std::string file = GetParam().Base();
  GetParam().Change(file);
  EXPECT_EQ(NotesOf(file), GetParam().Notes);
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, AviRules,
    ::testing::Values(
        TRuleCase{"ffmpeg's file", kFfmpeg, kNoChange, {}},
        TRuleCase{"GStreamer's OpenDML file", kGstreamer, kNoChange, {}},
        TRuleCase{"an OpenDML index of indexes", WithStreamIndex, kNoChange, {}},
        TRuleCase{"avi-stream-count",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAvih + 24, 3); },
                  {"avih @56 avi-stream-count: avih says 3 streams but the header list (hdrl) holds 2 stream lists "
                   "(strl)"}},
        TRuleCase{"avi-total-frames",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAvih + 16, 4); },
                  {"avih @48 avi-total-frames: avih says 4 frames but the header of stream 0 (video) gives its length "
                   "as 3"}},
        TRuleCase{"avi-total-frames of all parts",
                  kGstreamer,
                  [](std::string& f) { Put(f, kGstDmlh, 4); },
                  {"dmlh @1422 avi-total-frames: dmlh says 4 frames in all but the header of stream 0 (video) gives "
                   "its length as 3"}},
        TRuleCase{"avi-stream-length",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAudioStrh + 32, 2401); },
                  {"strh @650 avi-stream-length: the header of stream 1 (audio) gives its length as 2401 samples but "
                   "its 3 index entries (idx1) hold 2400 bytes, 2400 samples of 1 byte"}},
        TRuleCase{"avi-index-target",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kIdx1 + 8, 6); },
                  {"idx1 @6544 avi-index-target: 1 of 6 entries point where no chunk with their identifier and size "
                   "starts, counted from the movi list or from the file's start; the first, entry 1, names \"00dc\" "
                   "of 589 bytes at 6"}},
        TRuleCase{"avi-index-stream",
                  kFfmpeg,
                  [](std::string& f) {
                    Rename(f, kLastAudioChunk, "02wb");
                    Rename(f, kIdx1 + 5 * kEntry, "02wb");
                  },
                  {"idx1 @6616 avi-index-stream: 1 entry names a stream the file does not have (it has 2 streams); "
                   "the first, entry 6, names \"02wb\""}},
        TRuleCase{"avi-chunk-name",
                  kFfmpeg,
                  [](std::string& f) {
                    Rename(f, kLastAudioChunk, "01dc");
                    Rename(f, kIdx1 + 5 * kEntry, "01dc");
                  },
                  {"idx1 @6616 avi-chunk-name: 1 entry names data of a kind their stream does not hold; the first, "
                   "entry 6, names \"01dc\" for stream 1 (audio)"}},
        TRuleCase{"avi-index-size",
                  kFfmpeg,
                  [](std::string& f) {
                    // The index four bytes longer, and the form with it.
                    Put(f, kIdx1 - 4, 100);
                    Put(f, 4, 6624 + 4);
                    f += std::string(4, '\0');
                  },
                  {"idx1 @6532 avi-index-size: idx1 holds 100 bytes, not a whole number of 16-byte entries: 6 "
                   "entries and 4 bytes"}},
        TRuleCase{"avi-suggested-buffer",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kVideoStrh + 36, 100); },
                  {"strh @144 avi-suggested-buffer hint: the header of stream 0 (video) suggests a buffer of 100 bytes "
                   "but its largest chunk, by the index (idx1), holds 592; a player that trusts it reads that chunk "
                   "in pieces or not at all"}},
        TRuleCase{"avi-required-chunk",
                  kFfmpeg,
                  [](std::string& f) { Rename(f, kAudioStrfHeader, "JUNK"); },
                  {"LIST:strl @598 avi-required-chunk: the list of stream 1 (strl) holds no format (strf)"}},
        TRuleCase{"avi-required-chunk of the main header",
                  kFfmpeg,
                  [](std::string& f) { Rename(f, kAvih - 8, "JUNK"); },
                  {"LIST:hdrl @12 avi-required-chunk: the header list (hdrl) holds no main header (avih)"}},
        TRuleCase{"avi-required-chunk of the extended header",
                  kGstreamer,
                  [](std::string& f) { Rename(f, kGstDmlh - 8, "JUNK"); },
                  {"LIST:odml @1402 avi-required-chunk: the extended header list (odml) holds no extended header "
                   "(dmlh)"}},
        TRuleCase{"avi-chunk-order",
                  kFfmpeg,
                  [](std::string& f) {
                    // The audio stream's format moved before its header.
                    const std::string header = f.substr(kAudioStrhHeader, 64);
                    const std::string format = f.substr(kAudioStrfHeader, 24);
                    f.replace(kAudioStrhHeader, 88, format + header);
                  },
                  {"strf @610 avi-chunk-order: the list of stream 1 (strl) does not begin with its header (strh) and "
                   "then its format (strf)"}},
        TRuleCase{"avi-rate-scale",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kVideoStrh + 20, 0); },
                  {"strh @128 avi-rate-scale: the header of stream 0 (video) gives a scale of 0, which divides its "
                   "rate: it says nothing of how fast the stream plays"}},
        TRuleCase{"avi-stream-format",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kVideoStrf, 60); },
                  {"strf @172 avi-stream-format: the bitmap header gives its size as 60 where its chunk holds 40 "
                   "bytes and the header itself 40"}},
        TRuleCase{"avi-sample-size",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAudioStrh + 44, 2); },
                  {"strh @662 avi-sample-size hint: the header of stream 1 (audio) gives a sample size of 2 bytes but "
                   "its format's block align is 1: a player counts its length in the wrong units"}},
        TRuleCase{"wave-block-align, in an audio stream's format",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAudioStrf + 12, 2, 2); },
                  {"strf @694 wave-block-align: block align is 2 but 1 channel of 8 bits makes 1"}},
        TRuleCase{"avi-stream-index of the wrong entry size",
                  WithStreamIndex,
                  [](std::string& f) { Put(f, kVideoJunk, 2, 2); },
                  {"indx @242 avi-stream-index: indx gives entries of 2 longs, where an index of indexes has entries "
                   "of 4"}},
        TRuleCase{"avi-stream-index of more entries than it holds",
                  WithStreamIndex,
                  [](std::string& f) { Put(f, kVideoJunk + 4, 17); },
                  {"indx @246 avi-stream-index: indx says 17 entries are in use but holds room for 16"}},
        TRuleCase{"avi-stream-index of another stream",
                  WithStreamIndex,
                  [](std::string& f) { f.replace(kVideoJunk + 8, 4, "01wb"); },
                  {"indx @250 avi-stream-index: indx of stream 0 indexes \"01wb\", which is not that stream's data"}},
        TRuleCase{"avi-stream-index of an unknown sub-type",
                  WithStreamIndex,
                  [](std::string& f) { Put(f, kVideoJunk + 2, 2, 1); },
                  {"indx @244 avi-stream-index: indx gives index sub-type 2, neither 0 nor an index of fields (1)"}},
        TRuleCase{"avi-index-flags",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kIdx1 + kEntry + 4, 0x11); },
                  {"idx1 @6556 avi-index-flags: entry 2 names \"01wb\" but is flagged as a rec list"}},
        TRuleCase{"avi-reserved-bits of avih's flags",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAvih + 12, 0x110 | 0x40000); },
                  {"avih @44 avi-reserved-bits hint: avih's flags set 0x00040000, which no flag names"}},
        TRuleCase{"avi-reserved-bits of avih's reserved numbers",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAvih + 44, 7); },
                  {"avih @72 avi-reserved-bits hint: avih's four reserved numbers are not 0"}},
        TRuleCase{"avi-reserved-bits of a stream's flags",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAudioStrh + 8, 0x2); },
                  {"strh @626 avi-reserved-bits hint: the header of stream 1 (audio) sets flags 0x00000002, which no "
                   "flag names"}},
        TRuleCase{"avi-reserved-bits of index entries",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kIdx1 + 2 * kEntry + 4, 0x10 | 0x1000); },
                  {"idx1 @6572 avi-reserved-bits hint: entry 3 sets flags 0x00001000 that no flag names"}},
        TRuleCase{"avi-duplicate-chunk",
                  kFfmpeg,
                  [](std::string& f) { Rename(f, kAudioJunkHeader, "strf"); },
                  {"strf @716 avi-duplicate-chunk: a second strf in the list of stream 1, which holds one: readers "
                   "take the first"}},
        TRuleCase{"avi-chunk-order of the index before the data",
                  kFfmpeg,
                  [](std::string& f) {
                    // movi moves with its chunks: the offsets from its type still hold.
                    f = f.substr(0, kMoviHeader) + f.substr(kIdx1 - 8) + f.substr(kMoviHeader, kIdx1 - 8 - kMoviHeader);
                  },
                  {"idx1 @2296 avi-chunk-order: idx1 comes before the movi list whose chunks it indexes, where readers "
                   "look for it after"}},
        TRuleCase{"avi-chunk-order of the headers after the data",
                  kFfmpeg,
                  [](std::string& f) {
                    f = f.substr(0, 12) + f.substr(kFormJunkHeader, kIdx1 - 8 - kFormJunkHeader) +
                        f.substr(12, kFormJunkHeader - 12) + f.substr(kIdx1 - 8);
                  },
                  {"LIST:hdrl @5268 avi-chunk-order: the header list (hdrl) comes after the movi list: a reader that "
                   "streams the file meets the data before it knows the streams"}},
        TRuleCase{"avi-index-missing, flagged",
                  kFfmpeg,
                  [](std::string& f) {
                    f.resize(kIdx1 - 8);
                    Put(f, 4, static_cast<std::uint32_t>(f.size() - 8));
                  },
                  {"avih @44 avi-index-missing: avih's flags say the file has an index, but it holds neither idx1 nor "
                   "a stream's indx"}},
        TRuleCase{"avi-index-missing, not flagged",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAvih + 12, 0x100); },
                  {"avih @44 avi-index-missing hint: the file holds an index, but avih's flags do not say so: a player "
                   "that goes by the flags reads the file without it"}},
        TRuleCase{"avi-frame-size of avih's picture",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAvih + 32, 33); },
                  {"avih @64 avi-frame-size hint: avih gives a picture of 33x24 but the video stream's bitmap header "
                   "32x24: a player that sizes its window by avih scales the picture"}},
        TRuleCase{"avi-frame-size of a stream's frame",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kVideoStrh + 52, 40, 2); },
                  {"strh @156 avi-frame-size hint: the header of stream 0 (video) draws it from 0,0 to 40,24, outside "
                   "avih's picture of 32x24"}},
        TRuleCase{"avi-frame-time",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAvih, 50000); },
                  {"avih @32 avi-frame-time hint: avih gives 50000 microseconds a frame but stream 0 (video) plays 10 "
                   "frames a second: a player that times the file by avih plays it at another speed"}},
        TRuleCase{"avi-stream-format of a bitmap's planes",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kVideoStrf + 12, 2, 2); },
                  {"strf @184 avi-stream-format: the bitmap header gives 2 planes, where a bitmap has 1"}},
        TRuleCase{"avi-stream-format of a colour table",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kVideoStrf + 32, 2); },
                  {"strf @204 avi-stream-format: the bitmap header says it uses 2 colours, but strf holds a colour "
                   "table of 0 after the header"}},
        TRuleCase{"avi-audio-rate",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAudioStrh + 24, 8001); },
                  {"strh @642 avi-audio-rate hint: the header of stream 1 (audio) gives a rate of 8001 over a scale of "
                   "1 blocks a second, where its format's 8000 Hz makes one block a frame: a player that goes by the "
                   "header plays it at another speed"}},
        TRuleCase{"wave-codec-fields, in an audio stream's format",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kAudioStrf, 3, 2); },
                  {"strf @696 wave-codec-fields: IEEE float has 32 or 64 bits a sample, but strf says 8"}},
        TRuleCase{"avi-video-properties",
                  kFfmpeg,
                  [](std::string& f) { Put(f, kVprp + 32, 2); },
                  {"vprp @562 avi-video-properties: vprp says 2 fields a frame but describes 1"}},
        TRuleCase{"unprintable-identifier, a chunk named with zeros whose size fits",
                  kFfmpeg,
                  [](std::string& f) { Rename(f, kFormJunkHeader, std::string(4, '\0')); },
                  {" @1272 unprintable-identifier: its identifier 00 00 "
                   "00 00 is not printable text"}}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace ostrovane::testing
