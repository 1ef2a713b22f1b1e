/*
 * Turns the four stored bytes of a size into a signed number, read as little-endian and reversed
 * for msbFirst: 00 00 01 00 gives 65536, or 256 when reversed.
 */
#include "chunks/byte_order.h"

namespace ostrovane {

void FixByteOrder(std::int32_t& value, bool msbFirst) {
  if (!msbFirst) return;
  auto bits = static_cast<std::uint32_t>(value);
  bits = (bits >> 24) | ((bits >> 8) & 0xFF00u) | ((bits << 8) & 0xFF0000u) | (bits << 24);
  value = static_cast<std::int32_t>(bits);
}

std::int32_t SizeFromBytes(const unsigned char bytes[4], bool msbFirst) {
  std::uint32_t bits = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
  auto value = static_cast<std::int32_t>(bits);
  FixByteOrder(value, msbFirst);
  return value;
}

}  // namespace ostrovane
