// Each family of decoders on crafted bytes: the fields a whole chunk gives,
// and what a short or damaged one still gives, with the note that says so.
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/decode_chunk.h"
#include "decode/decoder_table.h"
#include "decode/display_text.h"
#include "platform/utf8.h"
#include "riff_builder.h"
#include "row_name.h"

namespace ostrovane::testing {
namespace {

// Numbers as the file stores them.
std::string U16(unsigned value, bool msb = false) {
  std::string bytes{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
  return msb ? std::string(bytes.rbegin(), bytes.rend()) : bytes;
}
std::string U32(std::uint32_t value, bool msb = false) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return msb ? std::string(bytes.rbegin(), bytes.rend()) : bytes;
}
std::string U24(std::uint32_t value) { return U32(value).substr(0, 3); }
std::string Padded(std::string text, std::size_t length) {
  text.resize(length, '\0');
  return text;
}

const std::string kPcmGuidTail("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
const std::string kFmtPcm = U16(1) + U16(2) + U32(44100) + U32(176400) + U16(4) + U16(16);
const std::string kFmtExtensible = U16(0xFFFE) + U16(6) + U32(48000) + U32(48000 * 18) + U16(18) + U16(24) + U16(22) +
                                   U16(20) + U32(0x3F) + U32(3) + kPcmGuidTail;
const std::string kFmtRifx =
    U16(3, true) + U16(1, true) + U32(96000, true) + U32(384000, true) + U16(4, true) + U16(32, true);
const std::string kBext = Padded("Interview, take 2", 256) + Padded("Recorder", 32) + Padded("REF-1", 32) +
                          "2024-05-06" + "07:08:09" + U32(96000) + U32(1) + U16(2) + Padded("\x06\x0A\x2B\x34", 64) +
                          U16(static_cast<std::uint16_t>(-2300)) + U16(0x7FFF) + U16(static_cast<std::uint16_t>(-150)) +
                          U16(static_cast<std::uint16_t>(-1800)) + U16(static_cast<std::uint16_t>(-2000)) +
                          std::string(180, '\0') + "A=PCM,F=48000,W=24\r\nT=Field\r\n";
std::string CuePoint(std::uint32_t id, std::uint32_t offset) {
  return U32(id) + U32(0) + "data" + U32(0) + U32(0) + U32(offset);
}
std::string PresetHeader(const std::string& name, unsigned preset, unsigned bank) {
  return Padded(name, 20) + U16(preset) + U16(bank) + U16(0) + U32(0) + U32(0) + U32(0);
}

struct TField1 {
  std::string Name;
  std::string Value;
};

struct TDecodeCase {
  const char* Name;
  const char* Form;
  const char* Parent;
  const char* Id;
  std::string Bytes;
  const char* Summary;
  std::vector<TField1> Fields;  // some of the fields, in order
  const char* Note = "";        // the start of the first note, "" for none
  bool MSBFirst = false;
  bool IsList = false;
};

void PrintTo(const TDecodeCase& row, std::ostream* out) { *out << row.Name; }

TDecodeContext ContextFor(const TDecodeCase& row) {
  TDecodeContext context;
  context.FormType = row.Form;
  context.ParentType = row.Parent;
  context.Id = row.Id;
  context.IsList = row.IsList;
  context.MSBFirst = row.MSBFirst;
  context.Pos = 1000;
  context.ChunkSize = static_cast<std::int32_t>(row.Bytes.size()) + (row.IsList ? 4 : 0);
  return context;
}

// Where a chunk stands, the rest of the context left as it comes.
TDecodeContext Place(const char* form, const char* parent, const char* id, bool isList = false,
                     std::int32_t chunkSize = 0) {
  TDecodeContext context;
  context.FormType = form;
  context.ParentType = parent;
  context.Id = id;
  context.IsList = isList;
  context.ChunkSize = chunkSize;
  return context;
}

TDecodedChunk Decode(const TDecodeContext& context, const std::string& bytes) {
  return DecodeBytes(context, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::string ValueOf(const TDecodedChunk& decoded, const std::string& name) {
  for (const TField& field : decoded.Fields)
    if (field.Name == name) return field.Value;
  return "(no field " + name + ")";
}

std::vector<TDecodeCase> Cases() {
  return {
      // WAVE
      {"pcm format",
       "WAVE",
       "",
       "fmt ",
       kFmtPcm,
       "PCM, 2 channels, 44100 Hz, 16 bits",
       {{"Format", "1 (PCM)"}, {"Sample rate", "44100 Hz"}, {"Block align", "4 bytes"}}},
      {"extensible format with channel mask and sub-format",
       "WAVE",
       "",
       "fmt ",
       kFmtExtensible,
       "IEEE float, extensible, 6 channels, 48000 Hz, 20 bits in 24",
       {{"Format", "65534 (extensible)"},
        {"Valid bits per sample", "20"},
        {"Channel mask", "0x0000003F (FL FR FC LFE BL BR)"},
        {"Sub-format", "00000003-0000-0010-8000-00AA00389B71 (IEEE float)"}}},
      {"big-endian float format in a RIFX file",
       "WAVE",
       "",
       "fmt ",
       kFmtRifx,
       "IEEE float, 1 channel, 96000 Hz, 32 bits",
       {{"Sample rate", "96000 Hz"}},
       "",
       true},
      {"a-law and mu-law formats",
       "WAVE",
       "",
       "fmt ",
       U16(7) + kFmtPcm.substr(2) + U16(0),
       "mu-law, 2 channels, 44100 Hz, 16 bits",
       {{"Extra size", "0 bytes"}}},
      {"microsoft adpcm with its coefficients",
       "WAVE",
       "",
       "fmt ",
       U16(2) + U16(1) + U32(8000) + U32(4096) + U16(256) + U16(4) + U16(8) + U16(500) + U16(1) + U16(256) + U16(0),
       "Microsoft ADPCM, 1 channel, 8000 Hz, 4 bits",
       {{"Samples per block", "500"}, {"Coefficient pairs", "1"}, {"Coefficient pair 1 first", "256"}}},
      {"format cut after the channels",
       "WAVE",
       "",
       "fmt ",
       kFmtPcm.substr(0, 6),
       "PCM, 2 channels",
       {{"Format", "1 (PCM)"}, {"Channels", "2"}},
       "The bytes end before Sample rate; the rest is missing."},
      {"extensible format cut inside its GUID",
       "WAVE",
       "",
       "fmt ",
       kFmtExtensible.substr(0, 34),
       "extensible, 6 channels, 48000 Hz, 20 bits in 24",
       {{"Channel mask", "0x0000003F (FL FR FC LFE BL BR)"}},
       "The bytes end before Sub-format"},
      {"fact", "WAVE", "", "fact", U32(12345), "12345 sample frames", {{"Sample frames", "12345"}}},
      {"cue points",
       "WAVE",
       "",
       "cue ",
       U32(2) + CuePoint(1, 0) + CuePoint(2, 4410),
       "2 cue points",
       {{"Cue 1 identifier", "1"}, {"Cue 1 chunk", "\"data\""}, {"Cue 2 sample offset", "4410"}}},
      {"cue count far beyond the bytes",
       "WAVE",
       "",
       "cue ",
       U32(0xFFFFFFFF) + CuePoint(7, 9),
       "4294967295 cue points",
       {{"Cue 1 identifier", "7"}},
       "1 of 4294967295 cue points are in the bytes read"},
      {"sampler with a loop",
       "WAVE",
       "",
       "smpl",
       U32(0) + U32(0) + U32(22676) + U32(69) + U32(0x80000000) + U32(0) + U32(0) + U32(1) + U32(0) + U32(1) + U32(1) +
           U32(100) + U32(900) + U32(0) + U32(0),
       "Unity note 69, 1 loop",
       {{"MIDI unity note", "69 (A4)"},
        {"MIDI pitch fraction", "2147483648 (50 cents)"},
        {"Loop 1 type", "1 (alternating)"},
        {"Loop 1 end", "900"},
        {"Loop 1 play count", "0 (endless)"}}},
      {"instrument",
       "WAVE",
       "",
       "inst",
       std::string("\x3C\xFB\x03\x00\x7F\x01\x7F", 7),
       "Note 60, notes 0 to 127, velocities 1 to 127",
       {{"Unshifted note", "60 (C4)"}, {"Fine tune", "-5 cents"}, {"Gain", "3 dB"}}},
      {"broadcast extension",
       "WAVE",
       "",
       "bext",
       kBext,
       "Broadcast audio: Interview, take 2",
       {{"Description", "Interview, take 2"},
        {"Originator", "Recorder"},
        {"Originator reference", "REF-1"},
        {"Origination date", "2024-05-06"},
        {"Origination time", "07:08:09"},
        {"Time reference", "4295063296 samples"},
        {"Version", "2"},
        {"UMID", "060A2B34" + std::string(56, '0')},
        {"Loudness value", "-23.00 LUFS"},
        {"Loudness range", "not set"},
        {"Maximum true peak level", "-1.50 dBTP"},
        {"Coding history", "A=PCM,F=48000,W=24 T=Field"}}},
      {"broadcast extension cut in the originator",
       "WAVE",
       "",
       "bext",
       kBext.substr(0, 270),
       "Broadcast audio: Interview, take 2",
       {{"Description", "Interview, take 2"}},
       "The bytes end before Originator; the rest is missing."},
      {"peak",
       "WAVE",
       "",
       "PEAK",
       U32(1) + U32(0) + U32(0x3F000000) + U32(12),
       "Peaks of 1 channel, highest 0.5",
       {{"Channel 1 peak", "0.5"}, {"Channel 1 peak position", "12 frames"}}},
      {"acid loop",
       "WAVE",
       "",
       "acid",
       U32(0x2) + U16(60) + U16(0) + U32(0) + U32(8) + U16(4) + U16(3) + U32(0x42F00000),
       "Loop, 8 beats, 3/4, 120 bpm",
       {{"Flags", "0x00000002 (loop, root note set)"}, {"Tempo", "120 beats per minute"}}},
      {"ds64",
       "WAVE",
       "",
       "ds64",
       U32(100) + U32(1) + U32(64) + U32(1) + U32(16) + U32(0) + U32(0),
       "64-bit sizes: data 4294967360 bytes, 16 samples",
       {{"RIFF size", "4294967396 bytes"}, {"Table entries", "0"}}},
      {"label", "WAVE", "adtl", "labl", U32(3) + "Chorus\0", "Label of cue 3: Chorus", {{"Label", "Chorus"}}},
      {"labelled text",
       "WAVE",
       "adtl",
       "ltxt",
       U32(3) + U32(4410) + "rgn " + U16(0) + U16(0) + U16(0) + U16(0),
       "Region of cue 3, 4410 samples, purpose \"rgn \"",
       {{"Purpose", "\"rgn \""}}},
      {"ixml start of text",
       "WAVE",
       "",
       "iXML",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<BWFXML>",
       "iXML metadata, 33 bytes",
       {{"Text starts", "<?xml version=\"1.0\"?> <BWFXML>"}}},
      // Any form
      {"info list items as texts",
       "AVI ",
       "",
       "INFO",
       Chunk("INAM", std::string("Caf\xE9\0", 5)) + Chunk("ISFT", "Lavf\n58") + Header("ICMT", 100) + "cut",
       "3 texts, title: Caf\xC3\xA9",
       {{"Title (INAM)", "Caf\xC3\xA9"}, {"Software (ISFT)", "Lavf 58"}, {"Comments (ICMT)", "cut"}},
       "The bytes end inside ICMT",
       false,
       true},
      {"info list whose version is cut",
       "sfbk",
       "",
       "INFO",
       "ifil" + U32(4) + "\x02",
       "1 text",
       {},
       "The bytes end inside ifil",
       false,
       true},
      {"info text in utf-8 with controls",
       "WAVE",
       "INFO",
       "IART",
       "B\xC3\xB6rk\x1B[2J\t!",
       "Artist: B\xC3\xB6rk\xEF\xBF\xBD[2J !",
       {}},
      {"unknown chunk of text",
       "WAVE",
       "",
       "note",
       std::string("Recorded in the hall.\0\0", 23),
       "Text: Recorded in the hall.",
       {}},
      {"unknown chunk of binary says nothing", "WAVE", "", "blob", std::string("\x01\x02text", 6), "", {}},
      // AVI
      {"main header",
       "AVI ",
       "hdrl",
       "avih",
       U32(40000) + U32(0) + U32(0) + U32(0x910) + U32(250) + U32(0) + U32(2) + U32(0) + U32(320) + U32(240) +
           std::string(16, '\0'),
       "320x240, 25 frames per second, 250 frames, 2 streams",
       {{"Flags", "0x00000910 (has index, interleaved, trust chunk types)"}, {"Width", "320 pixels"}}},
      {"stream header",
       "AVI ",
       "strl",
       "strh",
       "vidsH264" + U32(0) + U16(0) + U16(0) + U32(0) + U32(1001) + U32(30000) + U32(0) + U32(300) + U32(0) +
           U32(0xFFFFFFFF) + U32(0),
       "Video stream, handler \"H264\", 29.97 per second, length 300",
       {{"Type", "\"vids\" (video)"}, {"Rate", "30000 (29.97 per second)"}, {"Quality", "-1"}}},
      {"old index counted by what it points to",
       "AVI ",
       "",
       "idx1",
       "00dc" + U32(0x10) + U32(4) + U32(100) + "01wb" + U32(0) + U32(108) + U32(50) + "00dc" + U32(0) + U32(166) +
           U32(90) + "xx",
       "3 index entries: \"00dc\" 2, \"01wb\" 1",
       {{"Entries for \"00dc\"", "2 (1 key frame)"}, {"Entries for \"01wb\"", "1 (0 key frames)"}},
       "The last 2 bytes are not a whole entry."},
      {"index of indexes",
       "AVI ",
       "strl",
       "indx",
       U16(4) + std::string(2, '\0') + U32(1) + "00dc" + std::string(12, '\0') + U32(0x1000) + U32(1) + U32(64) +
           U32(25),
       "Index of indexes for \"00dc\", 1 entry",
       {{"Index type", "0 (index of indexes)"}, {"Entry 1 offset", "4294971392"}, {"Entry 1 duration", "25"}}},
      {"index with entries of no size",
       "AVI ",
       "strl",
       "indx",
       U16(0) + std::string("\0\1", 2) + U32(9) + "00dc" + std::string(12, '\0'),
       "Index for \"00dc\", 9 entries",
       {},
       "The entries have no size"},
      {"open dml header",
       "AVI ",
       "odml",
       "dmlh",
       U32(9000) + std::string(244, '\0'),
       "OpenDML: 9000 frames in all",
       {}},
      {"video properties",
       "AVI ",
       "strl",
       "vprp",
       U32(0) + U32(1) + U32(25) + U32(720) + U32(576) + U32(0x00040003) + U32(720) + U32(576) + U32(1) +
           std::string(32, '\0'),
       "720x576, aspect 4:3, 1 field",
       {{"Video standard", "1 (PAL)"}, {"Frame aspect ratio", "0x00040003 (4:3)"}}},
      {"stream name", "AVI ", "strl", "strn", std::string("Commentary\0", 11), "Stream name: Commentary", {}},
      // WebP
      {"extended header",
       "WEBP",
       "",
       "VP8X",
       std::string("\x3E\0\0\0", 4) + U24(399) + U24(299),
       "Canvas 400x300: animation, alpha, ICC profile, EXIF, XMP",
       {{"Flags", "0x3E (animation, alpha, ICC profile, EXIF, XMP)"}, {"Canvas width", "400 pixels"}}},
      {"animation parameters",
       "WEBP",
       "",
       "ANIM",
       std::string("\x10\x20\x30\xFF", 4) + U16(3),
       "Plays 3 times, background #302010, alpha 255",
       {{"Loop count", "3"}}},
      {"animation frame with its image",
       "WEBP",
       "",
       "ANMF",
       U24(5) + U24(6) + U24(99) + U24(49) + U24(80) + "\x03" + Chunk("VP8L", "\x2F" + U32(99 | 49 << 14) + "x"),
       "Frame 100x50 at 10,12, 80 ms",
       {{"Flags", "0x03 (no blending, disposed to background)"}, {"Frame chunk", "\"VP8L\", 6 bytes, 100x50"}}},
      {"lossy frame header",
       "WEBP",
       "",
       "VP8 ",
       std::string("\x50\x02\x00\x9D\x01\x2A\x90\x01\x2C\x41", 10),
       "Lossy key frame 400x300",
       {{"Horizontal scale", "0"}, {"Vertical scale", "1"}}},
      {"lossy frame without its start code",
       "WEBP",
       "",
       "VP8 ",
       std::string("\x50\x02\x00\x00\x00\x00\x10\x00\x10\x00", 10),
       "Lossy key frame 16x16",
       {},
       "The key frame's start code is not 9D 01 2A."},
      {"lossless header with alpha",
       "WEBP",
       "",
       "VP8L",
       "\x2F" + U32(399 | 299 << 14 | 1 << 28),
       "Lossless 400x300, alpha used",
       {{"Alpha", "used"}}},
      {"lossless header cut short", "WEBP", "", "VP8L", "\x2F\x01", "", {}, "The bytes end before the lossless header"},
      {"alpha",
       "WEBP",
       "",
       "ALPH",
       "\x1Dxx",
       "Alpha, compression lossless, filter gradient",
       {{"Preprocessing", "level reduction"}}},
      {"exif",
       "WEBP",
       "",
       "EXIF",
       std::string("Exif\0\0MM\0*", 10),
       "Exif metadata, 10 bytes, Motorola (MM) byte order",
       {}},
      // SoundFont
      {"soundfont version", "sfbk", "INFO", "ifil", U16(2) + U16(4), "SoundFont 2.04", {{"Version", "2.04"}}},
      {"soundfont names in the info list", "sfbk", "INFO", "INAM", "Grand\0", "Title: Grand", {}},
      {"preset names",
       "sfbk",
       "pdta",
       "phdr",
       PresetHeader("Piano", 0, 0) + PresetHeader("Strings", 48, 8) + PresetHeader("EOP", 0, 0),
       "2 presets",
       {{"Preset 0:0", "Piano"}, {"Preset 8:48", "Strings"}}},
      {"preset headers of an odd size",
       "sfbk",
       "pdta",
       "phdr",
       PresetHeader("Piano", 0, 0) + PresetHeader("EOP", 0, 0) + "x",
       "1 preset",
       {{"Preset 0:0", "Piano"}},
       "The size is not a whole number of 38-byte records."},
      {"generator records counted",
       "sfbk",
       "pdta",
       "igen",
       std::string(40, '\0'),
       "9 instrument generators",
       {{"Records", "10, the last ends the list"}}},
      // Animated cursors
      {"cursor header",
       "ACON",
       "",
       "anih",
       U32(36) + U32(4) + U32(6) + U32(0) + U32(0) + U32(0) + U32(0) + U32(6) + U32(3),
       "Animated cursor, 4 frames, 6 steps, 100 ms a step",
       {{"Flags", "0x00000003 (icon frames, sequence)"}}},
      {"cursor rates", "ACON", "", "rate", U32(6) + U32(12), "Rates of 2 steps", {{"Step 2", "12 jiffies (200 ms)"}}},
      {"cursor sequence", "ACON", "", "seq ", U32(0) + U32(1) + U32(0), "Sequence of 3 steps", {{"Step 2", "frame 1"}}},
      {"cursor frame",
       "ACON",
       "fram",
       "icon",
       U16(0) + U16(2) + U16(1) + std::string("\x20\x20\0\0", 4) + U16(5) + U16(7) + U32(308) + U32(22),
       "Cursor 32x32, hot spot 5,7",
       {{"Hot spot y", "7"}}},
  };
}

class DecodeBytesTest : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(DecodeBytesTest, GivesTheFieldsThatFit) {
  const TDecodeCase& row = GetParam();
  const TDecodedChunk decoded = Decode(ContextFor(row), row.Bytes);
  EXPECT_EQ(decoded.Summary, row.Summary);
  for (const TField1& field : row.Fields) EXPECT_EQ(ValueOf(decoded, field.Name), field.Value) << field.Name;
  if (*row.Note) {
    ASSERT_FALSE(decoded.Notes.empty()) << "a note starting " << row.Note;
    EXPECT_EQ(decoded.Notes.front().rfind(row.Note, 0), 0u) << decoded.Notes.front();
  } else {
    EXPECT_TRUE(decoded.Notes.empty()) << decoded.Notes.front();
  }
  // Whatever the bytes, each read field lies in them and every text is one safe line.
  for (const TField& field : decoded.Fields) {
    EXPECT_TRUE(IsDisplaySafe(field.Name) && IsDisplaySafe(field.Value)) << field.Name;
    if (field.Size > 0) {
      EXPECT_GE(field.Offset, 1000) << field.Name;
      EXPECT_LE(field.Offset + field.Size, 1000 + static_cast<std::int64_t>(row.Bytes.size())) << field.Name;
    }
  }
  EXPECT_TRUE(IsDisplaySafe(decoded.Summary));
}

INSTANTIATE_TEST_SUITE_P(Families, DecodeBytesTest, ::testing::ValuesIn(Cases()), TByRowName());

// Every decoder on every prefix of a whole chunk: a cut anywhere gives
// fields inside the bytes and never fails.
TEST(DecodeBytes, EveryPrefixOfEveryCaseDecodes) {
  for (const TDecodeCase& row : Cases()) {
    for (std::size_t length = 0; length <= row.Bytes.size(); ++length) {
      const TDecodedChunk decoded = Decode(ContextFor(row), row.Bytes.substr(0, length));
      for (const TField& field : decoded.Fields)
        if (field.Size > 0) {
          ASSERT_LE(field.Offset + field.Size, 1000 + static_cast<std::int64_t>(length)) << row.Name;
        }
      ASSERT_TRUE(IsDisplaySafe(decoded.Summary)) << row.Name;
    }
  }
}

TEST(DecodeBytes, FieldsCarryTheirAbsoluteOffsetAndSize) {
  TDecodeContext context = Place("WAVE", "", "fmt ");
  context.Pos = 5000000000;
  const TDecodedChunk decoded = Decode(context, kFmtPcm);
  ASSERT_EQ(decoded.Fields.size(), 6u);
  EXPECT_EQ(decoded.Fields[2].Name, "Sample rate");
  EXPECT_EQ(decoded.Fields[2].Offset, 5000000004);
  EXPECT_EQ(decoded.Fields[2].Size, 4);
}

TEST(DecodeBytes, TheTableChoosesByFormListAndIdentifier) {
  // The same identifier means different things in different forms.
  EXPECT_NE(FindDecoder(Place("WAVE", "", "inst"))->Decode, FindDecoder(Place("sfbk", "pdta", "inst"))->Decode);
  EXPECT_EQ(Decode(Place("sfbk", "pdta", "inst", false, 44), Padded("Organ", 22) + Padded("EOI", 22)).Summary,
            "1 instrument");
  EXPECT_EQ(Decode(Place("sfbk", "INFO", "ifil", false, 4), U16(2) + U16(1)).Summary, "SoundFont 2.01");
  // A LIST INFO in any form lists its texts; a list of another type says nothing.
  EXPECT_EQ(Decode(Place("RMID", "", "INFO", true), Chunk("INAM", "Song")).Summary, "1 text, title: Song");
  EXPECT_TRUE(Decode(Place("WAVE", "", "wavl", true), Chunk("data", "x")).Empty());
  TDecodeContext root = Place("WAVE", "", "WAVE");
  root.IsRoot = true;
  EXPECT_EQ(Decode(root, "").Summary, "Waveform audio");
}

TEST(DecodeBytes, DataIsWorkedOutFromTheFormat) {
  TDecodeContext context = Place("WAVE", "", "data", false, 176402);
  context.Format = TWaveFormat{1, 2, 44100, 4, 16};
  const TDecodedChunk pcm = Decode(context, "");
  EXPECT_EQ(pcm.Summary, "44100 sample frames, 1.000 s");
  EXPECT_EQ(ValueOf(pcm, "Sample frames"), "44100");
  EXPECT_EQ(pcm.Fields.front().Size, 0);  // worked out, not read
  EXPECT_EQ(pcm.Notes, std::vector<std::string>{"The last 2 bytes are not a whole frame."});
  context.Format->FormatTag = 0x11;
  EXPECT_EQ(Decode(context, "").Summary, "176402 bytes of IMA ADPCM sound");
  context.Format.reset();
  EXPECT_EQ(Decode(context, "").Summary, "176402 bytes of sound");
  context.ChunkSize = -1;
  EXPECT_EQ(Decode(context, "").Notes.size(), 1u);
}

TEST(DecodeBytes, ListsCountTheirChunksFromTheTree) {
  TDecodeContext fram = Place("ACON", "", "fram", true);
  fram.Children = {{"icon", 108, 30}, {"icon", 146, 30}, {"JUNK", 184, 2}};
  EXPECT_EQ(Decode(fram, "").Summary, "2 icons");
  TDecodeContext pdta = Place("sfbk", "", "pdta", true);
  pdta.Children = {{"phdr", 108, 38 * 3}, {"pbag", 230, 8}, {"inst", 246, 22 * 2}, {"shdr", 298, 46 * 5}};
  const TDecodedChunk counts = Decode(pdta, "");
  EXPECT_EQ(counts.Summary, "2 presets, 1 instrument, 4 samples");
  EXPECT_EQ(ValueOf(counts, "preset zones (pbag)"), "1");
  TDecodeContext adtl = Place("WAVE", "", "adtl", true);
  adtl.Children = {{"labl", 108, 10}, {"labl", 126, 10}, {"ltxt", 144, 20}};
  EXPECT_EQ(Decode(adtl, "").Summary, "2 labels, 0 notes, 1 labelled text");
}

TEST(DecodeBytes, LongListsAreListedUpToALimitAndCounted) {
  std::string cue = U32(1000);
  for (std::uint32_t i = 0; i < 1000; ++i) cue += CuePoint(i, i * 10);
  const TDecodedChunk decoded = Decode(Place("WAVE", "", "cue ", false, 24004), cue);
  EXPECT_EQ(decoded.Summary, "1000 cue points");
  EXPECT_EQ(decoded.Fields.size(), 1 + 6 * kListedItems);
  EXPECT_EQ(decoded.Notes, std::vector<std::string>{"The first 256 cue points are listed."});
}

TEST(DecodeBytes, TextsAreOneSafeLineOfBoundedLength) {
  const std::string decoded = ShownText(std::string(1000, 'a') + "\r\n", TCharset::Utf8OrAnsi);
  EXPECT_EQ(CodePointCount(decoded).value_or(0), kValueCharacters + 1);
  EXPECT_TRUE(decoded.ends_with("\xE2\x80\xA6"));
  EXPECT_EQ(ShownText("a\r\n\tb\xE2\x80\xA8"
                      "c",
                      TCharset::Utf8OrAnsi),
            "a b c");
  EXPECT_EQ(ShownText("\xC2\x85\x7F"
                      "x",
                      TCharset::Utf8OrAnsi),
            "\xEF\xBF\xBD\xEF\xBF\xBDx");
  EXPECT_EQ(ShownText("\x80 \xE9", TCharset::Utf8OrAnsi), "\xE2\x82\xAC \xC3\xA9");  // not UTF-8: Windows-1252
  EXPECT_EQ(ShownText("  padded  \0junk", TCharset::Ansi), "padded");
}

TEST(DescriptionLines, SummaryFieldsUpToALimitThenNotes) {
  TDecodedChunk decoded;
  decoded.Summary = "Title: Song";
  decoded.Fields = {{"Title", 0, 4, "Song"}, {"Title: Song", 0, 0, ""}, {"B", 0, 1, "2"}, {"C", 0, 1, "3"}};
  decoded.Notes = {"A note."};
  EXPECT_EQ(DescriptionLines(decoded, 3), (std::vector<std::string>{"Title: Song", "Title: Song: ", "B: 2",
                                                                    "\xE2\x80\xA6 and 1 more fields", "A note."}));
  decoded.Fields.erase(decoded.Fields.begin() + 1, decoded.Fields.end());
  decoded.Notes.clear();
  // A field that says what the summary says is not said twice.
  EXPECT_EQ(DescriptionLines(decoded, 30), std::vector<std::string>{"Title: Song"});
  EXPECT_TRUE(DescriptionLines(TDecodedChunk{}, 30).empty());
}

}  // namespace
}  // namespace ostrovane::testing
