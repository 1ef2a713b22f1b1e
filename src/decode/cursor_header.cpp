/*
 * Reads animated cursor headers and entries in the caller's byte order, and icon directories and
 * entries least significant byte first. The parsers that return an optional give nothing when the
 * bytes are too short, while the plain number readers beneath them check nothing. The icon header
 * is put together from the directory and its first entry.
 */
#include "decode/cursor_header.h"

namespace ostrovane {

namespace {

std::uint32_t Number(std::span<const unsigned char> bytes, std::size_t at, std::size_t length, bool msbFirst) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value = msbFirst ? value << 8 | bytes[at + i] : value | std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

std::uint16_t Little16(std::span<const unsigned char> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(Number(bytes, at, 2, false));
}

}  // namespace

std::optional<TAniHeader> ParseAniHeader(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kAniHeaderBytes) return std::nullopt;
  const auto field = [&](std::size_t index) { return Number(bytes, 4 * index, 4, msbFirst); };
  return TAniHeader{field(0), field(1), field(2), field(3), field(4), field(5), field(6), field(7), field(8)};
}

// Unchecked: the caller makes sure that bytes reach the end of this entry.
std::uint32_t AniEntry(std::span<const unsigned char> bytes, std::size_t entry, bool msbFirst) {
  return Number(bytes, entry * kAniEntryBytes, kAniEntryBytes, msbFirst);
}

std::optional<TIconDirectory> ParseIconDirectory(std::span<const unsigned char> bytes) {
  if (bytes.size() < kIconDirectoryBytes) return std::nullopt;
  return TIconDirectory{Little16(bytes, 0), Little16(bytes, 2), Little16(bytes, 4)};
}

std::optional<TIconEntry> ParseIconEntry(std::span<const unsigned char> bytes, std::size_t image) {
  const std::size_t at = kIconDirectoryBytes + image * kIconEntryBytes;
  // The first test bounds image, because a huge one could wrap at round to a small offset that the
  // second test would accept.
  if (image > bytes.size() / kIconEntryBytes || bytes.size() < at + kIconEntryBytes) return std::nullopt;
  TIconEntry entry;
  // One byte cannot hold 256, so a stored 0 stands for it; 32 stays 32.
  entry.Width = bytes[at] ? bytes[at] : 256;
  entry.Height = bytes[at + 1] ? bytes[at + 1] : 256;
  // The two bytes at offsets 2 and 3 of the entry are passed over.
  entry.First = Little16(bytes, at + 4);
  entry.Second = Little16(bytes, at + 6);
  entry.ImageSize = Number(bytes, at + 8, 4, false);
  entry.ImageOffset = Number(bytes, at + 12, 4, false);
  return entry;
}

std::optional<TIconHeader> ParseIconHeader(std::span<const unsigned char> bytes) {
  if (bytes.size() < kIconHeaderBytes) return std::nullopt;
  TIconHeader header;
  // Each assignment fills one base part of the header. Both results are dereferenced untested,
  // which relies on kIconHeaderBytes covering the directory and one entry.
  static_cast<TIconDirectory&>(header) = *ParseIconDirectory(bytes);
  static_cast<TIconEntry&>(header) = *ParseIconEntry(bytes, 0);
  return header;
}

}  // namespace ostrovane
