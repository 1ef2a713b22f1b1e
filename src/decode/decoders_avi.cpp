// Decoders of AVI files: the main and stream headers, formats and indexes.
#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "chunks/node_label.h"
#include "decode/avi_headers.h"
#include "decode/decoders.h"

namespace ostrovane {

namespace {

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
// stream's samples, or blocks where the audio has no fixed sample size or
// its format codes sound in blocks (a sample of an ADPCM stream is a block).
std::string_view StreamUnit(std::string_view type, std::uint32_t sampleSize, const std::optional<TWaveFormat>& format) {
  if (type == "vids") return "frames";
  if (type != "auds") return "units";
  if (format && !format->IsLinear()) return "blocks";
  return sampleSize ? "samples" : "blocks";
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
  const auto parsed = ParseBitmapHeader(reader.Bytes(), reader.Context().MSBFirst);
  reader.U32("Header size", "bytes");
  reader.I32("Width", "pixels");
  const auto height = reader.I32("Height", "pixels");
  if (height && *height < 0) reader.Explain("top-down");
  reader.U16("Planes");
  reader.U16("Bits per pixel");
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
  if (!parsed) return reader.Summary("Picture");
  const std::int64_t rows = parsed->Height < 0 ? -std::int64_t{parsed->Height} : parsed->Height;
  std::string summary = Size2D(parsed->Width, rows) + ", " + std::to_string(parsed->BitsPerPixel) + " bits";
  if (!codec.empty()) summary += ", " + codec;
  reader.Summary(summary);
}

// "ix00 3136 bytes at offset 1075552786, in form 1 (RIFF:AVI)".
std::string PlaceText(const TPlacedChunk& place) {
  return place.Label + " at offset " + std::to_string(place.Header) + ", in form " + std::to_string(place.Form) + " (" +
         place.FormName + ")";
}

// An index of indexes' entries: each names the standard index (ix##) it
// points at, where the walk met one there.
void ReadSuperIndexEntries(TFieldReader& reader, std::uint16_t longs, std::uint32_t count) {
  const TChunkPlaces* places = reader.Context().Places;
  const std::size_t listed = RecordsListed(reader, count, std::size_t{longs} * 4, "index entries");
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t start = reader.Cursor();
    const std::string n = "Entry " + std::to_string(i + 1);
    if (const auto offset = reader.U64(n + " offset"); offset && places) {
      const auto pointed = *offset <= static_cast<std::uint64_t>(kPositionLimit)
                               ? places->ChunkAt(static_cast<std::int64_t>(*offset))
                               : std::nullopt;
      reader.Explain(pointed ? PlaceText(*pointed) : "no chunk starts there");
    }
    reader.U32(n + " size", "bytes");
    reader.U32(n + " duration");
    reader.MoveTo(start + std::size_t{longs} * 4);
  }
}

// An index of chunks' entries: where each chunk's data lie (the base offset
// plus the entry's), its size, and whether it is a key frame.
void ReadChunkIndexEntries(TFieldReader& reader, std::uint16_t longs, std::uint32_t count,
                           std::optional<std::uint64_t> base) {
  const std::size_t listed = RecordsListed(reader, count, std::size_t{longs} * 4, "index entries");
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t start = reader.Cursor();
    const std::string n = "Entry " + std::to_string(i + 1);
    const auto entry = ParseChunkIndexEntry(reader.Bytes().data() + start, reader.Context().MSBFirst);
    if (reader.U32(n + " offset") && base) reader.Explain("data at " + std::to_string(*base + entry.Offset));
    if (reader.U32(n + " size"))
      reader.SetValue(std::to_string(entry.Size) + " bytes" + (entry.KeyFrame ? " (key frame)" : ""));
    if (longs >= kFieldIndexLongs) reader.U32(n + " second field offset");
    reader.MoveTo(start + std::size_t{longs} * 4);
  }
}

// The stream an index's chunks belong to, by the chunk identifier's digits.
std::string StreamOfChunks(std::string_view chunkId) {
  const auto number = StreamNumberOf(chunkId);
  return number ? std::to_string(*number) : "none: " + FourCCText(chunkId) + " names no stream";
}

}  // namespace

void DecodeAviHeader(TFieldReader& reader) {
  const auto header = ParseAviMainHeader(reader.Bytes(), reader.Context().MSBFirst);
  const auto micros = reader.U32("Microseconds per frame");
  if (micros && *micros) reader.Explain(Real(1e6 / *micros) + " frames per second");
  reader.U32("Maximum bytes per second");
  reader.U32("Padding granularity", "bytes");
  if (const auto flags = reader.Hex32("Flags")) reader.Explain(AviFlagNames(*flags));
  reader.U32("Total frames");
  reader.U32("Initial frames");
  reader.U32("Streams");
  reader.U32("Suggested buffer size", "bytes");
  reader.U32("Width", "pixels");
  reader.U32("Height", "pixels");
  reader.Skip(16);
  if (!header) return reader.Summary("AVI");
  std::string summary = Size2D(header->Width, header->Height);
  if (header->MicrosPerFrame) summary += ", " + Real(1e6 / header->MicrosPerFrame) + " frames per second";
  summary += ", " + Counted(header->TotalFrames, "frame", "frames");
  summary += ", " + Counted(header->Streams, "stream", "streams");
  reader.Summary(summary);
}

