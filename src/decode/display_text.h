// Text from chunk bytes, made safe to show on one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrovane {

// Longer texts are cut and end in an ellipsis: a field is one line.
inline constexpr std::size_t kValueCharacters = 400;

enum class TCharset {
  Ansi,        // Windows-1252, as the old text chunks are written
  Utf8OrAnsi,  // UTF-8 where the bytes are valid UTF-8, else Windows-1252
};

// The bytes up to the first NUL as one line: tabs and line breaks become
// single spaces, other controls the placeholder, surrounding spaces go.
std::string ShownText(std::string_view bytes, TCharset charset, std::size_t maxCharacters = kValueCharacters);

// A four-character code: its characters when all are printable ASCII, else
// its number in hexadecimal.
std::string FourCCText(std::string_view bytes);
bool IsPrintableFourCC(std::string_view bytes);

std::string Hex(std::uint64_t value, int digits);
// Up to six significant digits, without trailing zeros.
std::string Real(double value);
// A length of time: seconds with three decimals, or milliseconds or
// microseconds below a millisecond, so that a short one is not "0.000 s".
std::string Seconds(double seconds);
// The length of frames at rate per second (Seconds), or "" when the rate is 0.
std::string Duration(std::uint64_t frames, std::uint32_t rate);
// A bit rate from bytes per second: "1411.2 kb/s".
std::string KilobitsPerSecond(double bytesPerSecond);

}  // namespace ostrovane
