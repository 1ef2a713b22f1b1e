// The chunks checked against each other: a sound file of each form gets no
// note, and the same file with one inconsistency gets exactly the note that
// says it, on the chunk it concerns, whether the checks are fed from the
// tree or from the streamed walk.
#include <fstream>
#include <iterator>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "check/check_file.h"
#include "check_lines.h"
#include "chunks/open_file.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

std::string Le(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}
std::string U16(std::uint64_t value) { return Le(value, 2); }
std::string U24(std::uint64_t value) { return Le(value, 3); }
std::string U32(std::uint64_t value) { return Le(value, 4); }

// The tree shown first, the reading on another thread, the findings added
// after, as the window has them.
std::vector<std::string> FromTreeAfterwards(const std::string& path) {
  TOpenIntoTree target;
  OpenRiffFile(path, target);
  TTreeChecks checks(target.Tree);
  std::thread([&] {
    TWalkedFile walked(target.Origin);
    checks.Run(walked);
  }).join();
  checks.AddTo(target.Tree);
  std::vector<std::string> lines;
  for (const TNote& note : target.Tree.Notes().List())
    lines.push_back(CheckLine(note, note.Node == kNoNode ? "file" : target.Tree.Name(note.Node)));
  return lines;
}

struct TCheckCase {
  std::string Name;
  std::string Bytes;
  std::vector<std::string> Notes;
};
void PrintTo(const TCheckCase& row, std::ostream* out) { *out << row.Name; }

class Checks : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(Checks, GiveExactlyTheNoteOfTheFinding) {
  const TTempFile file(GetParam().Bytes);
  EXPECT_EQ(TreeCheckLines(file.Path()), GetParam().Notes);
  EXPECT_EQ(StreamedCheckLines(file.Path()), GetParam().Notes);
  EXPECT_EQ(FromTreeAfterwards(file.Path()), GetParam().Notes);
}

// --- WAVE: 100 frames of 16-bit stereo at 8000 Hz, with a fact, a cue
// point and a sampler loop.

struct TWave {
  std::uint16_t Tag = 1;
  std::uint16_t Channels = 2;
  std::uint32_t Rate = 8000;
  std::uint32_t ByteRate = 32000;
  std::uint16_t BlockAlign = 4;
  std::uint16_t Bits = 16;
  // For the extensible format: valid bits and channel mask.
  std::optional<std::pair<std::uint16_t, std::uint32_t>> Extensible;
  std::size_t DataBytes = 400;
  std::uint32_t FactFrames = 100;
  std::uint32_t CueFrame = 50;
  std::uint32_t LoopEnd = 90;
  bool WithFormat = true;
  bool WithData = true;
  bool DataFirst = false;
};

std::string Wave(const TWave& wave) {
  std::string format = U16(wave.Extensible ? 0xFFFE : wave.Tag) + U16(wave.Channels) + U32(wave.Rate) +
                       U32(wave.ByteRate) + U16(wave.BlockAlign) + U16(wave.Bits);
  // The sub-format GUID of the tag: xxxxxxxx-0000-0010-8000-00AA00389B71.
  if (wave.Extensible)
    format += U16(22) + U16(wave.Extensible->first) + U32(wave.Extensible->second) + U32(wave.Tag) + U16(0) +
              U16(0x10) + "\x80\x00\x00\xAA\x00\x38\x9B\x71"s;
  const std::string fmt = wave.WithFormat ? Chunk("fmt ", format) : "";
  const std::string data = wave.WithData ? Chunk("data", std::string(wave.DataBytes, '\0')) : "";
  const std::string cue =
      Chunk("cue ", U32(1) + U32(1) + U32(wave.CueFrame) + "data" + U32(0) + U32(0) + U32(wave.CueFrame));
  const std::string smpl = Chunk("smpl", std::string(28, '\0') + U32(1) + U32(0) + U32(1) + U32(0) + U32(10) +
                                             U32(wave.LoopEnd) + U32(0) + U32(0));
  const std::string chunks = wave.DataFirst ? data + fmt : fmt + Chunk("fact", U32(wave.FactFrames)) + data;
  return Form("WAVE", chunks + cue + smpl);
}

TWave WithWave(auto change) {
  TWave wave;
  change(wave);
  return wave;
}

