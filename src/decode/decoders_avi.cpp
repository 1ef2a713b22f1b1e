// Decoders of AVI files: the main and stream headers, formats and indexes.
#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "decode/decoders.h"

namespace ostrovane {

namespace {

std::string StreamKind(std::string_view type) {
  if (type == "vids") return "video";
  if (type == "auds") return "audio";
  if (type == "txts") return "text";
  if (type == "mids") return "MIDI";
  return {};
}

std::string AviFlagNames(std::uint32_t flags) {
  static constexpr std::pair<std::uint32_t, std::string_view> kFlags[] = {
      {0x10, "has index"},          {0x20, "must use index"},  {0x100, "interleaved"},
      {0x800, "trust chunk types"}, {0x10000, "was captured"}, {0x20000, "copyrighted"},
  };
  std::string names;
  for (const auto& [bit, name] : kFlags) {
    if (!(flags & bit)) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

std::string Size2D(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// What a stream's rate and length count: a video stream's frames, an audio
// stream's samples, or blocks where the audio has no fixed sample size.
std::string_view StreamUnit(std::string_view type, std::uint32_t sampleSize) {
  if (type == "vids") return "frames";
  if (type == "auds") return sampleSize ? "samples" : "blocks";
  return "units";
}

std::string PerSecond(std::uint32_t rate, std::uint32_t scale, std::string_view unit) {
  if (scale == 0) return {};
  return Real(static_cast<double>(rate) / scale) + " " + std::string(unit) + " per second";
}

// "300 frames, 10.010 s": the length in the stream's units and in time.
std::string StreamLength(std::uint32_t length, std::uint32_t rate, std::uint32_t scale, std::string_view unit) {
  std::string text = std::to_string(length) + " " + std::string(length == 1 ? unit.substr(0, unit.size() - 1) : unit);
  if (rate) text += ", " + Seconds(static_cast<double>(length) * scale / rate);
  return text;
}

void ReadBitmapHeader(TFieldReader& reader) {
  reader.U32("Header size", "bytes");
  const auto width = reader.I32("Width", "pixels");
  const auto height = reader.I32("Height", "pixels");
  if (height && *height < 0) reader.Explain("top-down");
  reader.U16("Planes");
  const auto bits = reader.U16("Bits per pixel");
  const auto number = reader.PeekU32(reader.Cursor());
  const auto compression = reader.FourCC("Compression");
  static constexpr std::string_view kBuiltIn[] = {"uncompressed RGB", "RLE8", "RLE4", "bit fields", "JPEG", "PNG"};
  std::string codec = compression ? FourCCText(*compression) : "";
  if (number && *number < std::size(kBuiltIn)) {
    codec = std::string(kBuiltIn[*number]);
    reader.SetValue(std::to_string(*number) + " (" + codec + ")");
  }
  reader.U32("Image size", "bytes");
  reader.I32("Horizontal resolution", "pixels per metre");
  reader.I32("Vertical resolution", "pixels per metre");
  reader.U32("Colours used");
  reader.U32("Important colours");
  std::string summary = width && height ? Size2D(*width, *height < 0 ? -std::int64_t{*height} : *height) : "Picture";
  if (bits) summary += ", " + std::to_string(*bits) + " bits";
  if (!codec.empty()) summary += ", " + codec;
  reader.Summary(summary);
}

// Entries of an OpenDML index, each longs 32-bit numbers.
void ReadIndexEntries(TFieldReader& reader, std::uint8_t type, std::uint16_t longs, std::uint32_t count) {
  const std::size_t listed = RecordsListed(reader, count, std::size_t{longs} * 4, "index entries");
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t start = reader.Cursor();
    const std::string n = "Entry " + std::to_string(i + 1);
    if (type == 0 && longs >= 4) {
      reader.U64(n + " offset");
      reader.U32(n + " size", "bytes");
      reader.U32(n + " duration");
    } else if (longs >= 2) {
      reader.U32(n + " offset");
      if (const auto size = reader.U32(n + " size"))
        reader.SetValue(std::to_string(*size & 0x7FFFFFFF) + " bytes" + (*size >> 31 ? "" : " (key frame)"));
    }
    reader.MoveTo(start + std::size_t{longs} * 4);
  }
}

}  // namespace

void DecodeAviHeader(TFieldReader& reader) {
  const auto micros = reader.U32("Microseconds per frame");
  if (micros && *micros) reader.Explain(Real(1e6 / *micros) + " frames per second");
  reader.U32("Maximum bytes per second");
  reader.U32("Padding granularity", "bytes");
  if (const auto flags = reader.Hex32("Flags")) reader.Explain(AviFlagNames(*flags));
  const auto frames = reader.U32("Total frames");
  reader.U32("Initial frames");
  const auto streams = reader.U32("Streams");
  reader.U32("Suggested buffer size", "bytes");
  const auto width = reader.U32("Width", "pixels");
  const auto height = reader.U32("Height", "pixels");
  reader.Skip(16);
  std::string summary = width && height ? Size2D(*width, *height) : "AVI";
  if (micros && *micros) summary += ", " + Real(1e6 / *micros) + " frames per second";
  if (frames) summary += ", " + Counted(*frames, "frame", "frames");
  if (streams) summary += ", " + Counted(*streams, "stream", "streams");
  reader.Summary(summary);
}

void DecodeStreamHeader(TFieldReader& reader) {
  const auto type = reader.FourCC("Type");
  if (type) reader.Explain(StreamKind(*type));
  const auto handler = reader.FourCC("Handler");
  if (const auto flags = reader.Hex32("Flags"); flags && (*flags & 0x10001)) {
    const bool disabled = *flags & 1;
    const bool palette = *flags & 0x10000;
    reader.Explain(disabled && palette ? "disabled, palette changes" : disabled ? "disabled" : "palette changes");
  }
  reader.U16("Priority");
  reader.U16("Language");
  reader.U32("Initial frames");
  // The sample size comes after the rate and length, which it gives a unit.
  const std::string_view unit = StreamUnit(type.value_or(""), reader.PeekU32(44).value_or(0));
  const auto scale = reader.U32("Scale");
  const auto rate = reader.U32("Rate");
  if (scale && rate) reader.Explain(PerSecond(*rate, *scale, unit));
  reader.U32("Start", unit);
  const auto length = reader.U32("Length");
  if (length && rate && scale) reader.SetValue(StreamLength(*length, *rate, *scale, unit));
  reader.U32("Suggested buffer size", "bytes");
  reader.I32("Quality");
  reader.U32("Sample size", "bytes");
  if (reader.Remaining() >= 8) {
    reader.I16("Frame left");
    reader.I16("Frame top");
    reader.I16("Frame right");
    reader.I16("Frame bottom");
  }
  const std::string kind = type ? StreamKind(*type) : "";
  std::string summary = kind.empty() ? "Stream" : kind + " stream";
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  if (handler && handler->find_first_not_of('\0') != std::string::npos) summary += ", handler " + FourCCText(*handler);
  if (scale && rate && *scale) summary += ", " + PerSecond(*rate, *scale, unit);
  if (length && rate && scale) summary += ", " + StreamLength(*length, *rate, *scale, unit);
  reader.Summary(summary);
}

void DecodeStreamFormat(TFieldReader& reader) {
  const std::string& type = reader.Context().StreamType;
  if (type == "vids")
    ReadBitmapHeader(reader);
  else if (type == "auds")
    ReadWaveFormat(reader);
  else if (!type.empty())
    reader.Summary("Format of a " + (StreamKind(type).empty() ? FourCCText(type) : StreamKind(type)) + " stream");
}

void DecodeOpenDmlHeader(TFieldReader& reader) {
  if (const auto frames = reader.U32("Total frames"))
    reader.Summary("OpenDML: " + Counted(*frames, "frame", "frames") + " in all");
}

void DecodeVideoProperties(TFieldReader& reader) {
  static constexpr std::string_view kFormats[] = {"unknown", "PAL square pixels", "PAL CCIR 601", "NTSC square pixels",
                                                  "NTSC CCIR 601"};
  static constexpr std::string_view kStandards[] = {"unknown", "PAL", "NTSC", "SECAM"};
  if (const auto format = reader.U32("Video format"); format && *format < std::size(kFormats))
    reader.Explain(kFormats[*format]);
  if (const auto standard = reader.U32("Video standard"); standard && *standard < std::size(kStandards))
    reader.Explain(kStandards[*standard]);
  reader.U32("Vertical refresh rate", "Hz");
  reader.U32("Horizontal total", "pixels");
  reader.U32("Vertical total", "lines");
  const auto aspect = reader.Hex32("Frame aspect ratio");
  const std::string ratio = aspect ? std::to_string(*aspect >> 16) + ":" + std::to_string(*aspect & 0xFFFF) : "";
  if (aspect) reader.Explain(ratio);
  const auto width = reader.U32("Width", "pixels");
  const auto height = reader.U32("Height", "lines");
  const auto fields = reader.U32("Fields per frame");
  std::string summary = width && height ? Size2D(*width, *height) : "Video properties";
  if (aspect) summary += ", aspect " + ratio;
  if (fields) summary += ", " + Counted(*fields, "field", "fields");
  reader.Summary(summary);
  if (!fields) return;
  static constexpr std::string_view kFieldNames[] = {"compressed height", "compressed width",  "valid height",
                                                     "valid width",       "valid x offset",    "valid y offset",
                                                     "video x offset",    "video y start line"};
  const std::size_t listed = RecordsListed(reader, *fields, 32, "field descriptions");
  for (std::size_t i = 0; i < listed; ++i)
    for (std::string_view name : kFieldNames) reader.U32("Field " + std::to_string(i + 1) + " " + std::string(name));
}

void DecodeOldIndex(TFieldReader& reader) {
  // What the entries point to, counted by chunk identifier; the identifiers
  // kept are few, the rest are counted together.
  constexpr std::size_t kKinds = 32;
  struct TKind {
    std::string Id;
    std::size_t Count = 0;
    std::size_t KeyFrames = 0;
  };
  std::vector<TKind> kinds;
  std::size_t others = 0;
  const std::size_t entries = reader.Remaining() / 16;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string_view id = reader.PeekBytes(i * 16, 4);
    const bool key = (*reader.PeekU32(i * 16 + 4) & 0x10) != 0;
    auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const TKind& k) { return k.Id == id; });
    if (kind == kinds.end() && kinds.size() < kKinds) kind = kinds.insert(kinds.end(), TKind{std::string(id)});
    if (kind == kinds.end()) {
      ++others;
      continue;
    }
    ++kind->Count;
    kind->KeyFrames += key;
  }
  std::string summary = Counted(entries, "index entry", "index entries");
  for (const TKind& kind : kinds) {
    std::string value = std::to_string(kind.Count) + " (" + Counted(kind.KeyFrames, "key frame", "key frames") + ")";
    reader.AddField("Entries for " + FourCCText(kind.Id), 0, entries * 16, value);
    summary += (&kind == &kinds.front() ? ": " : ", ") + FourCCText(kind.Id) + " " + std::to_string(kind.Count);
  }
  if (others) reader.AddField("Entries for other chunks", 0, entries * 16, std::to_string(others));
  reader.MoveTo(entries * 16);
  reader.Summary(summary);
  if (reader.Remaining())
    reader.Note("The last " + Counted(reader.Remaining(), "byte is", "bytes are") + " not a whole entry.");
}

void DecodeOpenDmlIndex(TFieldReader& reader) {
  const auto longs = reader.U16("Longs per entry");
  reader.U8("Index sub-type");
  const auto type = reader.U8("Index type");
  if (type) reader.Explain(*type == 0 ? "index of indexes" : *type == 1 ? "index of chunks" : "");
  const auto count = reader.U32("Entries in use");
  const auto chunk = reader.FourCC("Chunk");
  if (type && *type == 1) {
    reader.U64("Base offset");
    reader.Skip(4);
  } else {
    reader.Skip(12);
  }
  std::string summary = type && *type == 0 ? "Index of indexes" : "Index";
  if (chunk) summary += " for " + FourCCText(*chunk);
  if (count) summary += ", " + Counted(*count, "entry", "entries");
  reader.Summary(summary);
  if (!longs || !type || !count) return;
  if (*longs == 0) {
    reader.Note("The entries have no size: none is read.");
    return;
  }
  ReadIndexEntries(reader, *type, *longs, *count);
}

}  // namespace ostrovane
