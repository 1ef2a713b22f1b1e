#include "platform/visible_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/utf8.h"

namespace ostrovane {

namespace {

std::string HexEscape(const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  return escaped;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Whether any byte of the word is below 0x20 or above 0x7E. The first term
// borrows into a byte's high bit where the byte is below 0x20; the second
// carries into it where the byte is 0x7F, and a byte from 0x80 has it set.
bool HasUnprintable(std::uint64_t word) {
  const std::uint64_t below = (word - 0x20 * kEveryByte) & ~word;
  const std::uint64_t above = (word + kEveryByte) | word;
  return ((below | above) & kHighBits) != 0;
}

}  // namespace

bool IsPrintableAscii(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (HasUnprintable(word)) return false;
  }
  for (; at < text.size(); ++at)
    if (text[at] < 0x20 || text[at] > 0x7E) return false;
  return true;
}

std::string VisibleText(std::string_view utf8) {
  if (IsPrintableAscii(utf8)) return std::string(utf8);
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
    if (!IsControl(codePoint) && !IsBidiOrZeroWidth(codePoint))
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
