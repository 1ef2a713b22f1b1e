// Decoders of WAVE files: the format, markers, sampler and broadcast data.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "chunks/data_size64.h"
#include "chunks/scan_chunks.h"
#include "decode/decoders.h"
#include "decode/wave_format.h"

namespace ostrovane {

namespace {

// Note numbers count semitones from C of octave -1, so 60 gives index 0 and 60 / 12 - 1 = 4, "C4",
// and 69 gives "A4". The callers here pass a note only when it is below 128.
std::string NoteName(unsigned note) {
  static constexpr std::string_view kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // The octave is made signed before 1 is taken off: notes 0 to 11 belong to octave -1, which
  // unsigned arithmetic would turn into a huge number.
  return std::string(kNames[note % 12]) + std::to_string(static_cast<int>(note / 12) - 1);
}

// Hours go past 24 as they are: the reference counts from midnight of the
// origination date, and a long take or a late start runs into the next day.
std::string TimeOfDay(std::uint64_t samples, std::uint32_t rate) {
  // A rate of 0 would divide by zero below; the time is then left empty.
  if (rate == 0) return {};
  // Whole seconds come first and the rest is worked out as milliseconds: 72000 samples at 48000 Hz
  // are 1 second and 24000 samples over, shown as 00:00:01.500.
  const std::uint64_t seconds = samples / rate;
  // The remainder is below the rate, so a thousand times it fits.
  const auto millis = static_cast<unsigned>(samples % rate * 1000 / rate);
  char text[64];
  // The 02 is a least width, not a limit, so 100 hours or more are printed in full. Even the hours
  // of the largest 64-bit count at a rate of 1 fit in the buffer.
  std::snprintf(text, sizeof text, "%02llu:%02u:%02u.%03u since midnight",
                static_cast<unsigned long long>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                static_cast<unsigned>(seconds % 60), millis);
  return text;
}

// Builds names such as "Cue 1 position". The loops here count from 0 and pass i + 1, so the
// numbers shown start at 1.
std::string Prefixed(std::string_view item, std::size_t number, std::string_view field) {
  return std::string(item) + " " + std::to_string(number) + " " + std::string(field);
}

// Reads 22 bytes: 2 of valid bits, 4 of mask and 16 of GUID. The caller checks that the extra size
// covers them.
void ReadExtensible(TFieldReader& reader, const std::optional<TWaveFormat>& format) {
  reader.U16("Valid bits per sample");
  if (const auto mask = reader.Hex32("Channel mask")) reader.Explain(SpeakerNames(*mask));
  // The GUID is read first in this condition, so its field is shown even when there is no parsed
  // format to explain it with.
  if (!reader.Guid("Sub-format") || !format || !format->SubFormatTag) return;
  // The tag comes from the parsed format, which has already matched the GUID, and not from the
  // field's text.
  const std::uint16_t tag = *format->SubFormatTag;
  if (format->SubFormatSwapped)
    reader.Explain(FormatName(tag) + " in sox's byte-swapped form, not the standard GUID " + TagGuidText(tag));
  else
    reader.Explain(FormatName(tag));
}

// Each pair is two signed 16-bit numbers, hence the record size of 4. The loop runs to what
// RecordsListed returns and not to the count in the file, which may claim more pairs than there
// are.
void ReadAdpcmCoefficients(TFieldReader& reader) {
  const auto count = reader.U16("Coefficient pairs");
  if (!count) return;
  const std::size_t listed = RecordsListed(reader, *count, 4, "coefficient pairs");
  for (std::size_t i = 0; i < listed; ++i) {
    reader.I16(Prefixed("Coefficient pair", i + 1, "first"));
    reader.I16(Prefixed("Coefficient pair", i + 1, "second"));
  }
}

// The fields after the extra size that the extra size makes room for.
void ReadFormatExtra(TFieldReader& reader, std::uint16_t tag, const std::optional<TWaveFormat>& format) {
  // The extra size decides whether a coding's fields are looked for at all. Each limit below is
  // the size of the fields that must be there, so a smaller extra size leaves them out instead of
  // reading them from whatever follows.
  const auto extra = reader.U16("Extra size", "bytes");
  if (!extra) return;
  switch (tag) {
    case kExtensibleFormat:
      // Too small an extra size is the checks' to say.
      if (*extra >= 22) ReadExtensible(reader, format);
      break;
    case 0x0002:
      // Four bytes cover the samples per block and the number of pairs; the pairs themselves are
      // bounded when they are listed.
      if (*extra < 4) break;
      reader.U16("Samples per block");
      ReadAdpcmCoefficients(reader);
      break;
    case 0x0011:
    case 0x0031:
      if (*extra >= 2) reader.U16("Samples per block");
      break;
    case 0x0055:
      // Twelve bytes are the sum of the five fields: 2 + 4 + 2 + 2 + 2.
      if (*extra < 12) break;
      reader.U16("MPEG identifier");
      reader.Hex32("MPEG flags");
      reader.U16("MPEG block size", "bytes");
      reader.U16("MPEG frames per block");
      reader.U16("MPEG codec delay", "samples");
      break;
    default: break;
  }
}

// "PCM, extensible, 2 channels, 48000 Hz, 20 bits in 24", as far as the fields go.
std::string FormatSummary(std::optional<std::uint16_t> tag, std::optional<std::uint16_t> channels,
                          std::optional<std::uint32_t> rate, const std::optional<TWaveFormat>& format) {
  // An extensible format's own tag says nothing of the coding, so the name of its sub-format takes
  // the tag's place when it is known.
  std::string summary = tag ? FormatName(*tag) : "";
  if (format && format->SubFormatTag) summary = FormatName(*format->SubFormatTag) + ", extensible";
  if (channels) summary += ", " + Counted(*channels, "channel", "channels");
  if (rate) summary += ", " + std::to_string(*rate) + " Hz";
  // The bit depths come from the parsed format; without one the summary ends at the rate.
  if (!format) return summary;
  const std::uint16_t bits = format->BitsPerSample;
  // Valid bits that are absent or 0 fall back to the container's. With 24 bits and 20 valid the
  // text is "20 bits in 24"; with 16 bits and 0 valid it is "16 bits".
  const std::uint16_t valid = format->ValidBits && *format->ValidBits ? *format->ValidBits : bits;
  if (valid) summary += ", " + std::to_string(valid) + " bits";
  if (valid != bits) summary += " in " + std::to_string(bits);
  return summary;
}

}  // namespace

// The fields are read in the order they are stored, each read moving the cursor on to the next.
// The tag, channels and rate are kept as read, so the summary can still give them when the format
// as a whole could not be parsed.
void ReadWaveFormat(TFieldReader& reader) {
  // The fields show the bytes; what they mean comes from the one reading of
  // the format that the chunks read against it use.
  const std::optional<TWaveFormat> format = ParseWaveFormat(reader.Bytes(), reader.Context().MSBFirst);
  const auto tag = reader.U16("Format");
  if (tag) reader.Explain(FormatName(*tag));
  const auto channels = reader.U16("Channels");
  if (channels) reader.Explain(ChannelLayout(*channels, format ? format->ChannelMask : std::nullopt));
  const auto rate = reader.U32("Sample rate", "Hz");
  if (const auto bytes = reader.U32("Bytes per second")) reader.Explain(KilobitsPerSecond(*bytes));
  reader.U16("Block align", "bytes");
  reader.U16("Bits per sample");
  // The fields above take 16 bytes, and a plain format may end there. The test keeps such a chunk
  // from being treated as one that breaks off inside the extra size.
  if (tag && reader.Remaining() >= 2) ReadFormatExtra(reader, *tag, format);
  reader.Summary(FormatSummary(tag, channels, rate, format));
}

void DecodeWaveFormat(TFieldReader& reader) { ReadWaveFormat(reader); }

// In a 64-bit form, a count of 0xFFFFFFFF defers to ds64's sample count.
void DecodeFact(TFieldReader& reader) {
  // The field is always read first, so the stored count is on show before it is decided which
  // count holds.
  const auto frames = reader.U32("Sample frames");
  if (!frames) return;
  const std::optional<std::uint64_t>& ds64 = reader.Context().SampleCount64;
  // Both conditions are needed: the marker without a ds64 count, or a ds64 count beside an
  // ordinary number, leaves the field's own number as the answer.
  if (*frames != kDeferredSize || !ds64) return reader.Summary(Counted(*frames, "sample frame", "sample frames"));
  // SetValue and Explain name no field, so each call has to come straight after the read it
  // belongs to.
  reader.SetValue("0xFFFFFFFF: ds64 gives " + std::to_string(*ds64));
  reader.Summary(Counted(*ds64, "sample frame", "sample frames"));
}

void DecodeCue(TFieldReader& reader) {
  const auto count = reader.U32("Cue points");
  if (!count) return;
  // The summary gives the count the chunk states, which can be more than the number of points
  // listed below.
  reader.Summary(Counted(*count, "cue point", "cue points"));
  // A cue point is six fields of 4 bytes, 24 in all. The record size passed here and the reads in
  // the loop must change together.
  const std::size_t listed = RecordsListed(reader, *count, 24, "cue points");
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t n = i + 1;
    reader.U32(Prefixed("Cue", n, "identifier"));
    reader.U32(Prefixed("Cue", n, "position"));
    reader.FourCC(Prefixed("Cue", n, "chunk"));
    reader.U32(Prefixed("Cue", n, "chunk start"));
    reader.U32(Prefixed("Cue", n, "block start"));
    reader.U32(Prefixed("Cue", n, "sample offset"));
  }
}

