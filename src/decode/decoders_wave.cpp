// Decoders of WAVE files: the format, markers, sampler and broadcast data.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "decode/decoders.h"

namespace ostrovane {

namespace {

constexpr std::uint16_t kExtensible = 0xFFFE;

constexpr std::pair<std::uint16_t, std::string_view> kFormatNames[] = {
    {0x0000, "unknown"},
    {0x0001, "PCM"},
    {0x0002, "Microsoft ADPCM"},
    {0x0003, "IEEE float"},
    {0x0006, "A-law"},
    {0x0007, "mu-law"},
    {0x0011, "IMA ADPCM"},
    {0x0022, "TrueSpeech"},
    {0x0031, "GSM 6.10"},
    {0x0040, "G.721 ADPCM"},
    {0x0050, "MPEG"},
    {0x0055, "MPEG Layer 3"},
    {0x00FF, "AAC"},
    {0x0161, "Windows Media Audio"},
    {0x2000, "AC-3"},
    {0x2001, "DTS"},
    {0xF1AC, "FLAC"},
    {kExtensible, "extensible"},
};

constexpr std::string_view kSpeakers[] = {"FL", "FR", "FC", "LFE", "BL",  "BR",  "FLC", "FRC", "BC",
                                          "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};

// The tail every sub-format GUID of a format tag shares.
constexpr std::string_view kTagGuidTail = "-0000-0010-8000-00AA00389B71";

std::string FormatName(std::uint16_t tag) {
  for (const auto& [code, name] : kFormatNames)
    if (code == tag) return std::string(name);
  return "format " + Hex(tag, 4);
}

// Whether a sample frame is block-align bytes: the formats without blocks of their own.
bool IsLinear(std::uint16_t tag) { return tag == 0x0001 || tag == 0x0003 || tag == 0x0006 || tag == 0x0007; }

std::string SpeakerNames(std::uint32_t mask) {
  std::string names;
  for (std::size_t bit = 0; bit < std::size(kSpeakers); ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (!names.empty()) names += " ";
    names += kSpeakers[bit];
  }
  if (mask >> std::size(kSpeakers)) names += names.empty() ? "other" : " and others";
  return names.empty() ? "none" : names;
}

std::string NoteName(unsigned note) {
  static constexpr std::string_view kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNames[note % 12]) + std::to_string(static_cast<int>(note / 12) - 1);
}

std::string TimeOfDay(std::uint64_t samples, std::uint32_t rate) {
  if (rate == 0) return {};
  const std::uint64_t millis = samples * 1000 / rate % (std::uint64_t{24} * 3600 * 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u since midnight", static_cast<unsigned>(millis / 3600000),
                static_cast<unsigned>(millis / 60000 % 60), static_cast<unsigned>(millis / 1000 % 60),
                static_cast<unsigned>(millis % 1000));
  return text;
}

std::string Prefixed(std::string_view item, std::size_t number, std::string_view field) {
  return std::string(item) + " " + std::to_string(number) + " " + std::string(field);
}

void ReadExtensible(TFieldReader& reader, std::string& name, std::uint16_t& bits) {
  if (const auto valid = reader.U16("Valid bits per sample"); valid && *valid) bits = *valid;
  if (const auto mask = reader.Hex32("Channel mask")) reader.Explain(SpeakerNames(*mask));
  const auto guid = reader.Guid("Sub-format");
  if (!guid) return;
  if (guid->ends_with(kTagGuidTail) && guid->starts_with("0000")) {
    const auto tag = static_cast<std::uint16_t>(std::stoul(guid->substr(4, 4), nullptr, 16));
    reader.Explain(FormatName(tag));
    name = FormatName(tag) + ", extensible";
  }
}

void ReadAdpcmCoefficients(TFieldReader& reader) {
  const auto count = reader.U16("Coefficient pairs");
  if (!count) return;
  const std::size_t present = RecordsPresent(reader, *count, 4, "coefficient pairs");
  for (std::size_t i = 0; i < std::min(present, kListedItems); ++i) {
    reader.I16(Prefixed("Coefficient pair", i + 1, "first"));
    reader.I16(Prefixed("Coefficient pair", i + 1, "second"));
  }
}

void ReadFormatExtra(TFieldReader& reader, std::uint16_t tag, std::string& name, std::uint16_t& bits) {
  const auto extra = reader.U16("Extra size", "bytes");
  if (!extra || *extra == 0) return;
  switch (tag) {
    case kExtensible: ReadExtensible(reader, name, bits); break;
    case 0x0002:
      reader.U16("Samples per block");
      ReadAdpcmCoefficients(reader);
      break;
    case 0x0011: reader.U16("Samples per block"); break;
    case 0x0055:
      reader.U16("MPEG identifier");
      reader.Hex32("MPEG flags");
      reader.U16("MPEG block size", "bytes");
      reader.U16("MPEG frames per block");
      reader.U16("MPEG codec delay", "samples");
      break;
    default: break;
  }
}

}  // namespace

void ReadWaveFormat(TFieldReader& reader) {
  const auto tag = reader.U16("Format");
  if (tag) reader.Explain(FormatName(*tag));
  const auto channels = reader.U16("Channels");
  const auto rate = reader.U32("Sample rate", "Hz");
  reader.U32("Bytes per second");
  reader.U16("Block align", "bytes");
  auto bits = reader.U16("Bits per sample");
  std::string name = tag ? FormatName(*tag) : "";
  std::uint16_t shownBits = bits.value_or(0);
  if (tag && reader.Remaining() >= 2) ReadFormatExtra(reader, *tag, name, shownBits);
  std::string summary = name;
  if (channels) summary += ", " + Counted(*channels, "channel", "channels");
  if (rate) summary += ", " + std::to_string(*rate) + " Hz";
  if (shownBits) summary += ", " + std::to_string(shownBits) + " bits";
  if (bits && shownBits != *bits) summary += " in " + std::to_string(*bits);
  reader.Summary(summary);
}

void DecodeWaveFormat(TFieldReader& reader) { ReadWaveFormat(reader); }

void DecodeFact(TFieldReader& reader) {
  if (const auto frames = reader.U32("Sample frames"))
    reader.Summary(Counted(*frames, "sample frame", "sample frames"));
}

void DecodeCue(TFieldReader& reader) {
  const auto count = reader.U32("Cue points");
  if (!count) return;
  reader.Summary(Counted(*count, "cue point", "cue points"));
  const std::size_t present = RecordsPresent(reader, *count, 24, "cue points");
  for (std::size_t i = 0; i < std::min(present, kListedItems); ++i) {
    const std::size_t n = i + 1;
    reader.U32(Prefixed("Cue", n, "identifier"));
    reader.U32(Prefixed("Cue", n, "position"));
    reader.FourCC(Prefixed("Cue", n, "chunk"));
    reader.U32(Prefixed("Cue", n, "chunk start"));
    reader.U32(Prefixed("Cue", n, "block start"));
    reader.U32(Prefixed("Cue", n, "sample offset"));
  }
  if (present > kListedItems) reader.Note("The first " + std::to_string(kListedItems) + " cue points are listed.");
}

void DecodeSampler(TFieldReader& reader) {
  reader.Hex32("Manufacturer");
  reader.Hex32("Product");
  if (const auto period = reader.U32("Sample period", "ns"); period && *period)
    reader.Explain(Real(1e9 / *period) + " Hz");
  const auto note = reader.U32("MIDI unity note");
  if (note && *note < 128) reader.Explain(NoteName(*note));
  if (const auto fraction = reader.U32("MIDI pitch fraction"))
    reader.Explain(Real(*fraction / 4294967296.0 * 100) + " cents");
  reader.U32("SMPTE format", "frames per second");
  reader.Hex32("SMPTE offset");
  const auto loops = reader.U32("Loops");
  reader.U32("Sampler data size", "bytes");
  std::string summary = note ? "Unity note " + std::to_string(*note) : "Sampler";
  if (loops) summary += ", " + Counted(*loops, "loop", "loops");
  reader.Summary(summary);
  if (!loops) return;
  const std::size_t present = RecordsPresent(reader, *loops, 24, "loops");
  for (std::size_t i = 0; i < std::min(present, kListedItems); ++i) {
    const std::size_t n = i + 1;
    reader.U32(Prefixed("Loop", n, "identifier"));
    if (const auto type = reader.U32(Prefixed("Loop", n, "type")))
      reader.Explain(*type == 0 ? "forward" : *type == 1 ? "alternating" : *type == 2 ? "backward" : "");
    reader.U32(Prefixed("Loop", n, "start"));
    reader.U32(Prefixed("Loop", n, "end"));
    reader.U32(Prefixed("Loop", n, "fraction"));
    if (const auto plays = reader.U32(Prefixed("Loop", n, "play count")); plays && *plays == 0)
      reader.Explain("endless");
  }
}

void DecodeInstrument(TFieldReader& reader) {
  const auto note = reader.U8("Unshifted note");
  if (note && *note < 128) reader.Explain(NoteName(*note));
  reader.I8("Fine tune", "cents");
  reader.I8("Gain", "dB");
  const auto low = reader.U8("Lowest note");
  const auto high = reader.U8("Highest note");
  const auto soft = reader.U8("Lowest velocity");
  const auto hard = reader.U8("Highest velocity");
  std::string summary = note ? "Note " + std::to_string(*note) : "Instrument";
  if (low && high) summary += ", notes " + std::to_string(*low) + " to " + std::to_string(*high);
  if (soft && hard) summary += ", velocities " + std::to_string(*soft) + " to " + std::to_string(*hard);
  reader.Summary(summary);
}

namespace {

// A loudness figure of the broadcast extension: hundredths, 0x7FFF unset.
void ReadLoudness(TFieldReader& reader, std::string_view name, std::string_view unit) {
  const auto value = reader.I16(name);
  if (!value) return;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *value / 100.0);
  reader.SetValue(*value == 0x7FFF ? "not set" : std::string(text) + " " + std::string(unit));
}

void ReadTimeReference(TFieldReader& reader) {
  const std::size_t at = reader.Cursor();
  const auto low = reader.PeekU32(at);
  const auto high = reader.PeekU32(at + 4);
  if (!low || !high) {
    reader.End("the time reference");
    return;
  }
  const std::uint64_t samples = std::uint64_t{*high} << 32 | *low;
  reader.AddField("Time reference", at, 8, std::to_string(samples) + " samples");
  reader.MoveTo(at + 8);
  if (const auto& format = reader.Context().Format) reader.Explain(TimeOfDay(samples, format->SampleRate));
}

void ReadUmid(TFieldReader& reader) {
  const std::string_view umid = reader.PeekBytes(reader.Cursor(), 64);
  // A basic UMID is 32 bytes; the extended one's second half is often zeros.
  const bool basic = umid.size() == 64 && umid.substr(32).find_first_not_of('\0') == std::string_view::npos;
  const auto text = reader.HexBytes("UMID", 64);
  if (text && basic) reader.SetValue(text->find_first_not_of('0') == std::string::npos ? "none" : text->substr(0, 64));
}

}  // namespace