INSTANTIATE_TEST_SUITE_P(
    Wave, Checks,
    ::testing::Values(
        TCheckCase{"a sound WAVE", Wave({}), {}},
        TCheckCase{"a sound extensible WAVE",
                   Wave(WithWave([](TWave& w) {
                     w.Bits = 24;
                     w.BlockAlign = 6;
                     w.ByteRate = 48000;
                     w.DataBytes = 600;
                     w.Extensible = std::pair<std::uint16_t, std::uint32_t>{20, 0x3};
                   })),
                   {}},
        TCheckCase{"no fmt chunk",
                   Wave(WithWave([](TWave& w) { w.WithFormat = false; })),
                   {"RIFF:WAVE @8 wave-missing-chunk: the WAVE form holds no fmt chunk, which says how to read its "
                    "sound"}},
        TCheckCase{"no data chunk",
                   Wave(WithWave([](TWave& w) { w.WithData = false; })),
                   {"RIFF:WAVE @8 wave-missing-chunk: the WAVE form holds no data chunk: it has no sound"}},
        TCheckCase{"data before fmt",
                   Wave(WithWave([](TWave& w) { w.DataFirst = true; })),
                   {"data @12 wave-data-before-format: data comes before fmt, which the form requires first: a reader "
                    "that streams the file meets the sound before it knows how to read it"}},
        TCheckCase{"no channels",
                   Wave(WithWave([](TWave& w) { w.Channels = 0; })),
                   {"fmt  @22 wave-format-empty: fmt says 0 channels"}},
        TCheckCase{"no sample rate",
                   Wave(WithWave([](TWave& w) { w.Rate = 0; })),
                   {"fmt  @24 wave-format-empty: fmt says a sample rate of 0 Hz"}},
        TCheckCase{"no bits for PCM",
                   Wave(WithWave([](TWave& w) { w.Bits = 0; })),
                   {"fmt  @34 wave-format-empty: fmt says 0 bits a sample for PCM, which has no size without them"}},
        TCheckCase{"a block align that the channels and bits do not make",
                   Wave(WithWave([](TWave& w) { w.BlockAlign = 3; })),
                   {"fmt  @32 wave-block-align: block align is 3 but 2 channels of 16 bits make 4"}},
        TCheckCase{"a byte rate that the rate and frames do not make",
                   Wave(WithWave([](TWave& w) { w.ByteRate = 16000; })),
                   {"fmt  @28 wave-byte-rate: byte rate is 16000 but 8000 frames a second of 4 bytes make 32000"}},
        TCheckCase{"data that is not whole frames",
                   Wave(WithWave([](TWave& w) { w.DataBytes = 402; })),
                   {"data @52 wave-partial-frame: data holds 402 bytes, not a whole number of 4-byte frames: 100 "
                    "frames and 2 bytes"}},
        TCheckCase{"a fact chunk that counts a frame too few",
                   Wave(WithWave([](TWave& w) { w.FactFrames = 99; })),
                   {"fact @44 wave-fact-frames: fact counts 99 sample frames but data holds 100 frames"}},
        TCheckCase{"a cue point past the last frame",
                   Wave(WithWave([](TWave& w) { w.CueFrame = 500; })),
                   {"cue  @488 wave-cue-past-end: cue point 1 (ID 1) stands at frame 500, past the 100 frames of "
                    "data"}},
        TCheckCase{"a loop past the last frame",
                   Wave(WithWave([](TWave& w) { w.LoopEnd = 150; })),
                   {"smpl @548 wave-loop-past-end: loop 1 ends at frame 150, past the last of the 100 frames of data"}},
        TCheckCase{"valid bits above the container",
                   Wave(
                       WithWave([](TWave& w) {
                         w.Bits = 24;
                         w.BlockAlign = 6;
                         w.ByteRate = 48000;
                         w.DataBytes = 600;
                         w.Extensible = std::pair<std::uint16_t, std::uint32_t>{32, 0x3};
                       })),
                   {"fmt  @38 wave-valid-bits: 32 valid bits do not fit in samples of 24 bits"}},
        TCheckCase{"a channel mask of more speakers than channels",
                   Wave(
                       WithWave([](TWave& w) {
                         w.Extensible = std::pair<std::uint16_t, std::uint32_t>{16, 0x3F};
                       })),
                   {"fmt  @40 wave-channel-mask: the channel mask names 6 speakers for 2 channels"}}),
    [](const auto& info) { return std::to_string(info.index); });