namespace {

// 0 means no SMPTE offset at all; 29 is 30 frames with drop-frame counting.
void ReadSmpteFormat(TFieldReader& reader) {
  const auto format = reader.U32("SMPTE format");
  if (!format) return;
  if (*format == 0)
    reader.Explain("no SMPTE offset");
  else if (*format == 29)
    reader.Explain("29.97 frames per second, drop frame");
  else
    reader.Explain(std::to_string(*format) + " frames per second");
}

}  // namespace

// The header is nine 4-byte fields, the loop count being the eighth, and the loops follow it. The
// reads must keep this order even where a result is not used, as each one moves the cursor.
void DecodeSampler(TFieldReader& reader) {
  reader.Hex32("Manufacturer");
  reader.Hex32("Product");
  // The period is nanoseconds per sample, so the rate is its inverse: 22675 ns gives about 44101.4
  // Hz. A period of 0 would divide by zero and gets no explanation.
  if (const auto period = reader.U32("Sample period", "ns"); period && *period)
    reader.Explain(Real(1e9 / *period) + " Hz");
  const auto note = reader.U32("MIDI unity note");
  // Numbers from 128 up are no MIDI notes; they are shown as read, without a name.
  if (note && *note < 128) reader.Explain(NoteName(*note));
  // The fraction is a part of a semitone in units of 1/2^32, so 0x80000000 is half a semitone, 50
  // cents. The divisor is floating point, as an integer division would give 0 each time.
  if (const auto fraction = reader.U32("MIDI pitch fraction"))
    reader.Explain(Real(*fraction / 4294967296.0 * 100) + " cents");
  ReadSmpteFormat(reader);
  reader.Hex32("SMPTE offset");
  const auto loops = reader.U32("Loops");
  reader.U32("Sampler data size", "bytes");
  std::string summary = note ? "Unity note " + std::to_string(*note) : "Sampler";
  if (loops) summary += ", " + Counted(*loops, "loop", "loops");
  reader.Summary(summary);
  // This return comes after the summary, so a header cut off before its loop count still gets one.
  if (!loops) return;
  const std::size_t listed = RecordsListed(reader, *loops, 24, "loops");
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t n = i + 1;
    reader.U32(Prefixed("Loop", n, "identifier"));
    // Types other than 0, 1 and 2 keep their number and get an empty explanation.
    if (const auto type = reader.U32(Prefixed("Loop", n, "type")))
      reader.Explain(*type == 0 ? "forward" : *type == 1 ? "alternating" : *type == 2 ? "backward" : "");
    reader.U32(Prefixed("Loop", n, "start"));
    reader.U32(Prefixed("Loop", n, "end"));
    reader.U32(Prefixed("Loop", n, "fraction"));
    if (const auto plays = reader.U32(Prefixed("Loop", n, "play count")); plays && *plays == 0)
      reader.Explain("endless");
  }
}