namespace {

// "23.5179 blocks of 2041 samples per second": what the rate counts, with
// the samples of a block where the format gives them.
std::string StreamRate(const TAviStreamHeader& header, std::string_view unit,
                       const std::optional<TWaveFormat>& format) {
  std::string units(unit);
  if (unit == "blocks" && format && format->SamplesPerBlock)
    units += " of " + Counted(*format->SamplesPerBlock, "sample", "samples");
  return PerSecond(header.Rate, header.Scale, units);
}

std::string StreamSummary(const TAviStreamHeader& header, std::string_view unit,
                          const std::optional<TWaveFormat>& format) {
  const std::string_view kind = StreamKind(header.Type);
  std::string summary = kind.empty() ? "Stream" : std::string(kind) + " stream";
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  if (header.Handler.find_first_not_of('\0') != std::string::npos) summary += ", handler " + FourCCText(header.Handler);
  if (header.Scale) summary += ", " + StreamRate(header, unit, format);
  if (header.Rate && header.Scale) summary += ", " + StreamLength(header.Length, header.Rate, header.Scale, unit);
  return summary;
}

}  // namespace

void DecodeStreamHeader(TFieldReader& reader) {
  const auto header = ParseAviStreamHeader(reader.Bytes(), reader.Context().MSBFirst);
  // The format matters only to an audio stream, whose samples may be blocks.
  const std::optional<TWaveFormat> format =
      header && header->Type == "auds" ? reader.Context().Format : std::optional<TWaveFormat>{};
  const auto type = reader.FourCC("Type");
  if (type) reader.Explain(StreamKind(*type));
  reader.FourCC("Handler");
  if (const auto flags = reader.Hex32("Flags"); flags && (*flags & 0x10001)) {
    const bool disabled = *flags & 1;
    const bool palette = *flags & 0x10000;
    reader.Explain(disabled && palette ? "disabled, palette changes" : disabled ? "disabled" : "palette changes");
  }
  reader.U16("Priority");
  reader.U16("Language");
  reader.U32("Initial frames");
  // The sample size comes after the rate and length, which it gives a unit.
  const std::string_view unit = StreamUnit(type.value_or(""), reader.PeekU32(44).value_or(0), format);
  reader.U32("Scale");
  reader.U32("Rate");
  if (header && header->Scale && header->Rate) reader.Explain(StreamRate(*header, unit, format));
  reader.U32("Start", unit);
  reader.U32("Length");
  if (header && header->Rate && header->Scale)
    reader.SetValue(StreamLength(header->Length, header->Rate, header->Scale, unit));
  reader.U32("Suggested buffer size", "bytes");
  reader.I32("Quality");
  reader.U32("Sample size", "bytes");
  if (reader.Remaining() >= 8) {
    reader.I16("Frame left");
    reader.I16("Frame top");
    reader.I16("Frame right");
    reader.I16("Frame bottom");
  }
  reader.Summary(header ? StreamSummary(*header, unit, format) : "Stream");
}

void DecodeStreamFormat(TFieldReader& reader) {
  const std::string& type = reader.Context().StreamType;
  if (type == "vids")
    ReadBitmapHeader(reader);
  else if (type == "auds")
    ReadWaveFormat(reader);
  else if (!type.empty())
    reader.Summary("Format of a " + (StreamKind(type).empty() ? FourCCText(type) : std::string(StreamKind(type))) +
                   " stream");
}

void DecodeOpenDmlHeader(TFieldReader& reader) {
  const auto frames = ParseOpenDmlFrames(reader.Bytes(), reader.Context().MSBFirst);
  reader.U32("Total frames");
  if (frames) reader.Summary("OpenDML: " + Counted(*frames, "frame", "frames") + " in all");
}