// --- AVI: a video stream of two frames and an audio stream of 8 samples.

struct TAvi {
  std::uint32_t TotalFrames = 2;
  std::uint32_t Streams = 2;
  std::uint32_t VideoLength = 2;
  std::uint32_t AudioLength = 8;
  std::uint32_t VideoBuffer = 6;
  bool SecondStreamList = true;
  bool AbsoluteOffsets = false;
  std::uint32_t LastOffset = 44;  // from the movi list's type
  std::string ExtraChunk;         // after the others in movi, at 56 from its type
  std::string ExtraEntry;
  std::optional<std::uint32_t> OpenDmlFrames;
};

// Video at 5 frames a second; audio at its format's 8000 samples.
std::string StreamHeader(const std::string& type, std::uint32_t length, std::uint32_t buffer,
                         std::uint32_t sampleSize) {
  const std::uint32_t rate = type == "auds" ? 8000 : 5;
  return type + "\0\0\0\0"s + U32(0) + U16(0) + U16(0) + U32(0) + U32(1) + U32(rate) + U32(0) + U32(length) +
         U32(buffer) + U32(0) + U32(sampleSize) + std::string(8, '\0');
}

std::string Entry(const std::string& id, std::uint32_t offset, std::uint32_t size) {
  return id + U32(0x10) + U32(offset) + U32(size);
}

// A bitmap header of 16x16 pixels of 24 bits; the format of 8-bit PCM at 8000 Hz.
const std::string kVideoFormat = Chunk("strf", U32(40) + U32(16) + U32(16) + U16(1) + U16(24) + std::string(24, '\0'));
const std::string kAudioFormat = Chunk("strf", U16(1) + U16(1) + U32(8000) + U32(8000) + U16(1) + U16(8));

std::string Avi(const TAvi& avi) {
  const std::string avih = U32(200000) + U32(0) + U32(0) + U32(0x10) + U32(avi.TotalFrames) + U32(0) +
                           U32(avi.Streams) + U32(0) + U32(16) + U32(16) + std::string(16, '\0');
  std::string hdrl =
      Chunk("avih", avih) +
      List("strl", Chunk("strh", StreamHeader("vids", avi.VideoLength, avi.VideoBuffer, 0)) + kVideoFormat);
  if (avi.SecondStreamList)
    hdrl += List("strl", Chunk("strh", StreamHeader("auds", avi.AudioLength, 4, 1)) + kAudioFormat);
  if (avi.OpenDmlFrames) hdrl += List("odml", Chunk("dmlh", U32(*avi.OpenDmlFrames)));
  const std::string head = List("hdrl", hdrl);
  const std::string movi = List("movi", Chunk("00dc", "frame1") + Chunk("01wb", "abcd") + Chunk("00dc", "frame2") +
                                            Chunk("01wb", "efgh") + avi.ExtraChunk);
  // From the movi list's type, or from the file's start: 12 bytes of form
  // header, the header list, and the movi list's own header.
  const std::uint32_t base = avi.AbsoluteOffsets ? 12 + static_cast<std::uint32_t>(head.size()) + 8 : 0;
  const std::string idx1 = Entry("00dc", base + 4, 6) + Entry("01wb", base + 18, 4) + Entry("00dc", base + 30, 6) +
                           Entry("01wb", base + avi.LastOffset, 4) + avi.ExtraEntry;
  return Form("AVI ", head + movi + Chunk("idx1", idx1));
}

TAvi With(auto change) {
  TAvi avi;
  change(avi);
  return avi;
}