// Seven single bytes. Tune and gain are signed, as they go both ways from 0; notes and velocities
// are unsigned.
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
  // A range is put in the summary when both of its ends were read; a chunk that breaks off between
  // them leaves it out.
  if (low && high) summary += ", notes " + std::to_string(*low) + " to " + std::to_string(*high);
  if (soft && hard) summary += ", velocities " + std::to_string(*soft) + " to " + std::to_string(*hard);
  reader.Summary(summary);
}

namespace {

// A loudness figure of the broadcast extension: hundredths, 0x7FFF unset.
void ReadLoudness(TFieldReader& reader, std::string_view name, std::string_view unit) {
  // The number is signed: -2300 becomes "-23.00" with its unit. The field first holds the raw
  // number, which SetValue then replaces.
  const auto value = reader.I16(name);
  if (!value) return;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *value / 100.0);
  reader.SetValue(*value == 0x7FFF ? "not set" : std::string(text) + " " + std::string(unit));
}

// The 64-bit count is stored as two 32-bit halves, the low one first. Both are peeked at before
// anything is added, so the result is one field of 8 bytes or, when either half is missing, a note
// that the chunk ends there.
void ReadTimeReference(TFieldReader& reader) {
  const std::size_t at = reader.Cursor();
  const auto low = reader.PeekU32(at);
  const auto high = reader.PeekU32(at + 4);
  if (!low || !high) {
    reader.End("the time reference");
    return;
  }
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
  // high half of 1 and a low half of 0 make 4294967296 samples.
  const std::uint64_t samples = std::uint64_t{*high} << 32 | *low;
  reader.AddField("Time reference", at, 8, std::to_string(samples) + " samples");
  // Peeking and AddField leave the cursor to the caller, so it is moved past both halves here; the
  // version is read from there.
  reader.MoveTo(at + 8);
  // A time of day needs the sample rate, which this chunk does not hold. It comes from the format
  // in the context, and without one the count stands alone.
  if (const auto& format = reader.Context().Format) reader.Explain(TimeOfDay(samples, format->SampleRate));
}

