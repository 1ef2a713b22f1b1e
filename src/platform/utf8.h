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

// Characters in valid UTF-8 text; nothing when it is not valid.
std::optional<std::size_t> CodePointCount(std::string_view text);

// Valid UTF-8 without control characters (line breaks allowed when asked).
bool IsDisplaySafe(std::string_view text, bool allowLineBreaks = false);

}  // namespace ostrovane
