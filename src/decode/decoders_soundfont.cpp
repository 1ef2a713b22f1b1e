// Decoders of SoundFont banks: versions, the preset data's records and the
// names of presets, instruments and samples.
#include <algorithm>
#include <utility>

#include "decode/decoders.h"

namespace ostrovane {

namespace {

struct TRecordKind {
  std::string_view Id;
  std::size_t Size;
  std::string_view Singular;
  std::string_view Plural;
};

// Each list of the preset data ends in a terminal record that is no item.
constexpr TRecordKind kRecordKinds[] = {
    {"phdr", 38, "preset", "presets"},
    {"pbag", 4, "preset zone", "preset zones"},
    {"pmod", 10, "preset modulator", "preset modulators"},
    {"pgen", 4, "preset generator", "preset generators"},
    {"inst", 22, "instrument", "instruments"},
    {"ibag", 4, "instrument zone", "instrument zones"},
    {"imod", 10, "instrument modulator", "instrument modulators"},
    {"igen", 4, "instrument generator", "instrument generators"},
    {"shdr", 46, "sample", "samples"},
};

const TRecordKind* RecordKind(std::string_view id) {
  for (const TRecordKind& kind : kRecordKinds)
    if (kind.Id == id) return &kind;
  return nullptr;
}

// Records as the size gives them, less the terminal one.
std::uint64_t Items(const TRecordKind& kind, std::int32_t size) {
  const std::uint64_t records = static_cast<std::uint64_t>(std::max(size, 0)) / kind.Size;
  return records > 0 ? records - 1 : 0;
}

void NoteOddSize(TFieldReader& reader, const TRecordKind& kind) {
  if (reader.Context().ChunkSize > 0 && reader.Context().ChunkSize % kind.Size)
    reader.Note("The size is not a whole number of " + std::to_string(kind.Size) + "-byte records.");
}

// The named records of phdr, inst and shdr: one field per item with its
// name, what the describe function adds after it.
template <class Describe>
void ReadNamedRecords(TFieldReader& reader, std::string_view item, Describe describe) {
  const TRecordKind& kind = *RecordKind(reader.Context().Id);
  const std::uint64_t items = Items(kind, reader.Context().ChunkSize);
  reader.Summary(Counted(items, kind.Singular, kind.Plural));
  NoteOddSize(reader, kind);
  const std::size_t present = RecordsPresent(reader, items, kind.Size, kind.Plural);
  const std::size_t listed = Listed(reader, present, kind.Plural);
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t at = i * kind.Size;
    const std::string name = ShownText(reader.PeekBytes(at, 20), TCharset::Ansi);
    reader.AddField(std::string(item) + " " + describe(at, i), at, kind.Size, name);
  }
  reader.MoveTo(present * kind.Size);
}

}  // namespace

void DecodeSoundFontVersion(TFieldReader& reader) {
  const auto major = reader.PeekU16(0);
  const auto minor = reader.PeekU16(2);
  if (!major || !minor) {
    reader.End("the version");
    return;
  }
  const std::string version = std::to_string(*major) + "." + (*minor < 10 ? "0" : "") + std::to_string(*minor);
  reader.AddField("Version", 0, 4, version);
  reader.MoveTo(4);
  reader.Summary((reader.Context().Id == "ifil" ? "SoundFont " : "Sound ROM version ") + version);
}

void DecodePresetHeaders(TFieldReader& reader) {
  ReadNamedRecords(reader, "Preset", [&](std::size_t at, std::size_t) {
    return std::to_string(reader.PeekU16(at + 22).value_or(0)) + ":" +
           std::to_string(reader.PeekU16(at + 20).value_or(0));
  });
}

void DecodeInstrumentHeaders(TFieldReader& reader) {
  ReadNamedRecords(reader, "Instrument", [](std::size_t, std::size_t i) { return std::to_string(i); });
}

void DecodeSampleHeaders(TFieldReader& reader) {
  ReadNamedRecords(reader, "Sample", [&](std::size_t at, std::size_t i) {
    return std::to_string(i) + ", " + std::to_string(reader.PeekU32(at + 36).value_or(0)) + " Hz";
  });
}

void DecodeSoundFontRecords(TFieldReader& reader) {
  const TRecordKind* kind = RecordKind(reader.Context().Id);
  if (!kind) return;
  const std::uint64_t items = Items(*kind, reader.Context().ChunkSize);
  reader.AddWorkedOut("Records", reader.Context().Pos,
                      std::to_string(static_cast<std::uint64_t>(std::max(reader.Context().ChunkSize, 0)) / kind->Size) +
                          ", the last ends the list");
  reader.Summary(Counted(items, kind->Singular, kind->Plural));
  NoteOddSize(reader, *kind);
}

void DecodeSoundFontSamples(TFieldReader& reader) {
  const std::uint64_t size = static_cast<std::uint64_t>(std::max(reader.Context().ChunkSize, 0));
  const bool low = reader.Context().Id == "sm24";
  const std::uint64_t points = low ? size : size / 2;
  reader.AddWorkedOut("Sample points", reader.Context().Pos, std::to_string(points));
  reader.Summary(Counted(points, "sample point", "sample points") + (low ? ", low bytes of 24 bits" : " of 16 bits"));
}

void DecodePresetDataList(TFieldReader& reader) {
  std::string summary;
  for (const TChildChunk& child : reader.Context().Children) {
    const TRecordKind* kind = RecordKind(child.Id);
    if (!kind) continue;
    const std::uint64_t items = Items(*kind, child.Size);
    reader.AddWorkedOut(std::string(kind->Plural) + " (" + child.Id + ")", child.Pos, std::to_string(items));
    if (kind->Id == "phdr" || kind->Id == "inst" || kind->Id == "shdr")
      summary += (summary.empty() ? "" : ", ") + Counted(items, kind->Singular, kind->Plural);
  }
  reader.Summary(summary.empty() ? "Preset data" : summary);
}

}  // namespace ostrovane