void ReadUmid(TFieldReader& reader) {
  // These bytes are looked at before HexBytes below takes them. The peek can return fewer than 64,
  // so the size is tested before substr(32), which throws when the start is past the end.
  const std::string_view umid = reader.PeekBytes(reader.Cursor(), 64);
  // A basic UMID is 32 bytes; the extended one's second half is often zeros.
  const bool basic = umid.size() == 64 && umid.substr(32).find_first_not_of('\0') == std::string_view::npos;
  const auto text = reader.HexBytes("UMID", 64);
  // The text has two digits a byte, so 64 characters are the 32 bytes of a basic UMID. If all
  // digits are 0 the value is "none"; an extended UMID keeps its full text.
  if (text && basic) reader.SetValue(text->find_first_not_of('0') == std::string::npos ? "none" : text->substr(0, 64));
}

// The coding history is lines, each a step the sound went through: one
// field a line, so that every value stays one line and each has its place.
void ReadCodingHistory(TFieldReader& reader) {
  const std::string_view all = reader.PeekBytes(reader.Cursor(), reader.Remaining());
  // The text ends at its first zero byte. When there is none, find returns npos and substr takes
  // everything.
  const std::string_view history = all.substr(0, all.find('\0'));
  // The lines are gathered before any is added, because a field's name depends on whether there is
  // more than one. The views point into the reader's bytes, so no text is copied.
  std::vector<std::pair<std::size_t, std::string_view>> lines;  // offset in the history, line
  for (std::size_t start = 0; start < history.size();) {
    // Without a further line break, find_first_of returns npos, and min makes that the end of the
    // history. The last line is then taken, and start = end + 1 ends the loop.
    const std::size_t end = std::min(history.find_first_of("\r\n", start), history.size());
    if (end > start && !MayList(reader, lines.size(), true, "coding history lines")) break;
    // Empty pieces are passed over, which also deals with CR LF pairs: in "AB\r\nCD" the lines
    // start at 0 and 4, and the empty piece at 3, between CR and LF, is dropped.
    if (end > start) lines.emplace_back(start, history.substr(start, end - start));
    start = end + 1;
  }
  const std::size_t base = reader.Cursor();
  // Bytes that hold no line, such as zeros to the end, are still given one empty field, so that
  // their place in the chunk is shown.
  if (lines.empty() && !all.empty()) reader.AddField("Coding history", base, all.size(), "");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string name = lines.size() == 1 ? "Coding history" : "Coding history line " + std::to_string(i + 1);
    reader.AddField(name, base + lines[i].first, lines[i].second.size(),
                    ShownText(lines[i].second, TCharset::Utf8OrAnsi));
  }
  // Whatever follows the zero byte is passed over as well, so the cursor ends at the end of the
  // chunk.
  reader.MoveTo(reader.Size());
}

}  // namespace

