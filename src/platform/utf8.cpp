#include "platform/utf8.h"

#include <algorithm>

namespace ostrovane {

namespace {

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

// Visits each code point; false as soon as the text is not valid UTF-8.
template <class Visit>
bool ForEachCodePoint(std::string_view text, Visit visit) {
  while (!text.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text, codePoint);
    if (length == 0 || !visit(codePoint)) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = SequenceLength(lead);
  if (length == 0 || text.size() < length) return 0;
  char32_t decoded = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    decoded = decoded << 6 | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (decoded < kSmallest[length] || decoded > 0x10FFFF) return 0;
  if (decoded >= 0xD800 && decoded <= 0xDFFF) return 0;
  codePoint = decoded;
  return length;
}

std::optional<std::size_t> CodePointCount(std::string_view text) {
  std::size_t count = 0;
  if (!ForEachCodePoint(text, [&](char32_t) { return ++count, true; })) return std::nullopt;
  return count;
}

bool IsDisplaySafe(std::string_view text, bool allowLineBreaks) {
  // Printable ASCII, most of any text a check is asked of (the fuzzers ask
  // it of whole dumps), is passed over without being decoded.
  const auto printable = [](char byte) { return byte >= 0x20 && byte < 0x7F; };
  while (!text.empty()) {
    text.remove_prefix(static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), printable) - text.begin()));
    if (text.empty()) break;
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text, codePoint);
    if (length == 0 || (IsControl(codePoint) && !(allowLineBreaks && codePoint == '\n'))) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace ostrovane