INSTANTIATE_TEST_SUITE_P(
    Avi, Checks,
    ::testing::Values(
        TCheckCase{"a sound AVI", Avi({}), {}},
        TCheckCase{"index offsets from the file's start", Avi(With([](TAvi& a) { a.AbsoluteOffsets = true; })), {}},
        TCheckCase{"an OpenDML header that agrees", Avi(With([](TAvi& a) { a.OpenDmlFrames = 2; })), {}},
        TCheckCase{"avih counts a stream too many",
                   Avi(With([](TAvi& a) { a.Streams = 3; })),
                   {"avih @56 avi-stream-count: avih says 3 streams but the header list (hdrl) holds 2 stream lists "
                    "(strl)"}},
        TCheckCase{"avih counts a frame too many",
                   Avi(With([](TAvi& a) { a.TotalFrames = 3; })),
                   {"avih @48 avi-total-frames: avih says 3 frames but the header of stream 0 (video) gives its "
                    "length as 2"}},
        TCheckCase{"dmlh counts a frame too many",
                   Avi(With([](TAvi& a) { a.OpenDmlFrames = 3; })),
                   {"dmlh @332 avi-total-frames: dmlh says 3 frames in all but the header of stream 0 (video) "
                    "gives its length as 2"}},
        TCheckCase{"a stream longer than its index entries",
                   Avi(With([](TAvi& a) { a.AudioLength = 9; })),
                   {"strh @264 avi-stream-length: the header of stream 1 (audio) gives its length as 9 samples but "
                    "its 2 index entries (idx1) hold 8 bytes, 8 samples of 1 byte"}},
        TCheckCase{"an index entry pointing nowhere",
                   Avi(With([](TAvi& a) { a.LastOffset = 200; })),
                   {"idx1 @440 avi-index-target: 1 of 4 entries point where no chunk with their identifier and size "
                    "starts, counted from the movi list or from the file's start; the first, entry 4, names "
                    "\"01wb\" of 4 bytes at 200"}},
        TCheckCase{"an index entry of a stream the file lacks",
                   Avi(With([](TAvi& a) {
                     a.ExtraChunk = Chunk("02wb", "ijkl");
                     a.ExtraEntry = Entry("02wb", 56, 4);
                   })),
                   {"idx1 @460 avi-index-stream: 1 entry names a stream the file does not have (it has 2 streams); "
                    "the first, entry 5, names \"02wb\""}},
        TCheckCase{"a suggested buffer below the largest chunk",
                   Avi(With([](TAvi& a) { a.VideoBuffer = 5; })),
                   {"strh @144 avi-suggested-buffer hint: the header of stream 0 (video) suggests a buffer of 5 "
                    "bytes but its largest chunk, by the index (idx1), holds 6; a player that trusts it reads that "
                    "chunk in pieces or not at all"}}),
    [](const auto& info) { return std::to_string(info.index); });

// --- WebP: an extended still image, and an animation of two frames.

std::string Vp8(std::uint32_t width, std::uint32_t height) {
  // A shown key frame, its start code and size, and a little of its data.
  return Chunk("VP8 ", "\x10\x00\x00\x9D\x01\x2A"s + U16(width) + U16(height) + "\x00\x00"s);
}
std::string Vp8x(std::uint32_t flags, std::uint32_t width, std::uint32_t height) {
  return Chunk("VP8X", Le(flags, 1) + "\0\0\0"s + U24(width - 1) + U24(height - 1));
}
std::string Anmf(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  return Chunk("ANMF",
               U24(x / 2) + U24(y / 2) + U24(width - 1) + U24(height - 1) + U24(100) + "\0"s + Vp8(width, height));
}
const std::string kIccp = Chunk("ICCP", std::string(16, 'p'));
const std::string kExif = Chunk("EXIF", "II*\0\x08\0\0\0"s);
const std::string kXmp = Chunk("XMP ", "<x:xmpmeta/>");
const std::string kAnim = Chunk("ANIM", U32(0) + U16(0));
const std::string kAlph = Chunk("ALPH", "\x01"s + "alpha");

