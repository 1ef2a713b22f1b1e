#include "decode/wave_records.h"

#include <algorithm>

namespace ostrovane {

namespace {

class TRecordBytes {
 public:
  TRecordBytes(std::span<const unsigned char> bytes, bool msbFirst) : Bytes(bytes), MSBFirst(msbFirst) {}

  bool Has(std::size_t at, std::size_t length) const { return at <= Bytes.size() && Bytes.size() - at >= length; }
  std::uint32_t U32(std::size_t at) const { return Number(at, 4); }
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(Number(at, 2)); }
  // The records of recordSize bytes from at that are all there, up to count.
  std::size_t Whole(std::size_t at, std::uint64_t count, std::size_t recordSize) const {
    if (!Has(at, 0)) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, (Bytes.size() - at) / recordSize));
  }

 private:
  std::uint32_t Number(std::size_t at, std::size_t length) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i)
      value = MSBFirst ? value << 8 | Bytes[at + i] : value | std::uint32_t{Bytes[at + i]} << (8 * i);
    return value;
  }

  std::span<const unsigned char> Bytes;
  bool MSBFirst;
};

// The reserved bytes of each version: version 0 keeps the UMID and the
// loudness fields reserved too, version 1 the loudness fields.
std::size_t ReservedStart(std::uint16_t version) {
  if (version == 0) return kBroadcastVersionField + 2;
  if (version == 1) return kBroadcastVersionField + 2 + 64;
  return kBroadcastVersionField + 2 + 64 + 10;
}

}  // namespace

std::optional<TCueList> ParseCues(std::span<const unsigned char> bytes, bool msbFirst) {
  const TRecordBytes in(bytes, msbFirst);
  if (!in.Has(0, 4)) return std::nullopt;
  TCueList cues;
  cues.Count = in.U32(0);
  const std::size_t whole = in.Whole(4, cues.Count, kCuePointBytes);
  cues.Points.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    const std::size_t at = 4 + i * kCuePointBytes;
    cues.Points.push_back({at, in.U32(at), in.U32(at + 4), in.U32(at + 8), in.U32(at + 12), in.U32(at + 16),
                           in.U32(at + kCueOffsetField)});
  }
  return cues;
}

std::optional<TPlaylist> ParsePlaylist(std::span<const unsigned char> bytes, bool msbFirst) {
  const TRecordBytes in(bytes, msbFirst);
  if (!in.Has(0, 4)) return std::nullopt;
  TPlaylist playlist;
  playlist.Count = in.U32(0);
  const std::size_t whole = in.Whole(4, playlist.Count, kPlaySegmentBytes);
  playlist.Segments.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    const std::size_t at = 4 + i * kPlaySegmentBytes;
    playlist.Segments.push_back({at, in.U32(at), in.U32(at + 4), in.U32(at + 8)});
  }
  return playlist;
}

std::optional<TCueLabel> ParseCueLabel(std::span<const unsigned char> bytes, bool msbFirst, bool region) {
  const TRecordBytes in(bytes, msbFirst);
  if (!in.Has(0, 4)) return std::nullopt;
  TCueLabel label{in.U32(0), std::nullopt};
  if (region && in.Has(4, 4)) label.Length = in.U32(4);
  return label;
}

std::optional<TSampler> ParseSampler(std::span<const unsigned char> bytes, bool msbFirst) {
  const TRecordBytes in(bytes, msbFirst);
  if (!in.Has(0, kSamplerHeaderBytes)) return std::nullopt;
  TSampler sampler{in.U32(0),  in.U32(4),  in.U32(8),  in.U32(12), in.U32(16),
                   in.U32(20), in.U32(24), in.U32(28), in.U32(32), {}};
  const std::size_t whole = in.Whole(kSamplerHeaderBytes, sampler.LoopCount, kSamplerLoopBytes);
  sampler.Loops.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    const std::size_t at = kSamplerHeaderBytes + i * kSamplerLoopBytes;
    sampler.Loops.push_back(
        {at, in.U32(at), in.U32(at + 4), in.U32(at + 8), in.U32(at + 12), in.U32(at + 16), in.U32(at + 20)});
  }
  return sampler;
}

std::optional<TInstrument> ParseInstrument(std::span<const unsigned char> bytes) {
  if (bytes.size() < 7) return std::nullopt;
  return TInstrument{
      bytes[0], static_cast<std::int8_t>(bytes[1]), static_cast<std::int8_t>(bytes[2]), bytes[3], bytes[4], bytes[5],
      bytes[6]};
}

std::optional<TBroadcast> ParseBroadcast(std::span<const unsigned char> bytes, bool msbFirst) {
  const TRecordBytes in(bytes, msbFirst);
  if (!in.Has(kBroadcastVersionField, 2)) return std::nullopt;
  TBroadcast broadcast;
  broadcast.Version = in.U16(kBroadcastVersionField);
  broadcast.ReservedFrom = ReservedStart(broadcast.Version);
  // A later version may give the reserved bytes a use.
  if (broadcast.Version > 2) return broadcast;
  const std::size_t end = std::min(bytes.size(), kBroadcastFixedBytes);
  for (std::size_t at = broadcast.ReservedFrom; at < end; ++at)
    if (bytes[at] != 0) {
      broadcast.ReservedSet = at;
      break;
    }
  return broadcast;
}

}  // namespace ostrovane
