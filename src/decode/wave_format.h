// The wave format: what a WAVE file's fmt chunk (or an AVI audio stream's
// strf) says of the sound, read once from its bytes. Every reader of other
// chunks that depends on the format (data, fact, bext, PEAK, and checks of
// one chunk against another) takes it from ParseWaveFormat, so no two of
// them can disagree on what the sound is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrovane {

inline constexpr std::uint16_t kExtensibleFormat = 0xFFFE;
// The most of a fmt chunk ParseWaveFormat looks at: the extensible format's 40.
inline constexpr std::size_t kWaveFormatBytes = 40;

struct TWaveFormat {
  std::uint16_t FormatTag = 0;  // as stored: kExtensibleFormat for the extensible format
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t BytesPerSecond = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
  // What follows the first 16 bytes, each only when the extra size makes
  // room for it and the bytes are there.
  std::optional<std::uint16_t> ExtraSize;
  std::optional<std::uint16_t> SamplesPerBlock;  // Microsoft and IMA ADPCM, GSM 6.10
  std::optional<std::uint16_t> Coefficients;     // Microsoft ADPCM: the pairs it lists
  std::optional<std::uint16_t> MpegId;           // MPEG layer 3
  std::optional<std::uint16_t> ValidBits;        // extensible
  std::optional<std::uint32_t> ChannelMask;      // extensible
  // The format tag an extensible format's sub-format GUID stands for, when
  // it is one of the GUIDs made from a format tag.
  std::optional<std::uint16_t> SubFormatTag;
  // The sub-format names its tag in sox's big-endian way rather than as
  // the standard GUID of the tag.
  bool SubFormatSwapped = false;

  // The format the sound is coded in: the sub-format's tag for an
  // extensible format that names one, else the stored tag.
  std::uint16_t Coding() const { return SubFormatTag.value_or(FormatTag); }
  // Whether a sample frame is BlockAlign bytes, with no blocks of their own.
  bool IsLinear() const;
  // The bytes of one channel's linear sample: what the coding fixes (one
  // for A-law and mu-law) or the bits in whole bytes; 0 where neither
  // gives a size (no bits, or float of other than 32 or 64 bits).
  std::uint32_t SampleBytes() const;
  // The bytes of a frame of linear samples: each channel's sample in turn;
  // the block align where the samples have no size. Every count of a linear format's frames divides by it,
  // so that a wrong block align is said once, by the check of that field.
  std::uint32_t FrameBytes() const;
  // The frames of a linear format in that many bytes; nothing for a format
  // whose frames have no size.
  std::optional<std::uint64_t> LinearFrames(std::uint64_t bytes) const;
  // The samples of a block of a block coding: what GSM 6.10 fixes, what
  // the ADPCM formats say.
  std::optional<std::uint32_t> SamplesInBlock() const;
};

// The format in a fmt chunk's bytes, numbers in the file's byte order;
// nothing when the 16 bytes every format has are not all there.
std::optional<TWaveFormat> ParseWaveFormat(std::span<const unsigned char> bytes, bool msbFirst);

// The sample frames a fact chunk counts, or nothing when its 4 bytes are not there.
std::optional<std::uint32_t> ParseFactFrames(std::span<const unsigned char> bytes, bool msbFirst);

// The format tag of a sub-format GUID's 16 bytes as stored, if it is one
// of the GUIDs made from a tag (xxxxxxxx-0000-0010-8000-00AA00389B71).
// A big-endian file may hold the GUID the way sox writes it, the tag in
// the first group's upper half and the third group swapped; that reads as
// the same tag.
std::optional<std::uint16_t> GuidFormatTag(std::span<const unsigned char> guid, bool msbFirst);
// Whether those 16 bytes are the tag's GUID in sox's big-endian way.
bool IsSwappedTagGuid(std::span<const unsigned char> guid, bool msbFirst);
// The standard GUID made from a tag, as text.
std::string TagGuidText(std::uint16_t tag);

// Whether the tag is one of the codings FormatName names.
bool IsKnownCoding(std::uint16_t tag);
// "PCM", "IEEE float", ... or "format 0x1234".
std::string FormatName(std::uint16_t tag);
// The speakers by name, as a channel mask gives them: "FL FR", "none".
std::string SpeakerNames(std::uint32_t mask);
// The layout's common name ("mono", "stereo", "5.1", "6.0", "7.1"): what a
// channel mask names, or, without one, the only layouts a plain format
// fixes by its count (one channel, or left then right); "" otherwise.
std::string_view ChannelLayout(std::uint16_t channels, std::optional<std::uint32_t> mask);

}  // namespace ostrovane