void DecodeBroadcast(TFieldReader& reader) {
  // ffmpeg and libsndfile write these texts as UTF-8, older programs in the
  // ANSI code page.
  const auto description = reader.Text("Description", 256, TCharset::Utf8OrAnsi);
  const auto originator = reader.Text("Originator", 32, TCharset::Utf8OrAnsi);
  reader.Text("Originator reference", 32, TCharset::Utf8OrAnsi);
  reader.Text("Origination date", 10, TCharset::Utf8OrAnsi);
  reader.Text("Origination time", 8, TCharset::Utf8OrAnsi);
  // The time reference and the UMID are peeked at from the cursor, so they are not tried once an
  // earlier field has ended the reading; otherwise a later field could be named as the one the
  // chunk ends in.
  if (!reader.Ended()) ReadTimeReference(reader);
  const auto version = reader.U16("Version");
  if (!reader.Ended()) ReadUmid(reader);
  // The five loudness figures take 10 bytes, and 10 + 180 equals the 190 skipped for older
  // versions. The coding history thus starts at byte 602 either way; a figure added here must be
  // taken off the skip.
  if (version && *version >= 2) {
    ReadLoudness(reader, "Loudness value", "LUFS");
    ReadLoudness(reader, "Loudness range", "LU");
    ReadLoudness(reader, "Maximum true peak level", "dBTP");
    ReadLoudness(reader, "Maximum momentary loudness", "LUFS");
    ReadLoudness(reader, "Maximum short-term loudness", "LUFS");
    // These bytes are reserved in the layout, so they get no field.
    reader.Skip(180);
  } else {
    reader.Skip(190);
  }
  // A chunk that ends inside an earlier field has no coding history: the
  // note names the field it ends in.
  if (!reader.Ended()) ReadCodingHistory(reader);
  std::string summary = "Broadcast audio";
  if (description && !description->empty())
    summary += ": " + ShownText(*description, TCharset::Utf8OrAnsi, 80);
  else if (originator && !originator->empty())
    summary += " from " + *originator;
  reader.Summary(summary);
}

namespace {

// A peak against full scale (1.0): "-6.02 dBFS", "silence" for 0.
std::string Decibels(float peak) {
  // A peak that is not a number has no level and gives an empty text.
  if (std::isnan(peak)) return {};
  // The logarithm of 0 is minus infinity, so silence is named before it is taken.
  if (peak == 0) return "silence";
  char text[32];
  // A peak may be stored with its sign, and the level depends on its size alone, hence fabs.
  std::snprintf(text, sizeof text, "%.2f dBFS", 20 * std::log10(std::fabs(static_cast<double>(peak))));
  return text;
}

}  // namespace

void DecodePeak(TFieldReader& reader) {
  reader.U32("Version");
  if (const auto stamp = reader.U32("Time stamp")) {
    // The stamp counts seconds since 1970 and is unsigned in the file. It is shown in UTC, so the
    // text does not depend on the time zone of the machine.
    const std::time_t seconds = *stamp;
    std::tm utc{};
    char text[32];
    if (::gmtime_r(&seconds, &utc) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc))
      reader.Explain(text);
  }
  const auto& format = reader.Context().Format;
  // The chunk has no channel count of its own. It comes from the format, or, when that is missing
  // or says 0, from the bytes left: 16 bytes at 8 a channel are 2 channels.
  const std::size_t channels = format && format->Channels ? format->Channels : reader.Remaining() / 8;
  const std::size_t listed = RecordsListed(reader, channels, 8, "channel peaks");
  float highest = 0;
  for (std::size_t i = 0; i < listed; ++i) {
    if (const auto peak = reader.F32(Prefixed("Channel", i + 1, "peak"))) {
      reader.Explain(Decibels(*peak));
      // The highest peak is kept by its size without the sign. A comparison with a peak that is
      // not a number is false, so such a peak leaves the highest as it was.
      if (std::fabs(*peak) > highest) highest = std::fabs(*peak);
    }
    reader.U32(Prefixed("Channel", i + 1, "peak position"), "frames");
  }
  reader.Summary("Peaks of " + Counted(channels, "channel", "channels") + ", highest " + Real(highest) + " (" +
                 Decibels(highest) + ")");
}