INSTANTIATE_TEST_SUITE_P(
    Webp, Checks,
    ::testing::Values(
        TCheckCase{
            "a sound extended still image", Form("WEBP", Vp8x(0x2C, 16, 16) + kIccp + Vp8(16, 16) + kExif + kXmp), {}},
        TCheckCase{
            "a sound animation", Form("WEBP", Vp8x(0x02, 16, 16) + kAnim + Anmf(0, 0, 16, 16) + Anmf(8, 8, 8, 8)), {}},
        TCheckCase{"a sound image with alpha", Form("WEBP", Vp8x(0x10, 16, 16) + kAlph + Vp8(16, 16)), {}},
        TCheckCase{"a sound lossless image with alpha",
                   Form("WEBP", Vp8x(0x10, 16, 16) + Chunk("VP8L", "\x2F"s + U32(15 | 15 << 14 | 1 << 28))),
                   {}},
        TCheckCase{"an ICC profile flagged and not there",
                   Form("WEBP", Vp8x(0x20, 16, 16) + Vp8(16, 16)),
                   {"VP8X @20 webp-flags: VP8X's flags say the image has an ICC profile but the file holds no ICCP "
                    "chunk"}},
        TCheckCase{"Exif metadata there and not flagged",
                   Form("WEBP", Vp8x(0, 16, 16) + Vp8(16, 16) + kExif),
                   {"VP8X @20 webp-flags: the file holds an EXIF chunk but VP8X's flags do not say it has Exif "
                    "metadata"}},
        TCheckCase{"an animation flagged without its ANIM chunk",
                   Form("WEBP", Vp8x(0x02, 16, 16) + Anmf(0, 0, 16, 16)),
                   {"VP8X @20 webp-flags: VP8X's flags say the image has an animation but the file holds no ANIM "
                    "chunk"}},
        TCheckCase{"frames without the animation flag",
                   Form("WEBP", Vp8x(0, 16, 16) + Anmf(0, 0, 16, 16)),
                   {"VP8X @20 webp-flags hint: the file holds ANMF frames but VP8X's flags do not say it has an "
                    "animation"}},
        TCheckCase{"alpha flagged and not there",
                   Form("WEBP", Vp8x(0x10, 16, 16) + Vp8(16, 16)),
                   {"VP8X @20 webp-flags: VP8X's flags say the image has alpha but the file holds no ALPH chunk"}},
        TCheckCase{"extended chunks without VP8X",
                   Form("WEBP", kIccp + Vp8(16, 16)),
                   {"ICCP @12 webp-flags: the file holds ICCP but no VP8X header, which alone declares it: readers "
                    "pass it over"}},
        TCheckCase{"a canvas that is not the image's size",
                   Form("WEBP", Vp8x(0, 16, 16) + Vp8(20, 16)),
                   {"VP8X @24 webp-canvas: VP8X gives a canvas of 16x16 but the VP8 image is 20x16"}},
        TCheckCase{"a frame past the canvas",
                   Form("WEBP", Vp8x(0x02, 16, 16) + kAnim + Anmf(0, 0, 16, 16) + Anmf(8, 0, 16, 8)),
                   {"ANMF @96 webp-frame-outside: frame 1, of 16x8 at 8,0, reaches past the canvas of 16x16"}},
        TCheckCase{"VP8X after another chunk",
                   Form("WEBP", Chunk("JUNK", "ab") + Vp8x(0, 16, 16) + Vp8(16, 16)),
                   {"VP8X @22 webp-chunk-order: VP8X is not the form's first chunk, where readers look for it"}},
        TCheckCase{"a profile after the image",
                   Form("WEBP", Vp8x(0x20, 16, 16) + Vp8(16, 16) + kIccp),
                   {"ICCP @50 webp-chunk-order: ICCP comes after the image, where it must come before it"}},
        TCheckCase{"ANIM after the first frame",
                   Form("WEBP", Vp8x(0x02, 16, 16) + Anmf(0, 0, 16, 16) + kAnim),
                   {"ANIM @74 webp-chunk-order: ANIM comes after the first ANMF frame, where it must come before "
                    "the frames"}},
        // Metadata may stand anywhere.
        TCheckCase{"Exif metadata before the image", Form("WEBP", Vp8x(0x08, 16, 16) + kExif + Vp8(16, 16)), {}}),
    [](const auto& info) { return std::to_string(info.index); });

// --- SoundFont: one preset of one instrument of one sample.

struct TSoundFont {
  std::string PresetTerminal = "EOP";
  std::uint32_t TerminalBag = 1;
  std::uint32_t FirstZoneGenerator = 0;
  std::uint32_t SecondZoneGenerator = 1;
  std::uint32_t SampleEnd = 100;
  std::string PhdrTail;
};

std::string Name(const std::string& name) { return name + std::string(20 - name.size(), '\0'); }

