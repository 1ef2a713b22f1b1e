#include "decode/wave_format.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

#include "decode/display_text.h"

namespace ostrovane {

namespace {

constexpr std::pair<std::uint16_t, std::string_view> kFormatNames[] = {
    {0x0000, "unknown"},
    {0x0001, "PCM"},
    {0x0002, "Microsoft ADPCM"},
    {0x0003, "IEEE float"},
    {0x0006, "A-law"},
    {0x0007, "mu-law"},
    {0x0011, "IMA ADPCM"},
    {0x0022, "TrueSpeech"},
    {0x0031, "GSM 6.10"},
    {0x0040, "G.721 ADPCM"},
    {0x0050, "MPEG"},
    {0x0055, "MPEG Layer 3"},
    {0x00FF, "AAC"},
    {0x0161, "Windows Media Audio"},
    {0x2000, "AC-3"},
    {0x2001, "DTS"},
    {0xF1AC, "FLAC"},
    {kExtensibleFormat, "extensible"},
};

constexpr std::string_view kSpeakers[] = {"FL", "FR", "FC", "LFE", "BL",  "BR",  "FLC", "FRC", "BC",
                                          "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};

// The standard speaker layouts, each by the mask that names it.
constexpr std::pair<std::uint32_t, std::string_view> kLayouts[] = {
    {0x004, "mono"},        {0x003, "stereo"},      {0x00B, "2.1"},  {0x007, "3.0"},         {0x103, "3.0 (back)"},
    {0x00F, "3.1"},         {0x107, "4.0"},         {0x033, "quad"}, {0x603, "quad (side)"}, {0x10F, "4.1"},
    {0x037, "5.0"},         {0x607, "5.0 (side)"},  {0x03F, "5.1"},  {0x60F, "5.1 (side)"},  {0x707, "6.0"},
    {0x6C3, "6.0 (front)"}, {0x137, "hexagonal"},   {0x13F, "6.1"},  {0x70F, "6.1 (side)"},  {0x6CB, "6.1 (front)"},
    {0x637, "7.0"},         {0x6C7, "7.0 (front)"}, {0x63F, "7.1"},  {0x0FF, "7.1 (wide)"},  {0x6CF, "7.1 (wide side)"},
    {0x737, "octagonal"},
};

// A plain format fixes the order of one or two channels only.
constexpr std::pair<std::uint16_t, std::string_view> kLayoutsByCount[] = {{1, "mono"}, {2, "stereo"}};

// The tail every sub-format GUID made from a format tag shares.
constexpr unsigned char kTagGuidTail[] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint32_t Number(std::span<const unsigned char> bytes, std::size_t at, std::size_t length, bool msbFirst) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value = msbFirst ? value << 8 | bytes[at + i] : value | std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

std::uint16_t Number16(std::span<const unsigned char> bytes, std::size_t at, bool msbFirst) {
  return static_cast<std::uint16_t>(Number(bytes, at, 2, msbFirst));
}

// What follows the extra size, as far as the extra size and the bytes go.
void ParseExtension(std::span<const unsigned char> bytes, bool msbFirst, TWaveFormat& format) {
  const std::size_t extra = std::min<std::size_t>(*format.ExtraSize, bytes.size() - 18);
  const std::span<const unsigned char> tail = bytes.subspan(18, extra);
  switch (format.FormatTag) {
    case kExtensibleFormat:
      // Its fields only where the extra size makes room for all of them.
      if (*format.ExtraSize < 22) return;
      if (tail.size() >= 2) format.ValidBits = Number16(tail, 0, msbFirst);
      if (tail.size() >= 6) format.ChannelMask = Number(tail, 2, 4, msbFirst);
      if (tail.size() < 22) return;
      format.SubFormatTag = GuidFormatTag(tail.subspan(6, 16), msbFirst);
      format.SubFormatSwapped = IsSwappedTagGuid(tail.subspan(6, 16), msbFirst);
      break;
    case 0x0002:
      if (tail.size() >= 2) format.SamplesPerBlock = Number16(tail, 0, msbFirst);
      if (tail.size() >= 4) format.Coefficients = Number16(tail, 2, msbFirst);
      break;
    case 0x0011:
    case 0x0031:
      if (tail.size() >= 2) format.SamplesPerBlock = Number16(tail, 0, msbFirst);
      break;
    case 0x0055:
      if (tail.size() >= 2) format.MpegId = Number16(tail, 0, msbFirst);
      break;
    default: break;
  }
}

}  // namespace

bool TWaveFormat::IsLinear() const {
  const std::uint16_t tag = Coding();
  return tag == 0x0001 || tag == 0x0003 || tag == 0x0006 || tag == 0x0007;
}

std::uint32_t TWaveFormat::SampleBytes() const {
  switch (Coding()) {
    case 0x0006:
    case 0x0007: return 1;
    case 0x0003: return BitsPerSample == 32 || BitsPerSample == 64 ? BitsPerSample / 8u : 0;
    default: return (BitsPerSample + 7u) / 8u;
  }
}

std::uint32_t TWaveFormat::FrameBytes() const {
  const std::uint32_t made = std::uint32_t{Channels} * SampleBytes();
  return made != 0 ? made : BlockAlign;
}

std::optional<std::uint64_t> TWaveFormat::LinearFrames(std::uint64_t bytes) const {
  if (!IsLinear() || FrameBytes() == 0) return std::nullopt;
  return bytes / FrameBytes();
}

std::optional<std::uint32_t> TWaveFormat::SamplesInBlock() const {
  if (Coding() == 0x0031) return 320;
  if (SamplesPerBlock) return *SamplesPerBlock;
  return std::nullopt;
}

std::optional<TWaveFormat> ParseWaveFormat(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < 16) return std::nullopt;
  TWaveFormat format;
  format.FormatTag = Number16(bytes, 0, msbFirst);
  format.Channels = Number16(bytes, 2, msbFirst);
  format.SampleRate = Number(bytes, 4, 4, msbFirst);
  format.BytesPerSecond = Number(bytes, 8, 4, msbFirst);
  format.BlockAlign = Number16(bytes, 12, msbFirst);
  format.BitsPerSample = Number16(bytes, 14, msbFirst);
  if (bytes.size() < 18) return format;
  format.ExtraSize = Number16(bytes, 16, msbFirst);
  ParseExtension(bytes, msbFirst, format);
  return format;
}

std::optional<std::uint32_t> ParseFactFrames(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < 4) return std::nullopt;
  return Number(bytes, 0, 4, msbFirst);
}

