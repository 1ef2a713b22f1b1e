#include "terminal_text.h"

#include <cstdio>

namespace ostrovane {

namespace {

std::string HexEscape(const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  return escaped;
}

// Bytes in the UTF-8 sequence that this lead byte starts; 0 for a byte that
// starts none (a continuation byte, or a lead of an overlong or too large form).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// Length of the valid UTF-8 sequence at the start of text, 0 if there is none,
// with its code point. Overlong forms, surrogates and values past U+10FFFF
// are not valid: a terminal could still take them for control characters.
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = SequenceLength(lead);
  if (length == 0 || text.size() < length) return 0;
  codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

bool IsControl(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F); }

}  // namespace

std::string EscapeForTerminal(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(utf8, codePoint);
    if (length == 0) {
      text += HexEscape("\\x%02X", static_cast<unsigned char>(utf8[0]));
      utf8.remove_prefix(1);
      continue;
    }
    if (!IsControl(codePoint))
      text += utf8.substr(0, length);
    else if (codePoint < 0x80)
      text += HexEscape("\\x%02X", static_cast<unsigned>(codePoint));
    else
      text += HexEscape("\\u%04X", static_cast<unsigned>(codePoint));
    utf8.remove_prefix(length);
  }
  return text;
}

}  // namespace ostrovane
