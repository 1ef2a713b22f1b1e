// Decoders of SoundFont banks: versions, the preset data's records and the
// names of presets, instruments and samples, each record read by
// soundfont_records.
#include <algorithm>
#include <utility>

#include "decode/decoders.h"
#include "decode/soundfont_records.h"

namespace ostrovane {

namespace {

std::span<const unsigned char> Record(const TFieldReader& reader, std::size_t at, std::size_t size) {
  return reader.Bytes().subspan(at, size);
}

// The named records of phdr, inst and shdr: one field per item with its
// name, what the describe function adds after it. Whether the size is a
// whole number of records is the checks' to say.
template <class Describe, class More = void (*)(std::span<const unsigned char>, std::size_t)>
void ReadNamedRecords(
    TFieldReader& reader, std::string_view item, Describe describe,
    More more = [](std::span<const unsigned char>, std::size_t) {}) {
  const TSoundFontListKind& kind = *SoundFontListKind(reader.Context().Id);
  const std::uint64_t items = SoundFontItems(kind, reader.Context().ChunkSize);
  reader.Summary(Counted(items, kind.Singular, kind.Plural));
  const std::size_t present = RecordsPresent(reader, items, kind.RecordSize, kind.Plural);
  const std::size_t listed = Listed(reader, present, kind.Plural);
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t at = i * kind.RecordSize;
    const auto [label, value] = describe(Record(reader, at, kind.RecordSize), i);
    reader.AddField(std::string(item) + " " + label, at, kind.RecordSize, value);
    more(Record(reader, at, kind.RecordSize), i);
  }
  reader.MoveTo(present * kind.RecordSize);
}

std::string Shown(std::string_view name) { return ShownText(name, TCharset::Ansi); }

// The fields of a sample header besides its name and rate, each at its
// place in the record, so that a finding such as "ends at point 5000"
// can be held against the record itself.
void AddSampleFields(TFieldReader& reader, std::size_t at, std::size_t i, const TSampleHeader& sample) {
  const std::string item = "Sample " + std::to_string(i);
  const std::string unit = sample.Compressed() ? " (byte of smpl)" : "";
  reader.AddField(item + " start", at + kSampleStartAt, 4, std::to_string(sample.Start) + unit);
  reader.AddField(item + " end", at + kSampleStartAt + 4, 4, std::to_string(sample.End) + unit);
  reader.AddField(item + " loop", at + kSampleStartAt + 8, 8,
                  std::to_string(sample.LoopStart) + " to " + std::to_string(sample.LoopEnd));
  reader.AddField(item + " pitch", at + kSamplePitchAt, 2,
                  "key " + std::to_string(sample.OriginalPitch) + ", correction " +
                      std::to_string(sample.PitchCorrection) + " cents");
  std::string type = std::to_string(sample.SampleType);
  switch (sample.Channel()) {
    case kMonoSample: type += " (mono)"; break;
    case kRightSample: type += " (right)"; break;
    case kLeftSample: type += " (left)"; break;
    case kLinkedSample: type += " (linked)"; break;
    default: type += " (unknown)"; break;
  }
  reader.AddField(item + " type and link", at + kSampleLinkAt, 4,
                  type + ", sample link " + std::to_string(sample.SampleLink));
}

// What a sample header says besides its name: its channel and, for Ogg
// Vorbis data, the bytes of smpl it stands in.
std::string SampleValue(const TSampleHeader& sample) {
  std::string value = Shown(sample.Name);
  // The link as stored: writers that leave every link 0 are common, so it
  // is shown, not followed.
  switch (sample.Channel()) {
    case kRightSample: value += ", right, sample link " + std::to_string(sample.SampleLink); break;
    case kLeftSample: value += ", left, sample link " + std::to_string(sample.SampleLink); break;
    case kLinkedSample: value += ", linked, sample link " + std::to_string(sample.SampleLink); break;
    default: break;
  }
  if (sample.Compressed())
    value += ", compressed (Ogg Vorbis), bytes " + std::to_string(sample.Start) + " to " + std::to_string(sample.End) +
             " of smpl";
  if (sample.Rom()) value += ", in the sound ROM";
  return value;
}

}  // namespace

