// Each family of decoders on crafted bytes: the fields a whole chunk gives,
// and what a short or damaged one still gives, with the note that says so.
#include <limits>
#include <optional>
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
// sox's big-endian extensible format: its sub-format's tag in file order,
// then the rest of the GUID as stored little-endian.
const std::string kFmtSoxRifxExtensible = U16(0xFFFE, true) + U16(2, true) + U32(8000, true) + U32(48000, true) +
                                          U16(6, true) + U16(24, true) + U16(22, true) + U16(24, true) + U32(3, true) +
                                          U16(1, true) + kPcmGuidTail.substr(0, 2) + kPcmGuidTail;
const std::string kBext = Padded("Interview, take 2", 256) + Padded("Recorder", 32) + Padded("REF-1", 32) +
                          "2024-05-06" + "07:08:09" + U32(96000) + U32(1) + U16(2) + Padded("\x06\x0A\x2B\x34", 64) +
                          U16(static_cast<std::uint16_t>(-2300)) + U16(0x7FFF) + U16(static_cast<std::uint16_t>(-150)) +
                          U16(static_cast<std::uint16_t>(-1800)) + U16(static_cast<std::uint16_t>(-2000)) +
                          std::string(180, '\0') + "A=PCM,F=48000,W=24\r\nT=Field\r\n";
std::string BigEndian32(std::uint32_t value) { return U32(value, true); }

// An ICC profile: the header, a tag table with one description tag, the tag.
std::string IccProfile(unsigned major, const std::string& space, const std::string& description) {
  std::string header = BigEndian32(0) + "lcms" + static_cast<char>(major) + std::string(3, '\0') + "mntr" + space +
                       "XYZ " + std::string("\x07\xE8\x00\x05\x00\x06\x00\x07\x00\x08\x00\x09", 12) + "acsp";
  header += std::string(80 - header.size(), '\0') + "lcms";
  header.resize(128, '\0');
  const std::string table = BigEndian32(1) + "desc" + BigEndian32(128 + 16) + BigEndian32(description.size());
  std::string profile = header + table + description;
  profile.replace(0, 4, BigEndian32(profile.size()));
  return profile;
}
std::string AsciiDescription(const std::string& text) {
  return "desc" + std::string(4, '\0') + BigEndian32(text.size() + 1) + text + '\0';
}
std::string Utf16Description(const std::string& utf16) {
  return "mluc" + std::string(4, '\0') + BigEndian32(1) + BigEndian32(12) + "enUS" + BigEndian32(utf16.size()) +
         BigEndian32(28) + utf16;
}

// Exif data, little-endian: make, model, orientation and, in the Exif
// directory, the date taken.
std::string ExifData() {
  const std::string entries = U16(4) + U16(0x010F) + U16(2) + U32(6) + U32(62) + U16(0x0110) + U16(2) + U32(4) + "EOS" +
                              '\0' + U16(0x0112) + U16(3) + U32(1) + U16(8) + U16(0) + U16(0x8769) + U16(4) + U32(1) +
                              U32(68) + U32(0);
  const std::string exifDirectory = U16(1) + U16(0x9003) + U16(2) + U32(20) + U32(86) + U32(0);
  return std::string("Exif\0\0II*\0", 10) + U32(8) + entries + std::string("Canon\0", 6) + exifDirectory +
         std::string("2024:05:06 07:08:09\0", 20);
}