void DecodeAcid(TFieldReader& reader) {
  const auto flags = reader.Hex32("Flags");
  if (flags) {
    // The lowest bit chooses between two names, so the list has a first word whatever the flags
    // are and the others can begin with a comma: 5 gives "one-shot, stretch".
    std::string names = *flags & 1 ? "one-shot" : "loop";
    if (*flags & 2) names += ", root note set";
    if (*flags & 4) names += ", stretch";
    if (*flags & 8) names += ", disk-based";
    if (*flags & 16) names += ", high octave";
    reader.Explain(names);
  }
  const auto root = reader.U16("Root note");
  if (root && *root < 128) reader.Explain(NoteName(*root));
  // Six bytes stand between the root note and the beats; they must be passed over for the fields
  // after them to fall in their places.
  reader.Skip(6);
  const auto beats = reader.U32("Beats");
  // The denominator is stored before the numerator. A stored 4 and then 3 is shown as 3/4 in the
  // summary.
  const auto denominator = reader.U16("Meter denominator");
  const auto numerator = reader.U16("Meter numerator");
  const auto tempo = reader.F32("Tempo", "beats per minute");
  std::string summary = flags ? (*flags & 1 ? "One-shot" : "Loop") : "Acid loop";
  if (beats) summary += ", " + Counted(*beats, "beat", "beats");
  if (denominator && numerator) summary += ", " + std::to_string(*numerator) + "/" + std::to_string(*denominator);
  if (tempo) summary += ", " + Real(*tempo) + " bpm";
  reader.Summary(summary);
}

// The sizes in full of a 64-bit form (RF64, BW64), read as the walk reads them.
void DecodeDataSize64(TFieldReader& reader) {
  // The chunk is parsed as a whole for the summary, while the reads below show its fields. If
  // parsing fails, the fields that are there are still shown and the summary stays general.
  const auto ds64 = ParseDataSize64(reader.Bytes(), reader.Context().MSBFirst);
  reader.U64("RIFF size", "bytes");
  reader.U64("Data size", "bytes");
  reader.U64("Sample count");
  const auto entries = reader.U32("Table entries");
  std::string summary = "64-bit sizes";
  if (ds64) {
    summary += ": form " + std::to_string(ds64->RiffSize) + " bytes, data " + std::to_string(ds64->DataSize) +
               " bytes, " + Counted(ds64->SampleCount, "sample", "samples");
    if (ds64->TableLength) summary += ", " + Counted(ds64->TableLength, "table entry", "table entries");
  }
  reader.Summary(summary);
  if (!entries) return;
  // An entry is a 4-byte identifier and an 8-byte size; kSizeEntryBytes must agree with these two
  // reads.
  const std::size_t listed = RecordsListed(reader, *entries, kSizeEntryBytes, "table entries");
  for (std::size_t i = 0; i < listed; ++i) {
    reader.FourCC(Prefixed("Entry", i + 1, "chunk"));
    reader.U64(Prefixed("Entry", i + 1, "size"), "bytes");
  }
}