void DecodeVideoProperties(TFieldReader& reader) {
  const auto properties = ParseVideoProperties(reader.Bytes(), reader.Context().MSBFirst);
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
  const auto ratio = [](std::uint32_t value) {
    return std::to_string(value >> 16) + ":" + std::to_string(value & 0xFFFF);
  };
  if (aspect) reader.Explain(ratio(*aspect));
  reader.U32("Width", "pixels");
  reader.U32("Height", "lines");
  reader.U32("Fields per frame");
  if (!properties) return reader.Summary("Video properties");
  const std::uint32_t fields = properties->FieldsPerFrame;
  reader.Summary(Size2D(properties->Width, properties->Height) + ", aspect " + ratio(properties->AspectRatio) + ", " +
                 Counted(fields, "field", "fields"));
  static constexpr std::string_view kFieldNames[] = {"compressed height", "compressed width",  "valid height",
                                                     "valid width",       "valid x offset",    "valid y offset",
                                                     "video x offset",    "video y start line"};
  const std::size_t listed = RecordsListed(reader, fields, kVideoFieldBytes, "field descriptions");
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
  const std::size_t entries = reader.Remaining() / kOldIndexEntryBytes;
  for (std::size_t i = 0; i < entries; ++i) {
    const TOldIndexEntry entry =
        ParseOldIndexEntry(reader.Bytes().data() + i * kOldIndexEntryBytes, reader.Context().MSBFirst);
    const std::string_view id = entry.Id;
    const bool key = (entry.Flags & kIndexKeyFrame) != 0;
    auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const TKind& k) { return k.Id == id; });
    if (kind == kinds.end() && kinds.size() < kKinds) kind = kinds.insert(kinds.end(), TKind{std::string(id)});
    if (kind == kinds.end()) {
      ++others;
      continue;
    }
    ++kind->Count;
    kind->KeyFrames += key;
  }
  // The whole index's entries, of which the first read are counted by kind.
  const std::uint64_t all = OldIndexEntries(reader.Context().ChunkSize);
  std::string summary = Counted(all, "index entry", "index entries");
  if (all > entries) summary += ", of the first " + std::to_string(entries);
  for (const TKind& kind : kinds) {
    std::string value = std::to_string(kind.Count) + " (" + Counted(kind.KeyFrames, "key frame", "key frames") + ")";
    reader.AddField("Entries for " + FourCCText(kind.Id), 0, entries * 16, value);
    summary += (&kind == &kinds.front() ? ": " : ", ") + FourCCText(kind.Id) + " " + std::to_string(kind.Count);
  }
  if (others) reader.AddField("Entries for other chunks", 0, entries * 16, std::to_string(others));
  reader.MoveTo(entries * kOldIndexEntryBytes);
  reader.Summary(summary);
}

// indx in a stream's list, and the standard and field indexes (ix##) in the
// movi lists of every form, which it points at.
void DecodeOpenDmlIndex(TFieldReader& reader) {
  const auto header = ParseOpenDmlIndexHeader(reader.Bytes(), reader.Context().MSBFirst);
  const bool ofChunks = header && header->Type == kIndexOfChunks;
  reader.U16("Longs per entry");
  if (const auto subType = reader.U8("Index sub-type"); subType && ofChunks)
    reader.Explain(*subType == kIndexTwoFields ? "field index" : *subType == 0 ? "standard index" : "");
  const auto type = reader.U8("Index type");
  if (type)
    reader.Explain(*type == kIndexOfIndexes ? "index of indexes" : *type == kIndexOfChunks ? "index of chunks" : "");
  reader.U32("Entries in use");
  const std::int64_t chunkField = static_cast<std::int64_t>(reader.Cursor());
  if (reader.FourCC("Chunk") && ofChunks)
    reader.AddWorkedOut("Stream", reader.Context().Pos + chunkField, StreamOfChunks(header->ChunkId));
  // Which movi list the chunks stand in: the one whose data hold the base.
  std::optional<TPlacedChunk> movi;
  if (ofChunks) {
    if (reader.U64("Base offset") && header->BaseOffset && reader.Context().Places &&
        *header->BaseOffset <= static_cast<std::uint64_t>(kPositionLimit)) {
      movi = reader.Context().Places->ListHolding(static_cast<std::int64_t>(*header->BaseOffset), "movi");
      reader.Explain(movi ? "in " + PlaceText(*movi) : "in no movi list");
    }
    reader.Skip(4);
  } else {
    reader.Skip(12);
  }
  if (!header) return reader.Summary("Index");
  std::string summary = header->Type == kIndexOfIndexes                  ? "Index of indexes"
                        : ofChunks && header->SubType == kIndexTwoFields ? "Field index"
                        : ofChunks                                       ? "Standard index"
                                                                         : "Index";
  summary += " for " + FourCCText(header->ChunkId) + ", " + Counted(header->EntriesInUse, "entry", "entries");
  if (movi) summary += ", in the movi list of form " + std::to_string(movi->Form) + " (" + movi->FormName + ")";
  reader.Summary(summary);
  // Entries without a size cannot be told apart: the checks say so.
  if (header->LongsPerEntry == 0) return;
  if (header->Type == kIndexOfIndexes && header->LongsPerEntry >= kSuperIndexLongs)
    ReadSuperIndexEntries(reader, header->LongsPerEntry, header->EntriesInUse);
  else if (ofChunks && header->LongsPerEntry >= kChunkIndexLongs)
    ReadChunkIndexEntries(reader, header->LongsPerEntry, header->EntriesInUse, header->BaseOffset);
}

}  // namespace ostrovane
