#include "decode/soundfont_records.h"

#include <algorithm>
#include <array>

namespace ostrovane {

namespace {

constexpr std::array<TSoundFontListKind, kSoundFontLists> kKinds = {{
    {TSoundFontList::Phdr, "phdr", 38, 2, "preset", "presets"},
    {TSoundFontList::Pbag, "pbag", 4, 1, "preset zone", "preset zones"},
    {TSoundFontList::Pmod, "pmod", 10, 1, "preset modulator", "preset modulators"},
    {TSoundFontList::Pgen, "pgen", 4, 1, "preset generator", "preset generators"},
    {TSoundFontList::Inst, "inst", 22, 2, "instrument", "instruments"},
    {TSoundFontList::Ibag, "ibag", 4, 1, "instrument zone", "instrument zones"},
    {TSoundFontList::Imod, "imod", 10, 1, "instrument modulator", "instrument modulators"},
    {TSoundFontList::Igen, "igen", 4, 1, "instrument generator", "instrument generators"},
    {TSoundFontList::Shdr, "shdr", 46, 2, "sample", "samples"},
}};

constexpr std::string_view kGeneratorNames[] = {
    "startAddrsOffset",
    "endAddrsOffset",
    "startloopAddrsOffset",
    "endloopAddrsOffset",
    "startAddrsCoarseOffset",
    "modLfoToPitch",
    "vibLfoToPitch",
    "modEnvToPitch",
    "initialFilterFc",
    "initialFilterQ",
    "modLfoToFilterFc",
    "modEnvToFilterFc",
    "endAddrsCoarseOffset",
    "modLfoToVolume",
    "unused1",
    "chorusEffectsSend",
    "reverbEffectsSend",
    "pan",
    "unused2",
    "unused3",
    "unused4",
    "delayModLFO",
    "freqModLFO",
    "delayVibLFO",
    "freqVibLFO",
    "delayModEnv",
    "attackModEnv",
    "holdModEnv",
    "decayModEnv",
    "sustainModEnv",
    "releaseModEnv",
    "keynumToModEnvHold",
    "keynumToModEnvDecay",
    "delayVolEnv",
    "attackVolEnv",
    "holdVolEnv",
    "decayVolEnv",
    "sustainVolEnv",
    "releaseVolEnv",
    "keynumToVolEnvHold",
    "keynumToVolEnvDecay",
    "instrument",
    "reserved1",
    "keyRange",
    "velRange",
    "startloopAddrsCoarseOffset",
    "keynum",
    "velocity",
    "initialAttenuation",
    "reserved2",
    "endloopAddrsCoarseOffset",
    "coarseTune",
    "fineTune",
    "sampleID",
    "sampleModes",
    "reserved3",
    "scaleTuning",
    "exclusiveClass",
    "overridingRootKey",
};

std::uint32_t Number(std::span<const unsigned char> bytes, std::size_t at, std::size_t length, bool msbFirst) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value = msbFirst ? value << 8 | bytes[at + i] : value | std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}
std::uint16_t Number16(std::span<const unsigned char> bytes, std::size_t at, bool msbFirst) {
  return static_cast<std::uint16_t>(Number(bytes, at, 2, msbFirst));
}

std::string_view Name(std::span<const unsigned char> record) {
  const std::string_view field(reinterpret_cast<const char*>(record.data()), 20);
  return field.substr(0, std::min(field.find('\0'), field.size()));
}

}  // namespace

const TSoundFontListKind& SoundFontListKind(TSoundFontList list) { return kKinds[static_cast<std::size_t>(list)]; }

const TSoundFontListKind* SoundFontListKind(std::string_view id) {
  for (const TSoundFontListKind& kind : kKinds)
    if (kind.Id == id) return &kind;
  return nullptr;
}

std::uint64_t SoundFontRecords(const TSoundFontListKind& kind, std::int64_t size) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)) / kind.RecordSize;
}

std::uint64_t SoundFontItems(const TSoundFontListKind& kind, std::int64_t size) {
  const std::uint64_t records = SoundFontRecords(kind, size);
  return records > 0 ? records - 1 : 0;
}

TPresetHeader ParsePresetHeader(std::span<const unsigned char> record, bool msbFirst) {
  return {Name(record), Number16(record, 20, msbFirst), Number16(record, 22, msbFirst),
          Number16(record, kPresetBagIndexAt, msbFirst)};
}

TZoneBag ParseZoneBag(std::span<const unsigned char> record, bool msbFirst) {
  return {Number16(record, 0, msbFirst), Number16(record, 2, msbFirst)};
}

TGenerator ParseGenerator(std::span<const unsigned char> record, bool msbFirst) {
  // A range's low and high ends are two bytes in file order, whatever the
  // numbers' byte order.
  return {Number16(record, 0, msbFirst), static_cast<std::uint16_t>(record[2] | record[3] << 8)};
}

TModulator ParseModulator(std::span<const unsigned char> record, bool msbFirst) {
  return {Number16(record, 0, msbFirst), Number16(record, 2, msbFirst),
          static_cast<std::int16_t>(Number16(record, 4, msbFirst)), Number16(record, 6, msbFirst),
          Number16(record, 8, msbFirst)};
}

TInstrumentHeader ParseInstrumentHeader(std::span<const unsigned char> record, bool msbFirst) {
  return {Name(record), Number16(record, kInstrumentBagIndexAt, msbFirst)};
}

TSampleHeader ParseSampleHeader(std::span<const unsigned char> record, bool msbFirst) {
  TSampleHeader header;
  header.Name = Name(record);
  header.Start = Number(record, kSampleStartAt, 4, msbFirst);
  header.End = Number(record, 24, 4, msbFirst);
  header.LoopStart = Number(record, 28, 4, msbFirst);
  header.LoopEnd = Number(record, 32, 4, msbFirst);
  header.SampleRate = Number(record, kSampleRateAt, 4, msbFirst);
  header.OriginalPitch = record[kSamplePitchAt];
  header.PitchCorrection = static_cast<std::int8_t>(record[41]);
  header.SampleLink = Number16(record, kSampleLinkAt, msbFirst);
  header.SampleType = Number16(record, kSampleTypeAt, msbFirst);
  return header;
}

std::string GeneratorName(std::uint16_t op) {
  if (op < std::size(kGeneratorNames)) return std::string(kGeneratorNames[op]);
  return "generator " + std::to_string(op);
}

bool IsUnusedGenerator(std::uint16_t op) {
  // unused1 to unused5, reserved1 to reserved3 and endOper, the list's end.
  constexpr std::uint16_t kLastDefined = 58;
  return op == 14 || op == 18 || op == 19 || op == 20 || op == 42 || op == 49 || op == 55 || op == 59 ||
         op > kLastDefined;
}

bool IsSampleGenerator(std::uint16_t op) {
  switch (op) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 12:
    case 45:
    case 46:
    case 47:
    case 50:
    case 54:
    case 57:
    case 58: return true;
    default: return false;
  }
}

std::string TSoundFontVersion::Text() const {
  return std::to_string(Major) + "." + (Minor < 10 ? "0" : "") + std::to_string(Minor);
}

std::optional<TSoundFontVersion> ParseSoundFontVersion(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() != 4) return std::nullopt;
  return TSoundFontVersion{Number16(bytes, 0, msbFirst), Number16(bytes, 2, msbFirst)};
}

}  // namespace ostrovane
