#include "cli/terminal_text.h"

#include <cstdio>

#include "platform/utf8.h"

namespace ostrovane {

namespace {

std::string HexEscape(const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  return escaped;
}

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