namespace {

// How long the sound is, worked out from the format and the bytes counted.
struct TSoundLength {
  // Empty when no count can be had, or when the one from the fact chunk does not apply.
  std::optional<std::uint64_t> Frames;
  // Can be known without the frames, from the byte rate, or be missing although the frames are
  // known, when the sample rate is 0.
  std::optional<double> Seconds;
  // Set when the seconds come from the byte rate, so that DescribeSound can say where the duration
  // is from.
  bool FromByteRate = false;
};

// Linear formats count whole frames, ADPCM whole blocks of samples, as
// sox and libsndfile do; other codings need the fact chunk's count (only
// when the whole size is counted) or else the byte rate.
TSoundLength SoundLength(const TWaveFormat& format, std::optional<std::uint32_t> fact, std::uint64_t bytes,
                         bool whole) {
  TSoundLength length;
  // The first way that applies wins. For blocks the division comes first, so that a part of a
  // block at the end is dropped: 10000 bytes in blocks of 1024 with 2041 samples each are 9
  // blocks, 18369 frames.
  if (const auto frames = format.LinearFrames(bytes))
    length.Frames = *frames;
  else if (format.SamplesInBlock() && format.BlockAlign)
    length.Frames = bytes / format.BlockAlign * *format.SamplesInBlock();
  else if (fact && whole)
    length.Frames = *fact;
  // Frames over the sample rate are preferred. The byte rate stands in for codings that are not
  // linear: 160000 bytes at 16000 a second are 10 seconds.
  if (length.Frames && format.SampleRate) {
    length.Seconds = static_cast<double>(*length.Frames) / format.SampleRate;
  } else if (!format.IsLinear() && format.BytesPerSecond) {
    length.Seconds = static_cast<double>(bytes) / format.BytesPerSecond;
    length.FromByteRate = true;
  }
  return length;
}

// Codings other than the linear ones say what they are and at what rate they come.
std::string CodedSummary(TFieldReader& reader, const TWaveFormat& format, const TSoundLength& length,
                         std::uint64_t bytes) {
  const std::string sound = " of " + FormatName(format.Coding()) + " sound";
  // Without a duration there is no bit rate to work out either, so the bytes and the coding are
  // all that is told.
  if (!length.Seconds) return Counted(bytes, "byte", "bytes") + sound;
  std::string summary = length.Frames ? Counted(*length.Frames, "sample frame", "sample frames") + ", " : "";
  summary += Seconds(*length.Seconds) + sound;
  // A coding's own rate is the byte rate of its format: the data hold
  // whole blocks or frames beyond the last sample a fact chunk counts.
  if (*length.Seconds > 0) {
    // With no byte rate in the format, the mean is taken: 80000 bytes in 4 seconds are 20000 bytes
    // a second. The test above keeps a duration of 0 out of this division.
    const double perSecond = format.BytesPerSecond ? format.BytesPerSecond : bytes / *length.Seconds;
    const std::string rate = KilobitsPerSecond(perSecond);
    // Besides returning the summary, this adds a field, so the method should run once for a chunk.
    reader.AddWorkedOut("Bit rate", reader.Context().Pos, rate);
    summary += ", " + rate;
  }
  return summary;
}

// The byte count is what DecodeSoundData settled on, already cut to what the file holds; whole is
// false when that differs from a size the chunk states, or when the chunk states none.
void DescribeSound(TFieldReader& reader, std::uint64_t bytes, bool whole) {
  const TDecodeContext& context = reader.Context();
  const auto& format = context.Format;
  if (!format) {
    reader.Summary(Counted(bytes, "byte", "bytes") + " of sound");
    return;
  }
  const TSoundLength length = SoundLength(*format, context.FactFrames, bytes, whole);
  if (length.Frames) reader.AddWorkedOut("Sample frames", context.Pos, std::to_string(*length.Frames));
  if (length.Seconds) {
    reader.AddWorkedOut("Duration", context.Pos, Seconds(*length.Seconds));
    if (length.FromByteRate) reader.Explain("from the byte rate");
  }
  // A linear format without a frame size is counted as a coded one. Bytes
  // beyond the last whole frame are the checks' to say.
  if (!format->LinearFrames(bytes)) {
    reader.Summary(CodedSummary(reader, *format, length, bytes));
    return;
  }
  // The frames are set here: SoundLength tries LinearFrames with the same bytes first, and the
  // test above has shown that it gives a count. The seconds can still be missing, when the sample
  // rate is 0.
  reader.Summary(Counted(*length.Frames, "sample frame", "sample frames") +
                 (length.Seconds ? ", " + Seconds(*length.Seconds) : ""));
}

}  // namespace