void DecodeBroadcast(TFieldReader& reader) {
  const auto description = reader.Text("Description", 256);
  const auto originator = reader.Text("Originator", 32);
  reader.Text("Originator reference", 32);
  reader.Text("Origination date", 10);
  reader.Text("Origination time", 8);
  if (!reader.Ended()) ReadTimeReference(reader);
  const auto version = reader.U16("Version");
  if (!reader.Ended()) ReadUmid(reader);
  if (version && *version >= 2) {
    ReadLoudness(reader, "Loudness value", "LUFS");
    ReadLoudness(reader, "Loudness range", "LU");
    ReadLoudness(reader, "Maximum true peak level", "dBTP");
    ReadLoudness(reader, "Maximum momentary loudness", "LUFS");
    ReadLoudness(reader, "Maximum short-term loudness", "LUFS");
    reader.Skip(180);
  } else {
    reader.Skip(190);
  }
  if (reader.Remaining() > 0) reader.Text("Coding history", reader.Remaining());
  std::string summary = "Broadcast audio";
  if (description && !description->empty())
    summary += ": " + ShownText(*description, TCharset::Utf8OrAnsi, 80);
  else if (originator && !originator->empty())
    summary += " from " + *originator;
  reader.Summary(summary);
}

void DecodePeak(TFieldReader& reader) {
  reader.U32("Version");
  if (const auto stamp = reader.U32("Time stamp")) {
    const std::time_t seconds = *stamp;
    std::tm utc{};
    char text[32];
    if (::gmtime_r(&seconds, &utc) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc))
      reader.Explain(text);
  }
  const auto& format = reader.Context().Format;
  const std::size_t channels = format && format->Channels ? format->Channels : reader.Remaining() / 8;
  const std::size_t present = RecordsPresent(reader, channels, 8, "channel peaks");
  float highest = 0;
  for (std::size_t i = 0; i < std::min(present, kListedItems); ++i) {
    if (const auto peak = reader.F32(Prefixed("Channel", i + 1, "peak")); peak && std::fabs(*peak) > highest)
      highest = std::fabs(*peak);
    reader.U32(Prefixed("Channel", i + 1, "peak position"), "frames");
  }
  reader.Summary("Peaks of " + Counted(channels, "channel", "channels") + ", highest " + Real(highest));
}