std::string CuePoint(std::uint32_t id, std::uint32_t offset) {
  return U32(id) + U32(0) + "data" + U32(0) + U32(0) + U32(offset);
}
std::string SampleHeader(const std::string& name, unsigned start, unsigned end, unsigned type, unsigned link) {
  return Padded(name, 20) + U32(start) + U32(end) + U32(start) + U32(end) + U32(44100) + U16(60) + U16(link) +
         U16(type);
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
       {{"Format", "1 (PCM)"},
        {"Channels", "2 (stereo)"},
        {"Sample rate", "44100 Hz"},
        {"Bytes per second", "176400 (1411.2 kb/s)"},
        {"Block align", "4 bytes"}}},
      {"extensible format with channel mask and sub-format",
       "WAVE",
       "",
       "fmt ",
       kFmtExtensible,
       "IEEE float, extensible, 6 channels, 48000 Hz, 20 bits in 24",
       {{"Format", "65534 (extensible)"},
        {"Channels", "6 (5.1)"},
        {"Valid bits per sample", "20"},
        {"Channel mask", "0x0000003F (FL FR FC LFE BL BR)"},
        {"Sub-format", "00000003-0000-0010-8000-00AA00389B71 (IEEE float)"}}},
      {"a plain format of six channels, whose order no mask gives",
       "WAVE",
       "",
       "fmt ",
       U16(1) + U16(6) + U32(8000) + U32(96000) + U16(12) + U16(16),
       "PCM, 6 channels, 8000 Hz, 16 bits",
       {{"Channels", "6"}}},
      {"an extensible format's 6.0 mask named",
       "WAVE",
       "",
       "fmt ",
       kFmtExtensible.substr(0, 20) + U32(0x707) + kFmtExtensible.substr(24),
       "IEEE float, extensible, 6 channels, 48000 Hz, 20 bits in 24",
       {{"Channels", "6 (6.0)"}, {"Channel mask", "0x00000707 (FL FR FC BC SL SR)"}}},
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
       {{"Format", "1 (PCM)"}, {"Channels", "2 (stereo)"}},
       "The chunk ends before Sample rate."},
      {"extensible format cut inside its GUID",
       "WAVE",
       "",
       "fmt ",
       kFmtExtensible.substr(0, 34),
       "extensible, 6 channels, 48000 Hz, 20 bits in 24",
       {{"Channel mask", "0x0000003F (FL FR FC LFE BL BR)"}},
       "The chunk ends before Sub-format."},
      {"big-endian extensible format as sox writes its sub-format",
       "WAVE",
       "",
       "fmt ",
       kFmtSoxRifxExtensible,
       "PCM, extensible, 2 channels, 8000 Hz, 24 bits",
       {{"Channels", "2 (stereo)"},
        {"Sub-format",
         "00010000-0000-1000-8000-00AA00389B71 (PCM in sox's byte-swapped form, not the standard GUID "
         "00000001-0000-0010-8000-00AA00389B71)"}},
       "",
       true},
      {"extensible format whose extra size leaves no room for its fields",
       "WAVE",
       "",
       "fmt ",
       kFmtExtensible.substr(0, 16) + U16(0) + kFmtExtensible.substr(18),
       "extensible, 6 channels, 48000 Hz, 24 bits",
       {{"Extra size", "0 bytes"}, {"Sub-format", "(no field Sub-format)"}}},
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
       "The chunk ends after 1 of 4294967295 cue points."},
      {"sampler with a loop",
       "WAVE",
       "",
       "smpl",
       U32(0) + U32(0) + U32(22676) + U32(69) + U32(0x80000000) + U32(0) + U32(0) + U32(1) + U32(0) + U32(1) + U32(1) +
           U32(100) + U32(900) + U32(0) + U32(0),
       "Unity note 69, 1 loop",
       {{"MIDI unity note", "69 (A4)"},
        {"MIDI pitch fraction", "2147483648 (50 cents)"},
        {"SMPTE format", "0 (no SMPTE offset)"},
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
        {"Coding history line 1", "A=PCM,F=48000,W=24"},
        {"Coding history line 2", "T=Field"}}},
      {"broadcast texts in utf-8, empty ones said to be empty",
       "WAVE",
       "",
       "bext",
       Padded("Take 7 \xE2\x80\x93 Z\xC3\xBCrich session", 256) + Padded("", 32) + kBext.substr(288),
       "Broadcast audio: Take 7 \xE2\x80\x93 Z\xC3\xBCrich session",
       {{"Description", "Take 7 \xE2\x80\x93 Z\xC3\xBCrich session"},
        {"Originator", "(empty)"},
        {"Coding history line 2", "T=Field"}}},
      {"broadcast extension with an empty coding history",
       "WAVE",
       "",
       "bext",
       kBext.substr(0, 602) + std::string(4, '\0'),
       "Broadcast audio: Interview, take 2",
       {{"Coding history", "(empty)"}}},
      {"broadcast extension cut inside its UMID: the history is not there",
       "WAVE",
       "",
       "bext",
       kBext.substr(0, 400),
       "Broadcast audio: Interview, take 2",
       {{"Version", "2"}, {"Coding history", "(no field Coding history)"}},
       "The chunk ends before UMID."},
      {"broadcast text in windows-1252",
       "WAVE",
       "",
       "bext",
       Padded("Z\xFCrich", 256) + kBext.substr(256),
       "Broadcast audio: Z\xC3\xBCrich",
       {}},
      {"broadcast extension cut in the originator",
       "WAVE",
       "",
       "bext",
       kBext.substr(0, 270),
       "Broadcast audio: Interview, take 2",
       {{"Description", "Interview, take 2"}},
       "The chunk ends before Originator."},
      {"peak",
       "WAVE",
       "",
       "PEAK",
       U32(1) + U32(0) + U32(0x3F000000) + U32(12),
       "Peaks of 1 channel, highest 0.5 (-6.02 dBFS)",
       {{"Channel 1 peak", "0.5 (-6.02 dBFS)"}, {"Channel 1 peak position", "12 frames"}}},
      {"silent peak",
       "WAVE",
       "",
       "PEAK",
       U32(1) + U32(0) + U32(0) + U32(0),
       "Peaks of 1 channel, highest 0 (silence)",
       {{"Channel 1 peak", "0 (silence)"}}},
      {"peak envelope",
       "WAVE",
       "",
       "levl",
       U32(1) + U32(2) + U32(2) + U32(256) + U32(2) + U32(100) + U32(0xFFFFFFFF) + U32(128) +
           Padded("2024:05:06:07:08:09:000", 28) + std::string(60, '\0'),
       "Peak envelope, 2 channels, 100 values of 256 frames",
       {{"Peak point format", "2 (16 bits)"},
        {"Points per value", "2 (positive and negative peaks)"},
        {"Peak of peaks position", "unknown"},
        {"Time stamp", "2024:05:06:07:08:09:000"}}},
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
       "64-bit sizes: form 4294967396 bytes, data 4294967360 bytes, 16 samples",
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
       "The chunk ends inside ICMT.",
       false,
       true},
      {"info list whose version is cut",
       "sfbk",
       "",
       "INFO",
       "ifil" + U32(4) + "\x02",
       "1 text",
       {},
       "The chunk ends inside ifil.",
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
       "Video stream, handler \"H264\", 29.97 frames per second, 300 frames, 10.010 s",
       {{"Type", "\"vids\" (video)"},
        {"Rate", "30000 (29.97 frames per second)"},
        {"Length", "300 frames, 10.010 s"},
        {"Quality", "-1"}}},
      {"audio stream header",
       "AVI ",
       "strl",
       "strh",
       "auds" + U32(1) + U32(0) + U16(0) + U16(0) + U32(0) + U32(2) + U32(16000) + U32(0) + U32(4000) + U32(0) +
           U32(0) + U32(2),
       "Audio stream, handler 0x00000001, 8000 samples per second, 4000 samples, 0.500 s",
       {{"Rate", "16000 (8000 samples per second)"}}},
      {"old index counted by what it points to",
       "AVI ",
       "",
       "idx1",
       "00dc" + U32(0x10) + U32(4) + U32(100) + "01wb" + U32(0) + U32(108) + U32(50) + "00dc" + U32(0) + U32(166) +
           U32(90) + "xx",
       "3 index entries: \"00dc\" 2, \"01wb\" 1",
       {{"Entries for \"00dc\"", "2 (1 key frame)"}, {"Entries for \"01wb\"", "1 (0 key frames)"}}},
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
       "Standard index for \"00dc\", 9 entries",
       {}},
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
       {{"Flags", "0x03 (no blending, disposed to background)"},
        {"Frame chunk", "\"VP8L\", 6 bytes, 100x50"},
        {"Alpha", "none"}}},
      {"animation frame with alpha",
       "WEBP",
       "",
       "ANMF",
       U24(0) + U24(0) + U24(15) + U24(15) + U24(100) + std::string(1, '\0') + Chunk("ALPH", "\x05xx") +
           Chunk("VP8 ", std::string("\x50\x02\x00\x9D\x01\x2A\x10\x00\x10\x00", 10)),
       "Frame 16x16 at 0,0, 100 ms, alpha",
       {{"Frame chunk", "\"ALPH\", 3 bytes, compression lossless, filter horizontal"},
        {"Alpha", "from the alpha chunk"}}},
      {"lossy frame header",
       "WEBP",
       "",
       "VP8 ",
       std::string("\x50\x02\x00\x9D\x01\x2A\x90\x01\x2C\x41", 10),
       "Lossy key frame 400x300",
       {{"Horizontal scale", "0"}, {"Vertical scale", "1"}}},
      {"lossy frame without its start code, which the checks and not the decoder note",
       "WEBP",
       "",
       "VP8 ",
       std::string("\x50\x02\x00\x00\x00\x00\x10\x00\x10\x00", 10),
       "Lossy key frame 16x16",
       {}},
      {"lossless header with alpha",
       "WEBP",
       "",
       "VP8L",
       "\x2F" + U32(399 | 299 << 14 | 1 << 28),
       "Lossless 400x300, alpha used",
       {{"Alpha", "used"}}},
      {"lossless header cut short",
       "WEBP",
       "",
       "VP8L",
       "\x2F\x01",
       "",
       {},
       "The chunk ends before the lossless header."},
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
      {"exif's main tags",
       "WEBP",
       "",
       "EXIF",
       ExifData(),
       "Exif metadata, 112 bytes, Intel (II) byte order, Canon EOS",
       {{"Make", "Canon"},
        {"Model", "EOS"},
        {"Orientation", "8 (rotated 270\xC2\xB0 clockwise)"},
        {"Date taken", "2024:05:06 07:08:09"}}},
      {"icc profile of version 2",
       "WEBP",
       "",
       "ICCP",
       IccProfile(2, "GRAY", AsciiDescription("Grey ramp")),
       "ICC profile, 166 bytes, grey, Grey ramp",
       {{"Device class", "\"mntr\" (display)"},
        {"Colour space", "\"GRAY\" (grey)"},
        {"Created", "2024-05-06 07:08:09"},
        {"Description", "Grey ramp"}}},
      {"icc profile of version 4",
       "WEBP",
       "",
       "ICCP",
       IccProfile(4, "RGB ", Utf16Description(std::string("\0s\0R\0G\0B\0 \0\xE9", 12))),
       "ICC profile, 184 bytes, RGB, sRGB \xC3\xA9",
       {{"Version", "4.0"}, {"Description", "sRGB \xC3\xA9"}}},
      {"icc profile whose description lies past its bytes",
       "WEBP",
       "",
       "ICCP",
       IccProfile(2, "RGB ", AsciiDescription("sRGB")).substr(0, 150),
       "ICC profile, 150 bytes, RGB",
       {{"Colour space", "\"RGB \" (RGB)"}},
       "The chunk ends before the description."},
      // SoundFont
      {"soundfont version", "sfbk", "INFO", "ifil", U16(2) + U16(4), "SoundFont 2.04", {{"Version", "2.04"}}},
      {"soundfont bank name", "sfbk", "INFO", "INAM", "Grand\0", "Bank name: Grand", {}},
      {"soundfont info list by the bank's meanings",
       "sfbk",
       "",
       "INFO",
       Chunk("INAM", "Grand") + Chunk("IPRD", "SBAWE32") + Chunk("isng", "EMU8000"),
       "3 texts, bank name: Grand",
       {{"Bank name (INAM)", "Grand"}, {"Intended product (IPRD)", "SBAWE32"}, {"Sound engine (isng)", "EMU8000"}},
       "",
       false,
       true},
      {"empty info text", "WAVE", "INFO", "IART", std::string("\0", 1), "Artist: (empty)", {{"Artist", "(empty)"}}},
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
       // The odd size is the checks' to say (soundfont-records), once.
       ""},
      {"soundfont info list: its version is no text",
       "sfbk",
       "",
       "INFO",
       Chunk("ifil", U16(2) + U16(1)) + Chunk("isng", "EMU8000") + Chunk("INAM", "Grand"),
       "SoundFont 2.01, 2 texts, bank name: Grand",
       {{"SoundFont version (ifil)", "2.01"}},
       "",
       false,
       true},
      {"sample headers: a stereo pair and compressed data by their bytes",
       "sfbk",
       "pdta",
       "shdr",
       SampleHeader("Cello L", 0, 900, 4, 1) + SampleHeader("Cello R", 900, 1700, 2, 0) +
           SampleHeader("Flute", 1700, 2400, 0x11, 0) + SampleHeader("EOS", 0, 0, 0, 0),
       "3 samples",
       {{"Sample 0, 44100 Hz", "Cello L, left, sample link 1"},
        {"Sample 1, 44100 Hz", "Cello R, right, sample link 0"},
        {"Sample 2, 44100 Hz", "Flute, compressed (Ogg Vorbis), bytes 1700 to 2400 of smpl"}}},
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
       "Animated cursor, 4 frames, 6 steps, 100 ms a step by default",
       {{"Flags", "0x00000003 (icon frames, sequence)"}}},
      {"cursor rates",
       "ACON",
       "",
       "rate",
       U32(6) + U32(12),
       "Rates of 2 steps, 100 ms to 200 ms",
       {{"Step 1", "12 jiffies (200 ms)"}}},
      {"cursor rates all alike", "ACON", "", "rate", U32(6) + U32(6), "Rates of 2 steps, 100 ms each", {}},
      {"cursor sequence", "ACON", "", "seq ", U32(0) + U32(1) + U32(0), "Sequence of 3 steps", {{"Step 1", "frame 1"}}},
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