void DecodeSoundData(TFieldReader& reader) {
  const TDecodeContext& context = reader.Context();
  // A size in full from ds64 is what it says, whatever its field reads.
  const std::int64_t fullSize = context.ResolvedSize.value_or(context.ChunkSize);
  // A size resolved through ds64 settles the matter, so the field is looked at as a placeholder
  // only when there is none.
  const bool placeholder = !context.ResolvedSize && IsUnknownLength(context.ChunkSize);
  // The size field is held as a signed 32-bit number, so a size of 2 GiB or more reads as
  // negative. Placeholders can be negative too and go on to be handled below.
  if (fullSize < 0 && !placeholder) {
    reader.Note("The size is past 2 GiB; the sound's length is not worked out.");
    return;
  }
  // What the file holds of the data, when its length is known.
  std::optional<std::uint64_t> held;
  // The bytes from the chunk's position to the end of the file; the lower limit of 0 keeps a
  // position past the end from becoming a huge unsigned number.
  if (context.FileSize) held = static_cast<std::uint64_t>(std::max<std::int64_t>(*context.FileSize - context.Pos, 0));
  // The cast shows the field's bits as they are stored: -1 becomes FFFFFFFF.
  const std::string size = Hex(static_cast<std::uint32_t>(context.ChunkSize), 8);
  if (placeholder && !held) {
    reader.Note("The size " + size + " is a placeholder: the sound's length is not worked out.");
    return;
  }
  // For a placeholder this value has no meaning, and a negative one wraps round; it is replaced
  // below before it is used.
  auto counted = static_cast<std::uint64_t>(fullSize);
  // When the file's length is not known, the stated size is taken as complete. With whole false, a
  // fact count is not used, since it describes sound that may not all be there.
  const bool whole = !placeholder && (!held || *held >= counted);
  // A placeholder gets this far only with held set, as the return above takes the other case. For
  // a real size of 1000 with 800 bytes in the file, the branch after this one notes the difference
  // and counts 800.
  if (placeholder) {
    counted = *held;
    reader.Note("The size " + size + " is a placeholder: what is counted is the " + Counted(counted, "byte", "bytes") +
                " the file holds.");
    reader.CutShort();
  } else if (!whole) {
    reader.Note("The file ends " + std::to_string(*held) + " bytes into the chunk's " + std::to_string(counted) +
                ": what is counted is what it holds.");
    counted = *held;
    reader.CutShort();
  }
  DescribeSound(reader, counted, whole);
}

void DecodeLabel(TFieldReader& reader) {
  // Labels and notes have the same layout, a cue number and then text, and differ in the words
  // shown.
  const bool note = reader.Context().Id == "note";
  const auto cue = reader.U32("Cue point");
  const auto text = reader.Text(note ? "Note" : "Label", reader.Remaining(), TCharset::Utf8OrAnsi);
  // The summary is tied to the cue number; the text is added when it could be read, shortened for
  // the line.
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
  // The fixed fields take 20 bytes and the text is optional, so a chunk that stops there is not
  // read for a text.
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
    // A comparison counts as 1 or 0, so each child adds to at most one of the sums, and children
    // of other kinds add to none.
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

void DecodePeakEnvelope(TFieldReader& reader) {
  reader.U32("Version");
  // Values other than 1 and 2 keep their number and get an empty explanation, here and for the
  // points per value.
  if (const auto format = reader.U32("Peak point format"))
    reader.Explain(*format == 1 ? "8 bits" : *format == 2 ? "16 bits" : "");
  if (const auto points = reader.U32("Points per value"))
    reader.Explain(*points == 1 ? "positive peaks" : *points == 2 ? "positive and negative peaks" : "");
  const auto block = reader.U32("Block size", "frames");
  const auto channels = reader.U32("Channels");
  const auto values = reader.U32("Peak values");
  // All bits set means that the position is not known, so the number is replaced by a word instead
  // of being shown as a frame.
  if (const auto position = reader.U32("Peak of peaks position", "frames"); position && *position == 0xFFFFFFFF)
    reader.SetValue("unknown");
  reader.U32("Offset to peaks", "bytes");
  reader.Text("Time stamp", 28);
  // The summary joins what could be read, for example "Peak envelope, 2 channels, 100 values of
  // 256 frames", where the block size is the number of frames each value covers.
  std::string summary = "Peak envelope";
  if (channels) summary += ", " + Counted(*channels, "channel", "channels");
  if (values) summary += ", " + Counted(*values, "value", "values");
  if (block) summary += " of " + Counted(*block, "frame", "frames");
  reader.Summary(summary);
}

}  // namespace ostrovane
