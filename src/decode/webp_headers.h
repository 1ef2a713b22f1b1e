// The structures of a WebP file, each read once from its bytes: the
// extended header, the animation's parameters, a frame's header, the VP8
// and VP8L bitstreams' own headers and the alpha chunk's header. The
// decoders, their summaries and the checks of one chunk against another all
// take their values from here. The container's numbers are in the file's
// byte order; the bitstreams' are little-endian whatever it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ostrovane {

inline constexpr std::uint8_t kWebpAnimationFlag = 0x02;
inline constexpr std::uint8_t kWebpXmpFlag = 0x04;
inline constexpr std::uint8_t kWebpExifFlag = 0x08;
inline constexpr std::uint8_t kWebpAlphaFlag = 0x10;
inline constexpr std::uint8_t kWebpIccFlag = 0x20;
// The flag byte's two top bits and its lowest one are reserved.
inline constexpr std::uint8_t kWebpReservedFlags = 0xC1;

inline constexpr std::size_t kWebpExtendedBytes = 10;
inline constexpr std::size_t kWebpAnimationBytes = 6;
inline constexpr std::size_t kWebpFrameHeaderBytes = 16;
inline constexpr std::size_t kVp8HeaderBytes = 10;
inline constexpr std::size_t kVp8LosslessHeaderBytes = 5;

struct TWebpExtended {
  std::uint8_t Flags = 0;
  std::uint32_t Reserved = 0;  // the three bytes after the flags
  std::uint32_t CanvasWidth = 0;
  std::uint32_t CanvasHeight = 0;

  bool Has(std::uint8_t flag) const { return (Flags & flag) != 0; }
};

struct TWebpAnimation {
  std::uint8_t Blue = 0, Green = 0, Red = 0, Alpha = 0;  // the background colour
  std::uint16_t Loops = 0;                               // 0 for endless
};

struct TWebpFrameHeader {
  std::uint32_t X = 0;  // in pixels: the file stores half of it
  std::uint32_t Y = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t Duration = 0;  // milliseconds
  std::uint8_t Flags = 0;

  bool DisposeToBackground() const { return Flags & 1; }
  bool NoBlending() const { return Flags & 2; }
  std::uint8_t Reserved() const { return Flags & 0xFC; }
};

// A VP8 frame's tag, and for a key frame its start code and size.
struct TVp8Header {
  bool KeyFrame = false;
  std::uint8_t Version = 0;
  bool Shown = false;
  std::uint32_t FirstPartitionSize = 0;
  // Only a key frame has these; HasKeyFrameHeader says whether its bytes are there.
  bool HasKeyFrameHeader = false;
  bool StartCodeFound = false;  // 9D 01 2A
  std::uint16_t Width = 0;
  std::uint8_t HorizontalScale = 0;
  std::uint16_t Height = 0;
  std::uint8_t VerticalScale = 0;

  // The picture's size, for a key frame whose header is whole and sound.
  bool SizeKnown() const { return KeyFrame && HasKeyFrameHeader && StartCodeFound; }
};

inline constexpr std::uint8_t kVp8LosslessSignature = 0x2F;

struct TVp8LosslessHeader {
  std::uint8_t Signature = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  bool AlphaUsed = false;
  std::uint8_t Version = 0;

  bool SizeKnown() const { return Signature == kVp8LosslessSignature; }
};

struct TWebpAlphaHeader {
  std::uint8_t Reserved = 0;       // the top two bits
  std::uint8_t Preprocessing = 0;  // 0 none, 1 level reduction
  std::uint8_t Filtering = 0;      // 0 none, 1 horizontal, 2 vertical, 3 gradient
  std::uint8_t Compression = 0;    // 0 none, 1 lossless
};

// Each is nothing when its bytes are not all there.
std::optional<TWebpExtended> ParseWebpExtended(std::span<const unsigned char> bytes, bool msbFirst);
std::optional<TWebpAnimation> ParseWebpAnimation(std::span<const unsigned char> bytes, bool msbFirst);
std::optional<TWebpFrameHeader> ParseWebpFrameHeader(std::span<const unsigned char> bytes, bool msbFirst);
// The frame tag's 3 bytes must be there; the key frame's 7 more may not be.
std::optional<TVp8Header> ParseVp8Header(std::span<const unsigned char> bytes);
std::optional<TVp8LosslessHeader> ParseVp8LosslessHeader(std::span<const unsigned char> bytes);
std::optional<TWebpAlphaHeader> ParseWebpAlphaHeader(std::span<const unsigned char> bytes);

}  // namespace ostrovane
