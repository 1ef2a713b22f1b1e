// Sizes are stored little-endian in RIFF files and big-endian in RIFX files.
#pragma once

#include <cstdint>

namespace ostrovane {

// Reverses the four bytes of a size read little-endian when the open file is RIFX.
inline void FixByteOrder(std::int32_t& value, bool msbFirst) {
  if (!msbFirst) return;
  auto bits = static_cast<std::uint32_t>(value);
  bits = (bits >> 24) | ((bits >> 8) & 0xFF00u) | ((bits << 8) & 0xFF0000u) | (bits << 24);
  value = static_cast<std::int32_t>(bits);
}

// The four bytes as a little-endian signed number, then corrected. Inline:
// the walk asks it of every chunk.
inline std::int32_t SizeFromBytes(const unsigned char bytes[4], bool msbFirst) {
  const std::uint32_t bits = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
  auto value = static_cast<std::int32_t>(bits);
  FixByteOrder(value, msbFirst);
  return value;
}

}  // namespace ostrovane
