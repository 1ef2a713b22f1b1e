// UTF-8 as the program checks it: one decoder for what is written to a
// terminal and for every check that text is safe to show.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ostrovane {

// Length of the valid UTF-8 sequence at the start of text, 0 if there is none,
// with its code point. Overlong forms, surrogates, stray continuation bytes
// and values past U+10FFFF are not valid: a terminal could still take them
// for control characters.
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint);

// C0, DEL and C1.
constexpr bool IsControl(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

// The characters that draw nothing yet change what is drawn around them:
// the bidirectional embeddings, overrides, isolates and marks, which can
// reverse the words that follow; the line and paragraph separators, which
// a text view breaks at, so that a text could pass for a line of our own;
// and the zero-width spaces, joiners and other invisible format controls
// (the invisible operators, the deprecated shaping controls, the
// interlinear annotation marks), which hide a difference between two texts
// that look the same.
constexpr bool IsBidiOrZeroWidth(char32_t codePoint) {
  return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069) ||
         (codePoint >= 0x200B && codePoint <= 0x200F) || codePoint == 0x061C || codePoint == 0x2028 ||
         codePoint == 0x2029 || (codePoint >= 0x2060 && codePoint <= 0x2064) ||
         (codePoint >= 0x206A && codePoint <= 0x206F) || codePoint == 0x180E || codePoint == 0x034F ||
         (codePoint >= 0xFFF9 && codePoint <= 0xFFFB) || codePoint == 0xFEFF;
}

// Characters in valid UTF-8 text; nothing when it is not valid.
std::optional<std::size_t> CodePointCount(std::string_view text);

// Valid UTF-8 without control characters (line breaks allowed when asked).
bool IsDisplaySafe(std::string_view text, bool allowLineBreaks = false);

}  // namespace ostrovane
