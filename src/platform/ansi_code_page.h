// The system's single-byte code page, Windows-1252, shown as UTF-8 text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ostrovane {

// Shown for bytes that have no printable character: controls, 0x7F, the
// five bytes that Windows-1252 leaves undefined, and the soft hyphen 0xAD,
// which text layout draws with no width at all. One visible character
// keeps labels readable and the dump's columns aligned.
inline constexpr std::string_view kPlaceholder = "\xEF\xBF\xBD";  // U+FFFD

// Every byte's character or the placeholder, by byte value.
extern const std::array<std::string_view, 256> kAnsiCharacters;

// One byte as its character, or the placeholder. Inline: labels and dumps
// ask for a character per byte, millions of times in a listing.
inline std::string_view AnsiChar(unsigned char byte) { return kAnsiCharacters[byte]; }

// Every byte of the text as its character, or the placeholder.
std::string AnsiToUtf8(std::string_view bytes);

}  // namespace ostrovane