std::optional<std::uint16_t> GuidFormatTag(std::span<const unsigned char> guid, bool msbFirst) {
  if (guid.size() < 16 || !std::equal(std::begin(kTagGuidTail), std::end(kTagGuidTail), guid.begin() + 8))
    return std::nullopt;
  const std::uint32_t first = Number(guid, 0, 4, msbFirst);
  const std::uint16_t second = Number16(guid, 4, msbFirst);
  const std::uint16_t third = Number16(guid, 6, msbFirst);
  if (second != 0) return std::nullopt;
  if (third == 0x0010 && first >> 16 == 0) return static_cast<std::uint16_t>(first);
  // sox's big-endian files: the tag in file order, then the rest as stored little-endian.
  if (msbFirst && third == 0x1000 && (first & 0xFFFF) == 0) return static_cast<std::uint16_t>(first >> 16);
  return std::nullopt;
}

bool IsSwappedTagGuid(std::span<const unsigned char> guid, bool msbFirst) {
  return msbFirst && GuidFormatTag(guid, msbFirst) && Number16(guid, 6, msbFirst) == 0x1000;
}

std::string TagGuidText(std::uint16_t tag) { return Hex(tag, 8).substr(2) + "-0000-0010-8000-00AA00389B71"; }

bool IsKnownCoding(std::uint16_t tag) {
  return tag != 0x0000 && tag != kExtensibleFormat &&
         std::any_of(std::begin(kFormatNames), std::end(kFormatNames),
                     [&](const auto& name) { return name.first == tag; });
}

std::string FormatName(std::uint16_t tag) {
  for (const auto& [code, name] : kFormatNames)
    if (code == tag) return std::string(name);
  return "format " + Hex(tag, 4);
}

std::string SpeakerNames(std::uint32_t mask) {
  std::string names;
  for (std::size_t bit = 0; bit < std::size(kSpeakers); ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (!names.empty()) names += " ";
    names += kSpeakers[bit];
  }
  if (mask >> std::size(kSpeakers)) names += names.empty() ? "other" : " and others";
  return names.empty() ? "none" : names;
}

std::string_view ChannelLayout(std::uint16_t channels, std::optional<std::uint32_t> mask) {
  if (mask && *mask != 0) {
    for (const auto& [bits, name] : kLayouts)
      if (bits == *mask && std::popcount(bits) == channels) return name;
    return {};
  }
  for (const auto& [count, name] : kLayoutsByCount)
    if (count == channels) return name;
  return {};
}

}  // namespace ostrovane
