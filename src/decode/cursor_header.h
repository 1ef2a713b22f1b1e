// The structures of an animated cursor, each read once from its bytes: the
// header (anih), the steps' rates and sequence, and the icon header each
// frame of the frame list starts with. The decoders, their summaries and the
// checks all take their values from here. An icon's own header is
// little-endian whatever the file's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ostrovane {

inline constexpr std::size_t kAniHeaderBytes = 36;
// The frames are icons (or cursors) with their own header, not raw pictures.
inline constexpr std::uint32_t kAniIconFlag = 0x01;
// A seq chunk gives the order of the frames.
inline constexpr std::uint32_t kAniSequenceFlag = 0x02;
inline constexpr std::size_t kAniEntryBytes = 4;

struct TAniHeader {
  std::uint32_t HeaderSize = 0;
  std::uint32_t Frames = 0;
  std::uint32_t Steps = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t BitsPerPixel = 0;
  std::uint32_t Planes = 0;
  std::uint32_t DisplayRate = 0;  // sixtieths of a second, for steps without a rate of their own
  std::uint32_t Flags = 0;

  bool IconFrames() const { return Flags & kAniIconFlag; }
  bool Sequenced() const { return Flags & kAniSequenceFlag; }
};

// Nothing when the 36 bytes are not all there.
std::optional<TAniHeader> ParseAniHeader(std::span<const unsigned char> bytes, bool msbFirst);

// The entries of a seq or rate chunk: one number per step.
inline std::size_t AniEntries(std::size_t bytes) { return bytes / kAniEntryBytes; }
std::uint32_t AniEntry(std::span<const unsigned char> bytes, std::size_t entry, bool msbFirst);

inline constexpr std::size_t kIconDirectoryBytes = 6;
inline constexpr std::size_t kIconHeaderBytes = 22;  // the directory's 6 and its first entry's 16
inline constexpr std::uint16_t kIconType = 1;
inline constexpr std::uint16_t kCursorType = 2;

// What an icon or cursor file starts with: its kind and how many images it holds.
struct TIconDirectory {
  std::uint16_t Reserved = 0;
  std::uint16_t Type = 0;  // 1 icon, 2 cursor
  std::uint16_t Images = 0;

  bool IsCursor() const { return Type == kCursorType; }
  bool IsIconOrCursor() const { return Reserved == 0 && (Type == kIconType || Type == kCursorType); }
};

// Nothing when the 6 bytes are not all there.
std::optional<TIconDirectory> ParseIconDirectory(std::span<const unsigned char> bytes);

inline constexpr std::size_t kIconEntryBytes = 16;

// One image's entry of the directory: a width or height of 0 stands for 256.
struct TIconEntry {
  unsigned Width = 0;
  unsigned Height = 0;
  // An icon's planes and bits per pixel, a cursor's hot spot.
  std::uint16_t First = 0;
  std::uint16_t Second = 0;
  std::uint32_t ImageSize = 0;
  std::uint32_t ImageOffset = 0;  // from the start of the icon file
};

// The image entry of that number, from 0; nothing when its 16 bytes are not all there.
std::optional<TIconEntry> ParseIconEntry(std::span<const unsigned char> bytes, std::size_t image);

// The directory and its first image's entry.
struct TIconHeader : TIconDirectory, TIconEntry {};

// Nothing when the 22 bytes are not all there.
std::optional<TIconHeader> ParseIconHeader(std::span<const unsigned char> bytes);

}  // namespace ostrovane