std::string SoundFont(const TSoundFont& font) {
  const std::string phdr = Name("Piano") + U16(0) + U16(0) + U16(0) + std::string(12, '\0') +
                           Name(font.PresetTerminal) + U16(0) + U16(0) + U16(font.TerminalBag) + std::string(12, '\0') +
                           font.PhdrTail;
  const std::string bags = U16(font.FirstZoneGenerator) + U16(0) + U16(font.SecondZoneGenerator) + U16(0);
  const std::string generators = U16(41) + U16(0) + U16(0) + U16(0);
  const std::string shdr = Name("Tone") + U32(0) + U32(font.SampleEnd) + U32(10) + U32(90) + U32(22050) + "\x3C\0"s +
                           U16(0) + U16(1) + Name("EOS") + std::string(26, '\0');
  const std::string pdta = Chunk("phdr", phdr) + Chunk("pbag", bags) + Chunk("pmod", std::string(10, '\0')) +
                           Chunk("pgen", generators) + Chunk("inst", Name("Inst") + U16(0) + Name("EOI") + U16(1)) +
                           Chunk("ibag", U16(0) + U16(0) + U16(1) + U16(0)) + Chunk("imod", std::string(10, '\0')) +
                           Chunk("igen", U16(53) + U16(0) + U16(0) + U16(0)) + Chunk("shdr", shdr);
  return Form("sfbk",
              List("INFO", Chunk("ifil", U16(2) + U16(1)) + Chunk("isng", "EMU8000\0"s) + Chunk("INAM", "Bk\0\0"s)) +
                  List("sdta", Chunk("smpl", std::string(2 * (100 + 46), '\0'))) + List("pdta", pdta));
}

TSoundFont WithFont(auto change) {
  TSoundFont font;
  change(font);
  return font;
}

INSTANTIATE_TEST_SUITE_P(
    SoundFont, Checks,
    ::testing::Values(
        TCheckCase{"a sound SoundFont", SoundFont({}), {}},
        TCheckCase{"preset headers that are not whole records",
                   SoundFont(WithFont([](TSoundFont& f) { f.PhdrTail = "ab"; })),
                   {"phdr @392 soundfont-records: phdr holds 78 bytes, 2 records of 38 bytes and 2 bytes more"}},
        // The terminal record's name is only a custom: the last record is the terminal one.
        TCheckCase{"a terminal preset named otherwise",
                   SoundFont(WithFont([](TSoundFont& f) { f.PresetTerminal = "Organ"; })),
                   {}},
        TCheckCase{"generator indices that go backwards",
                   SoundFont(WithFont([](TSoundFont& f) {
                     f.FirstZoneGenerator = 1;
                     f.SecondZoneGenerator = 0;
                   })),
                   {"pbag @484 soundfont-index-order: pbag record 1 has generator index 0, below the 1 of the "
                    "record before"}},
        TCheckCase{"a bag index past its list",
                   SoundFont(WithFont([](TSoundFont& f) { f.TerminalBag = 5; })),
                   {"phdr @458 soundfont-index-range: phdr record 1 has bag index 5, past the 2 records of pbag"}},
        TCheckCase{"a sample that ends past the sample data",
                   SoundFont(WithFont([](TSoundFont& f) { f.SampleEnd = 200; })),
                   {"shdr @656 soundfont-sample-range: sample 0 (\"Tone\") ends at point 200, past the 146 sample "
                    "points of smpl"}}),
    [](const auto& info) { return std::to_string(info.index); });

// --- Animated cursors: two icons shown in three steps.

struct TCursor {
  std::uint32_t Frames = 2;
  std::uint32_t Steps = 3;
  std::vector<std::uint32_t> Sequence = {0, 1, 0};
  bool HasSequence = true;
  std::size_t Rates = 3;
};

std::string Cursor(const TCursor& cursor) {
  // Icon frames, and the sequence flag where there is a sequence.
  const std::uint32_t flags = cursor.HasSequence ? 3 : 1;
  std::string anih = U32(36) + U32(cursor.Frames) + U32(cursor.Steps) + std::string(16, '\0') + U32(10) + U32(flags);
  std::string sequence;
  for (const std::uint32_t frame : cursor.Sequence) sequence += U32(frame);
  std::string chunks = Chunk("anih", anih) + Chunk("rate", std::string(4 * cursor.Rates, '\x08'));
  if (cursor.HasSequence) chunks += Chunk("seq ", sequence);
  const std::string icon = Chunk("icon", "\0\0\x01\0\x01\0"s);
  return Form("ACON", chunks + List("fram", icon + icon));
}