TWaveFormat WaveFormat(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t bytesPerSecond,
                       std::uint16_t blockAlign) {
  TWaveFormat format;
  format.FormatTag = tag;
  format.Channels = channels;
  format.SampleRate = rate;
  format.BytesPerSecond = bytesPerSecond;
  format.BlockAlign = blockAlign;
  return format;
}

struct TDataCase {
  const char* Name;
  std::optional<TWaveFormat> Format;
  std::optional<std::uint32_t> Fact;
  std::int32_t Size;
  std::optional<std::int64_t> FileHolds;  // bytes of the data in the file, when its length is known
  const char* Summary;
  std::vector<TField1> Fields;
  const char* Note;  // the whole note, "" for none
  bool CutShort;
};

TWaveFormat Adpcm() {
  TWaveFormat ima = WaveFormat(0x11, 1, 8000, 4055, 256);
  ima.SamplesPerBlock = 505;
  return ima;
}
TWaveFormat Extensible(std::optional<std::uint16_t> subFormat) {
  TWaveFormat format = WaveFormat(0xFFFE, 2, 48000, 0, 8);
  format.SubFormatTag = subFormat;
  return format;
}

// What a data chunk says is worked out from its size, the format, the fact
// chunk and what the file holds: it reads none of its bytes.
TEST(DecodeBytes, DataIsWorkedOutFromTheFormatAndWhatTheFileHolds) {
  const TWaveFormat pcm = WaveFormat(1, 2, 44100, 176400, 4);
  const TWaveFormat mp3 = WaveFormat(0x55, 1, 44100, 8000, 1);
  const TDataCase cases[] = {
      {"pcm counts whole frames",
       pcm,
       {},
       176402,
       {},
       "44100 sample frames, 1.000 s",
       {{"Sample frames", "44100"}, {"Duration", "1.000 s"}},
       "",
       false},
      {"a wrong block align does not change the count of frames the checks make",
       [] {
         TWaveFormat wrong = WaveFormat(1, 2, 8000, 32000, 3);
         wrong.BitsPerSample = 16;
         return wrong;
       }(),
       {},
       400,
       {},
       "100 sample frames, 0.013 s",
       {{"Sample frames", "100"}},
       "",
       false},
      {"a frame lasts microseconds",
       WaveFormat(1, 1, 8000, 16000, 2),
       {},
       2,
       {},
       "1 sample frame, 125 \xC2\xB5s",
       {},
       "",
       false},
      {"adpcm counts whole blocks",
       Adpcm(),
       {},
       768,
       {},
       "1515 sample frames, 0.189 s of IMA ADPCM sound, 32.4 kb/s",
       {{"Sample frames", "1515"}, {"Bit rate", "32.4 kb/s"}},
       "",
       false},
      {"mp3 counted by its fact chunk, at the rate of its format",
       mp3,
       23155,
       4388,
       {},
       "23155 sample frames, 0.525 s of MPEG Layer 3 sound, 64 kb/s",
       {{"Duration", "0.525 s"}},
       "",
       false},
      {"mp3 timed by its byte rate",
       mp3,
       {},
       4000,
       {},
       "0.500 s of MPEG Layer 3 sound, 64 kb/s",
       {{"Duration", "0.500 s (from the byte rate)"}},
       "",
       false},
      {"extensible named by its sub-format",
       Extensible(3),
       {},
       80,
       {},
       "10 sample frames, 208.3 \xC2\xB5s",
       {},
       "",
       false},
      {"extensible without a sub-format", Extensible({}), {}, 80, {}, "80 bytes of extensible sound", {}, "", false},
      {"no format", {}, {}, 10, {}, "10 bytes of sound", {}, "", false},
      {"a linear format without a frame size counts by its fact chunk",
       WaveFormat(3, 1, 8000, 32000, 0),
       80,
       320,
       {},
       "80 sample frames, 0.010 s of IEEE float sound, 256 kb/s",
       {},
       "",
       false},
      {"a-law's frame is a byte a channel whatever the block size says",
       WaveFormat(6, 1, 8000, 8000, 0),
       80,
       80,
       {},
       "80 sample frames, 0.010 s",
       {},
       "",
       false},
      {"a placeholder size counts what the file holds",
       pcm,
       {},
       0x7FFFF000,
       400,
       "100 sample frames, 0.002 s",
       {},
       "The size 0x7FFFF000 is a placeholder: what is counted is the 400 bytes the file holds.",
       true},
      {"size -1 is a placeholder too",
       pcm,
       {},
       -1,
       8,
       "2 sample frames, 45.35 \xC2\xB5s",
       {},
       "The size 0xFFFFFFFF is a placeholder: what is counted is the 8 bytes the file holds.",
       true},
      {"a file ending inside the data counts what it holds",
       mp3,
       23155,
       96000,
       4000,
       "0.500 s of MPEG Layer 3 sound, 64 kb/s",
       {},
       "The file ends 4000 bytes into the chunk's 96000: what is counted is what it holds.",
       true},
      {"a size past 2 GiB is not worked out",
       pcm,
       {},
       std::numeric_limits<std::int32_t>::min(),
       {},
       "",
       {},
       "The size is past 2 GiB; the sound's length is not worked out.",
       false},
  };
  for (const TDataCase& row : cases) {
    SCOPED_TRACE(row.Name);
    TDecodeContext context = Place("WAVE", "", "data", false, row.Size);
    context.Pos = 1000;
    context.Format = row.Format;
    context.FactFrames = row.Fact;
    if (row.FileHolds) context.FileSize = context.Pos + *row.FileHolds;
    const TDecodedChunk decoded = Decode(context, "");
    EXPECT_EQ(decoded.Summary, row.Summary);
    for (const TField1& field : row.Fields) EXPECT_EQ(ValueOf(decoded, field.Name), field.Value) << field.Name;
    for (const TField& field : decoded.Fields) EXPECT_TRUE(field.Derived && field.Size == 0) << field.Name;
    EXPECT_EQ(decoded.Notes, *row.Note ? std::vector<std::string>{row.Note} : std::vector<std::string>{});
    EXPECT_EQ(decoded.CutShort, row.CutShort);
  }
}

