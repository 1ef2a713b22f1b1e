// The chunk record that every node of the chunk tree carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ostrovane {

struct TInfo {
  // The size field after byte-order correction, unpadded; a list's counts its type.
  std::int32_t ChunkSize = 0;
  // File offset of the chunk's data, right after its 8-byte header. Wider
  // than the size field: a walk can reach past 2 GiB and must not wrap.
  std::int64_t ChunkPos = 0;
  // The identifier's bytes up to the first NUL, untranslated: 0 to 4 bytes.
  std::string ChunkID;
  // In a 64-bit form (RF64, BW64), the size in full that ds64 gives where
  // the size field reads 0xFFFFFFFF; in the same sense as ChunkSize.
  std::optional<std::int64_t> ResolvedSize = std::nullopt;

  // The size the chunk's data take: ds64's where it gives one, else the field.
  std::int64_t FullSize() const { return ResolvedSize.value_or(ChunkSize); }
};

}  // namespace ostrovane
