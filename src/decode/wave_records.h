// The records of a WAVE file's chunks besides the format: cue points, the
// playlist, the labels of the associated data list, the sampler and
// instrument chunks and the broadcast extension, each read once from its
// bytes into a value that the decoders and the checks both take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrovane {

// Each list below holds the records whose bytes are all there, never more
// than the bytes can hold whatever count the chunk states.

struct TCuePoint {
  std::size_t At = 0;  // in the chunk's data
  std::uint32_t Id = 0;
  std::uint32_t Position = 0;
  std::uint32_t Chunk = 0;  // the identifier's four bytes as a number in file order
  std::uint32_t ChunkStart = 0;
  std::uint32_t BlockStart = 0;
  std::uint32_t SampleOffset = 0;
};
inline constexpr std::size_t kCuePointBytes = 24;
inline constexpr std::size_t kCueOffsetField = 20;

struct TCueList {
  std::uint32_t Count = 0;  // as stated
  std::vector<TCuePoint> Points;
};
std::optional<TCueList> ParseCues(std::span<const unsigned char> bytes, bool msbFirst);

struct TPlaySegment {
  std::size_t At = 0;
  std::uint32_t CueId = 0;
  std::uint32_t Length = 0;  // sample frames
  std::uint32_t Loops = 0;
};
inline constexpr std::size_t kPlaySegmentBytes = 12;

struct TPlaylist {
  std::uint32_t Count = 0;
  std::vector<TPlaySegment> Segments;
};
std::optional<TPlaylist> ParsePlaylist(std::span<const unsigned char> bytes, bool msbFirst);

// A labl, note or ltxt chunk: the cue point it belongs to and, for ltxt,
// the frames of the region it names.
struct TCueLabel {
  std::uint32_t CueId = 0;
  std::optional<std::uint32_t> Length;
};
std::optional<TCueLabel> ParseCueLabel(std::span<const unsigned char> bytes, bool msbFirst, bool region);

struct TSamplerLoop {
  std::size_t At = 0;
  std::uint32_t Id = 0;
  std::uint32_t Type = 0;
  std::uint32_t Start = 0;
  std::uint32_t End = 0;
  std::uint32_t Fraction = 0;
  std::uint32_t PlayCount = 0;
};
inline constexpr std::size_t kSamplerHeaderBytes = 36;
inline constexpr std::size_t kSamplerLoopBytes = 24;

struct TSampler {
  std::uint32_t Manufacturer = 0;
  std::uint32_t Product = 0;
  std::uint32_t SamplePeriod = 0;
  std::uint32_t UnityNote = 0;
  std::uint32_t PitchFraction = 0;
  std::uint32_t SmpteFormat = 0;
  std::uint32_t SmpteOffset = 0;
  std::uint32_t LoopCount = 0;
  std::uint32_t SamplerData = 0;  // bytes after the loops
  std::vector<TSamplerLoop> Loops;
};
std::optional<TSampler> ParseSampler(std::span<const unsigned char> bytes, bool msbFirst);

struct TInstrument {
  std::uint8_t UnshiftedNote = 0;
  std::int8_t FineTune = 0;
  std::int8_t Gain = 0;
  std::uint8_t LowNote = 0;
  std::uint8_t HighNote = 0;
  std::uint8_t LowVelocity = 0;
  std::uint8_t HighVelocity = 0;
};
std::optional<TInstrument> ParseInstrument(std::span<const unsigned char> bytes);

// The broadcast extension's fixed part: its version, and the bytes each
// version keeps reserved, which must be zero.
inline constexpr std::size_t kBroadcastVersionField = 346;
inline constexpr std::size_t kBroadcastFixedBytes = 602;

struct TBroadcast {
  std::uint16_t Version = 0;
  // The first reserved byte that is not zero, in the chunk's data, as far
  // as the bytes go.
  std::optional<std::size_t> ReservedSet;
  std::size_t ReservedFrom = 0;  // where the version's reserved bytes start
};
std::optional<TBroadcast> ParseBroadcast(std::span<const unsigned char> bytes, bool msbFirst);

}  // namespace ostrovane