// The time reference counts samples since midnight: hours past a day stay
// as they are, and no count overflows.
TEST(DecodeBytes, BroadcastTimeReferenceRunsPastADay) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {8640000000, "8640000000 samples (50:00:00.000 since midnight)"},
      {172800000, "172800000 samples (01:00:00.000 since midnight)"},
      {~std::uint64_t{0}, "18446744073709551615 samples (106751991167:18:02.325 since midnight)"},
  };
  TDecodeContext context = Place("WAVE", "", "bext", false, static_cast<std::int32_t>(kBext.size()));
  context.Format = WaveFormat(1, 2, 48000, 192000, 4);
  for (const auto& [samples, shown] : cases) {
    std::string bext = kBext;
    bext.replace(338, 8, U32(static_cast<std::uint32_t>(samples)) + U32(static_cast<std::uint32_t>(samples >> 32)));
    EXPECT_EQ(ValueOf(Decode(context, bext), "Time reference"), shown);
  }
}

// Bytes fewer than the chunk's size are the file's end: one note says so,
// first, whatever else the decoder notes.
TEST(DecodeBytes, AChunkCutShortSaysSoFirst) {
  const std::string index = "00dc" + U32(0x10) + U32(4) + U32(100) + "01wb" + U32(0) + U32(108) + U32(50) + "xx";
  const TDecodedChunk decoded = Decode(Place("AVI ", "", "idx1", false, 100), index);
  EXPECT_TRUE(decoded.CutShort);
  // The index's bytes past its last whole entry are the checks' to say.
  EXPECT_EQ(decoded.Notes, (std::vector<std::string>{"The file ends 34 bytes into the chunk's 100."}));
  const TDecodedChunk format = Decode(Place("WAVE", "", "fmt ", false, 16), kFmtPcm.substr(0, 10));
  EXPECT_EQ(format.Notes,
            std::vector<std::string>{"The file ends 10 bytes into the chunk's 16, before Bytes per second."});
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
  // The tree gives a list's first chunks only; a count of them says so.
  adtl.ChildCount = 10000;
  EXPECT_EQ(Decode(adtl, "").Notes, std::vector<std::string>{"The first 3 of the list's 10000 chunks are counted."});
}

