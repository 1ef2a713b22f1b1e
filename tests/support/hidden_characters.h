// The characters that draw nothing yet reorder or hide the text around
// them, as a file can hold them: each output must show them as escapes.
#pragma once

#include <cstdio>
#include <string>

namespace ostrovane::testing {

// (The line and paragraph separators are escaped too, but a text decoded
// from a chunk shows them as spaces already: names are where they stay.)
inline constexpr char32_t kBidiAndZeroWidth[] = {
    0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E, 0x200F, 0x061C,  // bidirectional
    0x200B, 0x200C, 0x200D, 0x2060, 0x2061, 0x2064, 0x206A, 0x206F, 0x180E, 0x034F, 0xFFF9, 0xFFFB,  // invisible
    0xFEFF};

// The UTF-8 of a character of the Basic Multilingual Plane.
inline std::string Utf8(char32_t codePoint) {
  if (codePoint < 0x800)
    return {static_cast<char>(0xC0 | codePoint >> 6), static_cast<char>(0x80 | (codePoint & 0x3F))};
  return {static_cast<char>(0xE0 | codePoint >> 12), static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)),
          static_cast<char>(0x80 | (codePoint & 0x3F))};
}

// "\u202E": how the text outputs show it.
inline std::string Escaped(char32_t codePoint) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(codePoint));
  return text;
}

}  // namespace ostrovane::testing
