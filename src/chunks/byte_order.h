// Sizes are stored little-endian in RIFF files and big-endian in RIFX files.
#pragma once

#include <cstdint>

namespace ostrovane {

// Reverses the four bytes of a size read little-endian when the open file is RIFX.
void FixByteOrder(std::int32_t& value, bool msbFirst);

// The four bytes as a little-endian signed number, then corrected.
std::int32_t SizeFromBytes(const unsigned char bytes[4], bool msbFirst);

}  // namespace ostrovane