struct TLongList {
  const char* Id;
  const char* Parent;
  std::string Bytes;
  const char* What;
  const char* LastListed;  // the field of the 256th item
};

std::string Repeated(const std::string& item, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += item;
  return bytes;
}

// Every list longer than the listing limit lists its first 256 items and
// says so, whatever decoder shows it.
TEST(DecodeBytes, LongListsAreListedUpToALimitAndSaySo) {
  const std::string sampler = std::string(28, '\0') + U32(300) + U32(0);
  const std::string adpcm =
      U16(2) + U16(1) + U32(8000) + U32(4096) + U16(256) + U16(4) + U16(4 + 300 * 4) + U16(500) + U16(300);
  const std::string properties = std::string(32, '\0') + U32(300);
  const TLongList cases[] = {
      {"cue ", "", U32(1000) + Repeated(CuePoint(1, 2), 1000), "cue points", "Cue 256 sample offset"},
      {"smpl", "", sampler + Repeated(std::string(24, '\0'), 300), "loops", "Loop 256 play count"},
      {"ds64", "", std::string(24, '\0') + U32(300) + Repeated("data" + std::string(8, '\0'), 300), "table entries",
       "Entry 256 size"},
      {"fmt ", "", adpcm + Repeated(U32(0), 300), "coefficient pairs", "Coefficient pair 256 second"},
      {"vprp", "strl", properties + Repeated(std::string(32, '\0'), 300), "field descriptions",
       "Field 256 video y start line"},
      {"bext", "", kBext.substr(0, 602) + Repeated("A=PCM\r\n", 300), "coding history lines",
       "Coding history line 256"},
      {"rate", "", Repeated(U32(6), 300), "steps", "Step 255"},
  };
  for (const TLongList& row : cases) {
    SCOPED_TRACE(row.Id);
    const char* form = std::string_view(row.Id) == "vprp"   ? "AVI "
                       : std::string_view(row.Id) == "rate" ? "ACON"
                                                            : "WAVE";
    const TDecodedChunk decoded =
        Decode(Place(form, row.Parent, row.Id, false, static_cast<std::int32_t>(row.Bytes.size())), row.Bytes);
    EXPECT_EQ(decoded.Notes, std::vector<std::string>{"The first 256 " + std::string(row.What) + " are listed."});
    EXPECT_NE(ValueOf(decoded, row.LastListed).rfind("(no field", 0), 0u) << row.LastListed;
  }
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