void DecodeSoundFontVersion(TFieldReader& reader) {
  const auto version =
      ParseSoundFontVersion(reader.Bytes().first(std::min<std::size_t>(reader.Size(), 4)), reader.Context().MSBFirst);
  if (!version) {
    reader.End("the version");
    return;
  }
  reader.AddField("Version", 0, 4, version->Text());
  reader.MoveTo(4);
  reader.Summary((reader.Context().Id == "ifil" ? "SoundFont " : "Sound ROM version ") + version->Text());
}

void DecodePresetHeaders(TFieldReader& reader) {
  const bool msbFirst = reader.Context().MSBFirst;
  ReadNamedRecords(reader, "Preset", [&](std::span<const unsigned char> record, std::size_t) {
    const TPresetHeader preset = ParsePresetHeader(record, msbFirst);
    return std::pair(std::to_string(preset.Bank) + ":" + std::to_string(preset.Preset), Shown(preset.Name));
  });
}

void DecodeInstrumentHeaders(TFieldReader& reader) {
  const bool msbFirst = reader.Context().MSBFirst;
  ReadNamedRecords(reader, "Instrument", [&](std::span<const unsigned char> record, std::size_t i) {
    return std::pair(std::to_string(i), Shown(ParseInstrumentHeader(record, msbFirst).Name));
  });
}

void DecodeSampleHeaders(TFieldReader& reader) {
  const bool msbFirst = reader.Context().MSBFirst;
  const std::size_t recordSize = SoundFontListKind(TSoundFontList::Shdr).RecordSize;
  ReadNamedRecords(
      reader, "Sample",
      [&](std::span<const unsigned char> record, std::size_t i) {
        const TSampleHeader sample = ParseSampleHeader(record, msbFirst);
        return std::pair(std::to_string(i) + ", " + std::to_string(sample.SampleRate) + " Hz", SampleValue(sample));
      },
      [&](std::span<const unsigned char> record, std::size_t i) {
        AddSampleFields(reader, i * recordSize, i, ParseSampleHeader(record, msbFirst));
      });
}

void DecodeSoundFontRecords(TFieldReader& reader) {
  const TSoundFontListKind* kind = SoundFontListKind(reader.Context().Id);
  if (!kind) return;
  const std::int32_t size = reader.Context().ChunkSize;
  reader.AddWorkedOut("Records", reader.Context().Pos,
                      std::to_string(SoundFontRecords(*kind, size)) + ", the last ends the list");
  reader.Summary(Counted(SoundFontItems(*kind, size), kind->Singular, kind->Plural));
}

void DecodeSoundFontSamples(TFieldReader& reader) {
  const bool low = reader.Context().Id == "sm24";
  const std::uint64_t points = SoundFontSamplePoints(reader.Context().ChunkSize, low);
  reader.AddWorkedOut("Sample points", reader.Context().Pos, std::to_string(points));
  reader.Summary(Counted(points, "sample point", "sample points") + (low ? ", low bytes of 24 bits" : " of 16 bits"));
}

void DecodePresetDataList(TFieldReader& reader) {
  std::string summary;
  for (const TChildChunk& child : reader.Context().Children) {
    const TSoundFontListKind* kind = SoundFontListKind(child.Id);
    if (!kind) continue;
    const std::uint64_t items = SoundFontItems(*kind, child.Size);
    reader.AddWorkedOut(std::string(kind->Plural) + " (" + child.Id + ")", child.Pos, std::to_string(items));
    if (kind->LeastRecords == 2)
      summary += (summary.empty() ? "" : ", ") + Counted(items, kind->Singular, kind->Plural);
  }
  reader.Summary(summary.empty() ? "Preset data" : summary);
}

}  // namespace ostrovane