void DecodeAcid(TFieldReader& reader) {
  const auto flags = reader.Hex32("Flags");
  if (flags) {
    std::string names = *flags & 1 ? "one-shot" : "loop";
    if (*flags & 2) names += ", root note set";
    if (*flags & 4) names += ", stretch";
    if (*flags & 8) names += ", disk-based";
    if (*flags & 16) names += ", high octave";
    reader.Explain(names);
  }
  const auto root = reader.U16("Root note");
  if (root && *root < 128) reader.Explain(NoteName(*root));
  reader.Skip(6);
  const auto beats = reader.U32("Beats");
  const auto denominator = reader.U16("Meter denominator");
  const auto numerator = reader.U16("Meter numerator");
  const auto tempo = reader.F32("Tempo", "beats per minute");
  std::string summary = flags ? (*flags & 1 ? "One-shot" : "Loop") : "Acid loop";
  if (beats) summary += ", " + Counted(*beats, "beat", "beats");
  if (denominator && numerator) summary += ", " + std::to_string(*numerator) + "/" + std::to_string(*denominator);
  if (tempo) summary += ", " + Real(*tempo) + " bpm";
  reader.Summary(summary);
}

void DecodeDataSize64(TFieldReader& reader) {
  reader.U64("RIFF size", "bytes");
  const auto data = reader.U64("Data size", "bytes");
  const auto samples = reader.U64("Sample count");
  const auto entries = reader.U32("Table entries");
  std::string summary = "64-bit sizes";
  if (data) summary += ": data " + std::to_string(*data) + " bytes";
  if (samples) summary += ", " + Counted(*samples, "sample", "samples");
  reader.Summary(summary);
  if (!entries) return;
  const std::size_t present = RecordsPresent(reader, *entries, 12, "table entries");
  for (std::size_t i = 0; i < std::min(present, kListedItems); ++i) {
    reader.FourCC(Prefixed("Entry", i + 1, "chunk"));
    reader.U64(Prefixed("Entry", i + 1, "size"), "bytes");
  }
}

