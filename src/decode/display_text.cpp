#include "decode/display_text.h"

#include <cmath>
#include <cstdio>

#include "platform/ansi_code_page.h"
#include "platform/utf8.h"

namespace ostrovane {

namespace {

bool IsLineBreakOrTab(char32_t codePoint) {
  return codePoint == '\t' || codePoint == '\n' || codePoint == '\r' || codePoint == 0x2028 || codePoint == 0x2029;
}

// Appends one code point of valid UTF-8 text as it is shown.
void AppendShown(std::string& out, std::string_view sequence, char32_t codePoint) {
  if (IsLineBreakOrTab(codePoint)) {
    if (!out.empty() && out.back() != ' ') out += ' ';
    return;
  }
  if (IsControl(codePoint)) {
    out += kPlaceholder;
    return;
  }
  out += sequence;
}

std::string FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text, codePoint);
    AppendShown(out, text.substr(0, length), codePoint);
    text.remove_prefix(length);
  }
  return out;
}

std::string FromAnsi(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    if (IsLineBreakOrTab(static_cast<unsigned char>(byte)))
      AppendShown(out, {}, static_cast<unsigned char>(byte));
    else
      out += AnsiChar(static_cast<unsigned char>(byte));
  }
  return out;
}

// At most maxCharacters code points of valid UTF-8, an ellipsis for the rest.
std::string Shortened(std::string text, std::size_t maxCharacters) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == maxCharacters) {
      text.resize(i);
      return text + "\xE2\x80\xA6";
    }
  }
  return text;
}

std::string Trimmed(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string ShownText(std::string_view bytes, TCharset charset, std::size_t maxCharacters) {
  bytes = bytes.substr(0, bytes.find('\0'));
  const bool utf8 = charset == TCharset::Utf8OrAnsi && CodePointCount(bytes).has_value();
  return Shortened(Trimmed(utf8 ? FromUtf8(bytes) : FromAnsi(bytes)), maxCharacters);
}

bool IsPrintableFourCC(std::string_view bytes) {
  if (bytes.size() != 4) return false;
  for (char byte : bytes)
    if (byte < 0x20 || byte > 0x7E) return false;
  return true;
}

std::string FourCCText(std::string_view bytes) {
  if (IsPrintableFourCC(bytes)) return "\"" + std::string(bytes) + "\"";
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return Hex(value, 8);
}

std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Real(double value) {
  if (std::isnan(value)) return "not a number";
  if (std::isinf(value)) return value > 0 ? "infinity" : "-infinity";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Seconds(double seconds) {
  char text[48];
  if (seconds == 0 || seconds >= 0.001)
    std::snprintf(text, sizeof text, "%.3f s", seconds);
  else
    std::snprintf(text, sizeof text, "%.4g \xC2\xB5s", seconds * 1e6);  // U+00B5 MICRO SIGN
  return text;
}

std::string Duration(std::uint64_t frames, std::uint32_t rate) {
  if (rate == 0) return {};
  return Seconds(static_cast<double>(frames) / rate);
}

std::string KilobitsPerSecond(double bytesPerSecond) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", bytesPerSecond * 8 / 1000);
  std::string number = text;
  if (number.ends_with(".0")) number.resize(number.size() - 2);
  return number + " kb/s";
}

}  // namespace ostrovane
