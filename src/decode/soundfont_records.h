// The records of a SoundFont bank's preset data (pdta) and its version
// chunks, read once from their bytes. The decoders that show them and the
// checks that compare them take them from here, so that a record's fields
// and a list's count of records are worked out in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrovane {

// The nine lists of the preset data, in the order a bank stores them.
enum class TSoundFontList : std::uint8_t { Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr };
inline constexpr std::size_t kSoundFontLists = 9;

struct TSoundFontListKind {
  TSoundFontList List;
  std::string_view Id;
  std::size_t RecordSize;
  // The fewest records the list may hold: the terminal one, and one item
  // before it where the list names items (presets, instruments, samples).
  std::size_t LeastRecords;
  std::string_view Singular;
  std::string_view Plural;
};

const TSoundFontListKind& SoundFontListKind(TSoundFontList list);
// The kind of a preset data chunk by its identifier; nothing for another chunk.
const TSoundFontListKind* SoundFontListKind(std::string_view id);

// The whole records a chunk of this size holds, the terminal one among them.
std::uint64_t SoundFontRecords(const TSoundFontListKind& kind, std::int64_t size);
// The items the records stand for: all but the terminal record.
std::uint64_t SoundFontItems(const TSoundFontListKind& kind, std::int64_t size);

// The 16-bit sample points of smpl's data, or the low bytes of sm24's.
inline std::uint64_t SoundFontSamplePoints(std::int64_t size, bool lowBytes) {
  const std::uint64_t bytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
  return lowBytes ? bytes : bytes / 2;
}

// phdr.
struct TPresetHeader {
  std::string_view Name;  // 20 bytes as stored, up to the first NUL
  std::uint16_t Preset = 0;
  std::uint16_t Bank = 0;
  std::uint16_t BagIndex = 0;
};
// pbag and ibag.
struct TZoneBag {
  std::uint16_t GeneratorIndex = 0;
  std::uint16_t ModulatorIndex = 0;
};
// pgen and igen: an operator and its amount, the two bytes of a range
// generator being its low and high ends.
struct TGenerator {
  std::uint16_t Operator = 0;
  std::uint16_t Amount = 0;
  std::uint8_t Low() const { return static_cast<std::uint8_t>(Amount & 0xFF); }
  std::uint8_t High() const { return static_cast<std::uint8_t>(Amount >> 8); }
};
// pmod and imod: a modulator's source, destination (a generator, or with
// the top bit set the modulator of its zone whose source it feeds), amount,
// amount source and transform.
struct TModulator {
  std::uint16_t Source = 0;
  std::uint16_t Destination = 0;
  std::int16_t Amount = 0;
  std::uint16_t AmountSource = 0;
  std::uint16_t Transform = 0;
  bool Linked() const { return (Destination & 0x8000) != 0; }
  // The modulator it feeds, from the zone's first.
  std::uint16_t LinkedTo() const { return static_cast<std::uint16_t>(Destination & 0x7FFF); }
};
// inst.
struct TInstrumentHeader {
  std::string_view Name;
  std::uint16_t BagIndex = 0;
};

inline constexpr std::uint16_t kMonoSample = 1;
inline constexpr std::uint16_t kRightSample = 2;
inline constexpr std::uint16_t kLeftSample = 4;
inline constexpr std::uint16_t kLinkedSample = 8;
// Ogg Vorbis data in place of 16-bit points: start and end count bytes of smpl.
inline constexpr std::uint16_t kCompressedSample = 0x10;
inline constexpr std::uint16_t kRomSample = 0x8000;

// shdr.
struct TSampleHeader {
  std::string_view Name;
  std::uint32_t Start = 0;
  std::uint32_t End = 0;
  std::uint32_t LoopStart = 0;
  std::uint32_t LoopEnd = 0;
  std::uint32_t SampleRate = 0;
  std::uint8_t OriginalPitch = 0;
  std::int8_t PitchCorrection = 0;
  std::uint16_t SampleLink = 0;
  std::uint16_t SampleType = 0;

  bool Rom() const { return (SampleType & kRomSample) != 0; }
  bool Compressed() const { return (SampleType & kCompressedSample) != 0; }
  // Mono, right, left or linked, without the ROM and compression bits.
  std::uint16_t Channel() const { return static_cast<std::uint16_t>(SampleType & ~(kRomSample | kCompressedSample)); }
};

// Offsets of the fields a check points at, inside their record.
inline constexpr std::size_t kPresetBagIndexAt = 24;
inline constexpr std::size_t kInstrumentBagIndexAt = 20;
inline constexpr std::size_t kSampleStartAt = 20;
inline constexpr std::size_t kSampleRateAt = 36;
inline constexpr std::size_t kSamplePitchAt = 40;
inline constexpr std::size_t kSampleLinkAt = 42;
inline constexpr std::size_t kSampleTypeAt = 44;

// Each from one whole record's bytes (at least its size), numbers in the
// file's byte order.
TPresetHeader ParsePresetHeader(std::span<const unsigned char> record, bool msbFirst);
TZoneBag ParseZoneBag(std::span<const unsigned char> record, bool msbFirst);
TGenerator ParseGenerator(std::span<const unsigned char> record, bool msbFirst);
TModulator ParseModulator(std::span<const unsigned char> record, bool msbFirst);
TInstrumentHeader ParseInstrumentHeader(std::span<const unsigned char> record, bool msbFirst);
TSampleHeader ParseSampleHeader(std::span<const unsigned char> record, bool msbFirst);

// The generators that tie zones together and to other lists.
inline constexpr std::uint16_t kKeyRangeGenerator = 43;
inline constexpr std::uint16_t kVelocityRangeGenerator = 44;
inline constexpr std::uint16_t kInstrumentGenerator = 41;
inline constexpr std::uint16_t kSampleIdGenerator = 53;
// The generator's name, "generator 99" for one the format does not define.
std::string GeneratorName(std::uint16_t op);
// Whether the generator only means something in an instrument's zone:
// sample offsets, modes and root key.
bool IsSampleGenerator(std::uint16_t op);
// Whether the number names no generator: the unused and reserved ones, and
// those past the last the format defines.
bool IsUnusedGenerator(std::uint16_t op);
// A preset's MIDI numbers: programs 0 to 127 in banks 0 to 127, and 128
// for percussion.
inline constexpr std::uint16_t kMostPreset = 127;
inline constexpr std::uint16_t kMostBank = 128;
inline constexpr std::size_t kPresetNumberAt = 20;

// ifil and iver: a major and a minor version, from exactly 4 bytes.
struct TSoundFontVersion {
  std::uint16_t Major = 0;
  std::uint16_t Minor = 0;
  // "2.01".
  std::string Text() const;
  // Minor versions count in hundredths: 2.4 is 2.04.
  bool Before(std::uint16_t major, std::uint16_t minor) const {
    return Major < major || (Major == major && Minor < minor);
  }
};
std::optional<TSoundFontVersion> ParseSoundFontVersion(std::span<const unsigned char> bytes, bool msbFirst);

}  // namespace ostrovane