void DecodeSoundData(TFieldReader& reader) {
  const TDecodeContext& context = reader.Context();
  if (context.ChunkSize < 0) {
    reader.Note("The size is past 2 GiB; the sound's length is not worked out.");
    return;
  }
  const auto size = static_cast<std::uint64_t>(context.ChunkSize);
  const auto& format = context.Format;
  if (!format || !IsLinear(format->FormatTag) || format->BlockAlign == 0) {
    reader.Summary(Counted(size, "byte", "bytes") + " of " + (format ? FormatName(format->FormatTag) : "sound") +
                   (format ? " sound" : ""));
    return;
  }
  const std::uint64_t frames = size / format->BlockAlign;
  reader.AddWorkedOut("Sample frames", context.Pos, std::to_string(frames));
  const std::string duration = Duration(frames, format->SampleRate);
  if (!duration.empty()) reader.AddWorkedOut("Duration", context.Pos, duration);
  reader.Summary(Counted(frames, "sample frame", "sample frames") + (duration.empty() ? "" : ", " + duration));
  if (size % format->BlockAlign)
    reader.Note("The last " + Counted(size % format->BlockAlign, "byte is", "bytes are") + " not a whole frame.");
}

void DecodeLabel(TFieldReader& reader) {
  const bool note = reader.Context().Id == "note";
  const auto cue = reader.U32("Cue point");
  const auto text = reader.Text(note ? "Note" : "Label", reader.Remaining(), TCharset::Utf8OrAnsi);
  if (cue)
    reader.Summary(std::string(note ? "Note" : "Label") + " of cue " + std::to_string(*cue) +
                   (text ? ": " + ShownText(*text, TCharset::Utf8OrAnsi, 80) : ""));
}

void DecodeLabelledText(TFieldReader& reader) {
  const auto cue = reader.U32("Cue point");
  const auto length = reader.U32("Sample length");
  const auto purpose = reader.FourCC("Purpose");
  reader.U16("Country");
  reader.U16("Language");
  reader.U16("Dialect");
  reader.U16("Code page");
  if (reader.Remaining() > 0) reader.Text("Text", reader.Remaining(), TCharset::Utf8OrAnsi);
  if (!cue) return;
  std::string summary = "Region of cue " + std::to_string(*cue);
  if (length) summary += ", " + Counted(*length, "sample", "samples");
  if (purpose) summary += ", purpose " + FourCCText(*purpose);
  reader.Summary(summary);
}

void DecodeAssociatedDataList(TFieldReader& reader) {
  std::size_t labels = 0, notes = 0, texts = 0;
  for (const TChildChunk& child : reader.Context().Children) {
    labels += child.Id == "labl";
    notes += child.Id == "note";
    texts += child.Id == "ltxt";
  }
  const std::int64_t at = reader.Context().Pos;
  reader.AddWorkedOut("Labels", at, std::to_string(labels));
  reader.AddWorkedOut("Notes", at, std::to_string(notes));
  reader.AddWorkedOut("Labelled texts", at, std::to_string(texts));
  reader.Summary(Counted(labels, "label", "labels") + ", " + Counted(notes, "note", "notes") + ", " +
                 Counted(texts, "labelled text", "labelled texts"));
}

}  // namespace ostrovane
