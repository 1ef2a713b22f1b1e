#include "decode/webp_headers.h"

namespace ostrovane {

namespace {

std::uint32_t Number(std::span<const unsigned char> bytes, std::size_t at, std::size_t length, bool msbFirst) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value = msbFirst ? value << 8 | bytes[at + i] : value | std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

std::uint32_t Little(std::span<const unsigned char> bytes, std::size_t at, std::size_t length) {
  return Number(bytes, at, length, false);
}

}  // namespace

std::optional<TWebpExtended> ParseWebpExtended(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kWebpExtendedBytes) return std::nullopt;
  TWebpExtended header;
  header.Flags = bytes[0];
  header.Reserved = Number(bytes, 1, 3, msbFirst);
  // Both sizes are stored less one.
  header.CanvasWidth = Number(bytes, 4, 3, msbFirst) + 1;
  header.CanvasHeight = Number(bytes, 7, 3, msbFirst) + 1;
  return header;
}

std::optional<TWebpAnimation> ParseWebpAnimation(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kWebpAnimationBytes) return std::nullopt;
  TWebpAnimation animation{bytes[0], bytes[1], bytes[2], bytes[3], 0};
  animation.Loops = static_cast<std::uint16_t>(Number(bytes, 4, 2, msbFirst));
  return animation;
}

std::optional<TWebpFrameHeader> ParseWebpFrameHeader(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kWebpFrameHeaderBytes) return std::nullopt;
  TWebpFrameHeader frame;
  frame.X = Number(bytes, 0, 3, msbFirst) * 2;
  frame.Y = Number(bytes, 3, 3, msbFirst) * 2;
  frame.Width = Number(bytes, 6, 3, msbFirst) + 1;
  frame.Height = Number(bytes, 9, 3, msbFirst) + 1;
  frame.Duration = Number(bytes, 12, 3, msbFirst);
  frame.Flags = bytes[15];
  return frame;
}

std::optional<TVp8Header> ParseVp8Header(std::span<const unsigned char> bytes) {
  if (bytes.size() < 3) return std::nullopt;
  const std::uint32_t tag = Little(bytes, 0, 3);
  TVp8Header header;
  header.KeyFrame = !(tag & 1);
  header.Version = static_cast<std::uint8_t>(tag >> 1 & 7);
  header.Shown = (tag >> 4 & 1) != 0;
  header.FirstPartitionSize = tag >> 5;
  if (!header.KeyFrame || bytes.size() < kVp8HeaderBytes) return header;
  header.HasKeyFrameHeader = true;
  header.StartCodeFound = bytes[3] == 0x9D && bytes[4] == 0x01 && bytes[5] == 0x2A;
  const std::uint32_t width = Little(bytes, 6, 2);
  const std::uint32_t height = Little(bytes, 8, 2);
  header.Width = static_cast<std::uint16_t>(width & 0x3FFF);
  header.HorizontalScale = static_cast<std::uint8_t>(width >> 14);
  header.Height = static_cast<std::uint16_t>(height & 0x3FFF);
  header.VerticalScale = static_cast<std::uint8_t>(height >> 14);
  return header;
}

std::optional<TVp8LosslessHeader> ParseVp8LosslessHeader(std::span<const unsigned char> bytes) {
  if (bytes.size() < kVp8LosslessHeaderBytes) return std::nullopt;
  const std::uint32_t bits = Little(bytes, 1, 4);
  TVp8LosslessHeader header;
  header.Signature = bytes[0];
  // 14 bits each, stored less one.
  header.Width = (bits & 0x3FFF) + 1;
  header.Height = (bits >> 14 & 0x3FFF) + 1;
  header.AlphaUsed = (bits >> 28 & 1) != 0;
  header.Version = static_cast<std::uint8_t>(bits >> 29);
  return header;
}

std::optional<TWebpAlphaHeader> ParseWebpAlphaHeader(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return std::nullopt;
  const unsigned char bits = bytes[0];
  return TWebpAlphaHeader{static_cast<std::uint8_t>(bits >> 6), static_cast<std::uint8_t>(bits >> 4 & 3),
                          static_cast<std::uint8_t>(bits >> 2 & 3), static_cast<std::uint8_t>(bits & 3)};
}

}  // namespace ostrovane
