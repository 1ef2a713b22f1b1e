// The chunk record that every node of the chunk tree carries.
#pragma once

#include <cstdint>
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
};

}  // namespace ostrovane