TCursor WithCursor(auto change) {
  TCursor cursor;
  change(cursor);
  return cursor;
}

INSTANTIATE_TEST_SUITE_P(
    Cursor, Checks,
    ::testing::Values(
        TCheckCase{"a sound cursor", Cursor({}), {}},
        TCheckCase{"a sound cursor without a sequence",
                   Cursor(WithCursor([](TCursor& c) {
                     c.HasSequence = false;
                     c.Steps = 2;
                     c.Rates = 2;
                   })),
                   {}},
        TCheckCase{"a frame more than the icons",
                   Cursor(WithCursor([](TCursor& c) { c.Frames = 3; })),
                   {"anih @24 cursor-frame-count: anih says 3 frames but the frame list (fram) holds 2 icons"}},
        TCheckCase{"a sequence shorter than the steps",
                   Cursor(WithCursor([](TCursor& c) {
                     c.Sequence = {0, 1};
                   })),
                   {"anih @28 cursor-step-count: anih says 3 steps but its sequence (seq) holds 2 entries"}},
        TCheckCase{"rates fewer than the steps",
                   Cursor(WithCursor([](TCursor& c) { c.Rates = 2; })),
                   {"anih @28 cursor-step-count: anih says 3 steps but its rates (rate) hold 2 entries"}},
        TCheckCase{"steps more than the frames, without a sequence",
                   Cursor(WithCursor([](TCursor& c) { c.HasSequence = false; })),
                   {"anih @28 cursor-step-count: anih says 3 steps but without a sequence (seq) each of its 2 "
                    "frames is one step"}},
        TCheckCase{"a step showing a frame that is not there",
                   Cursor(WithCursor([](TCursor& c) {
                     c.Sequence = {0, 2, 1};
                   })),
                   {"seq  @88 cursor-sequence-frame: step 1 shows frame 2, but frames count from 0 and anih says "
                    "there are 2 frames"}}),
    [](const auto& info) { return std::to_string(info.index); });

// A form the walk did not go through to its end may hold what the checks
// did not meet: a form size that leaves nothing walked (0, or one that
// reads as negative), one past the end of the file, or a file cut short
// gets the walk's notes and no word of a missing chunk or flagged feature.
TEST(ChecksOfAFormNotWalkedWhole, SayNothingOfWhatItLacks) {
  const auto real = [](const std::string& name) {
    std::ifstream in(std::string(OSTROVANE_REAL_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto sized = [](std::string bytes, std::int64_t change) {
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[4 + static_cast<std::size_t>(i)]);
    const std::uint32_t changed =
        change < 0 ? static_cast<std::uint32_t>(-change - 1) : size + static_cast<std::uint32_t>(change);
    bytes.replace(4, 4, U32(changed));
    return bytes;
  };
  for (const std::string name : {"polyphone-tiny.sf2", "script-cursor.ani", "ffmpeg-av.avi", "webpmux-extended.webp",
                                 "cwebp-alpha.webp", "sox-s16.wav"}) {
    const std::string bytes = real(name);
    ASSERT_FALSE(bytes.empty()) << name;
    // Size 0, 0xFFFFFFFF, 100 bytes more than the file, and the file cut to a third.
    for (const std::string& changed :
         {sized(bytes, -1), sized(bytes, -0x100000000), sized(bytes, 100), bytes.substr(0, bytes.size() / 3)}) {
      const TTempFile file(changed);
      // The walk ends on the read past the file's end, as the dump's does,
      // with the nodes it found: the checks run on those.
      TOpenIntoTree target;
      try {
        OpenRiffFile(file.Path(), target);
      } catch (const EInOutError&) {
      }
      TWalkedFile walked(target.Origin);
      CheckTree(target.Tree, walked);
      for (const TNote& note : target.Tree.Notes().List())
        for (const std::string_view kind : {"missing-chunk", "required-chunk", "webp-flags"})
          EXPECT_EQ(std::string_view(NoteKindName(note.Kind)).find(kind), std::string::npos)
              << name << ": " << note.Text;
    }
  }
}

}  // namespace
}  // namespace ostrovane::testing
