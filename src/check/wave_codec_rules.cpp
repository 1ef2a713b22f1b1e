/*
 * Holds a wave format's fields against the rules of its coding and adds a fact for a field that
 * breaks one, at that field's offset in the file. CheckWaveCodec packs the format, its place and
 * the findings into a TCodecCheck, measures the extra size against the chunk, checks an extensible
 * format as such, and then goes by Coding() to the rules of that coding. Optional fields that are
 * absent are passed over, and a coding without a case gets no rules of its own.
 */
#include "check/wave_codec_rules.h"

#include <string>

namespace ostrovane {

namespace {

constexpr std::uint16_t kMsAdpcm = 0x0002;
constexpr std::uint16_t kFloat = 0x0003;
constexpr std::uint16_t kALaw = 0x0006;
constexpr std::uint16_t kMuLaw = 0x0007;
constexpr std::uint16_t kImaAdpcm = 0x0011;
constexpr std::uint16_t kGsm = 0x0031;
constexpr std::uint16_t kMpegLayer3 = 0x0055;

// Byte offsets from the start of the format's data: Fact adds them to Pos, so that a note points
// at the field itself. Offset 18 serves twice, as what follows the extra size depends on the
// coding.
constexpr std::int64_t kChannelsField = 2;
constexpr std::int64_t kBlockAlignField = 12;
constexpr std::int64_t kBitsField = 14;
constexpr std::int64_t kExtraSizeField = 16;
constexpr std::int64_t kSamplesPerBlockField = 18;
constexpr std::int64_t kCoefficientsField = 20;
constexpr std::int64_t kMpegIdField = 18;
// The Microsoft ADPCM decoder's own seven coefficient pairs come first.
constexpr std::uint16_t kMsAdpcmCoefficients = 7;

// Lives for one CheckWaveCodec call: Format and Findings are references that must outlive it,
// while Holder is a copy of its own.
struct TCodecCheck {
  const TWaveFormat& Format;
  NodeId Node;
  std::int64_t Pos;
  TFindings& Findings;
  std::string Holder;

  void Fact(std::int64_t field, TNoteKind kind, std::string text) const {
    Findings.Fact(Node, Pos + field, kind, std::move(text));
  }
  std::string Name() const { return FormatName(Format.Coding()); }

  // No bits at all for a linear coding is said as such.
  // Returns whether the bits are right.
  bool Bits(bool right, std::string_view allowed) const {
    // The linear case adds no note but still returns false, so a false result does not prove that
    // a note was added.
    if (right || (Format.IsLinear() && Format.BitsPerSample == 0)) return right;
    Fact(kBitsField, TNoteKind::WaveCodecFields,
         Name() + " has " + std::string(allowed) + " a sample, but " + Holder + " says " +
             std::to_string(Format.BitsPerSample));
    return false;
  }
  void ExtraAtLeast(std::uint16_t least) const {
    // A format without an extra size gets no note here, and one of exactly least bytes passes.
    if (!Format.ExtraSize || *Format.ExtraSize >= least) return;
    Fact(kExtraSizeField, TNoteKind::WaveExtraSize,
         "the extra size is " + std::to_string(*Format.ExtraSize) + " bytes, but " + Name() + " needs " +
             std::to_string(least) + " for its fields");
  }
  // A block of ADPCM holds a header per channel, then samples of bits each.
  void SamplesPerBlock(std::uint32_t headerBytes, std::uint32_t inHeader) const {
    const std::uint32_t channels = Format.Channels;
    const std::uint32_t header = headerBytes * channels;
    // The test against header keeps the unsigned subtraction below from wrapping, and the zero
    // tests keep the divisor above 0.
    if (!Format.SamplesPerBlock || channels == 0 || Format.BitsPerSample == 0 || Format.BlockAlign <= header) return;
    // For stereo IMA ADPCM with 4 bits and blocks of 1024 bytes, the header is 8 bytes, (1024 - 8)
    // * 8 / (4 * 2) is 1016, and the 1 sample in the header makes 1017. The division drops bits
    // left over at the end.
    const std::uint32_t made = (Format.BlockAlign - header) * 8 / (Format.BitsPerSample * channels) + inHeader;
    if (*Format.SamplesPerBlock != made)
      Fact(kSamplesPerBlockField, TNoteKind::WaveCodecFields,
           std::to_string(*Format.SamplesPerBlock) + " samples per block, but blocks of " +
               std::to_string(Format.BlockAlign) + " bytes for " + Count(channels, "channel", "channels") + " hold " +
               std::to_string(made));
  }
  void Adpcm(std::uint32_t headerBytes, std::uint32_t inHeader, bool threeBits) const {
    // Samples per block follow from the bits only where these are right.
    if (Bits(Format.BitsPerSample == 4 || (threeBits && Format.BitsPerSample == 3),
             threeBits ? "3 or 4 bits" : "4 bits"))
      SamplesPerBlock(headerBytes, inHeader);
  }
  void MsAdpcm() const {
    Adpcm(7, 2, false);
    ExtraAtLeast(4 + 4 * kMsAdpcmCoefficients);
    // A list shorter than 7 is not measured against the extra size as well; a list of 8 pairs is,
    // and needs 4 + 4 * 8 = 36 bytes.
    if (Format.Coefficients && *Format.Coefficients < kMsAdpcmCoefficients)
      Fact(kCoefficientsField, TNoteKind::WaveCodecFields,
           "Microsoft ADPCM lists " + std::to_string(*Format.Coefficients) +
               " coefficient pairs, fewer than the 7 its decoder starts with");
    else if (Format.Coefficients && Format.ExtraSize && *Format.ExtraSize < 4 + 4u * *Format.Coefficients)
      Fact(kExtraSizeField, TNoteKind::WaveExtraSize,
           "the extra size is " + std::to_string(*Format.ExtraSize) + " bytes, too few for " +
               std::to_string(*Format.Coefficients) + " coefficient pairs after 4 bytes");
  }
  // GSM 6.10 codes one channel in blocks of two frames, 65 bytes for 320 samples.
  void Gsm() const {
    if (Format.Channels != 1)
      Fact(kChannelsField, TNoteKind::WaveCodecFields,
           "GSM 6.10 codes 1 channel, but " + Holder + " says " + std::to_string(Format.Channels));
    if (Format.BlockAlign != 65)
      Fact(kBlockAlignField, TNoteKind::WaveCodecFields,
           "GSM 6.10 has blocks of 65 bytes, but the block align is " + std::to_string(Format.BlockAlign));
    if (Format.SamplesPerBlock && *Format.SamplesPerBlock != 320)
      Fact(kSamplesPerBlockField, TNoteKind::WaveCodecFields,
           "GSM 6.10 has 320 samples a block, but " + Holder + " says " + std::to_string(*Format.SamplesPerBlock));
    ExtraAtLeast(2);
  }
  void MpegLayer3() const {
    ExtraAtLeast(12);
    if (Format.MpegId && *Format.MpegId != 1)
      Fact(kMpegIdField, TNoteKind::WaveCodecFields,
           "the MPEG identifier is " + std::to_string(*Format.MpegId) + ", not the 1 of MPEG audio");
  }
  void Extensible() const {
    ExtraAtLeast(22);
    if (Format.BitsPerSample % 8 != 0)
      Fact(kBitsField, TNoteKind::WaveCodecFields,
           "the extensible format's samples are whole bytes, but " + Holder + " says " +
               std::to_string(Format.BitsPerSample) + " bits");
  }
};

}  // namespace

void CheckWaveCodec(const TWaveFormat& format, NodeId node, std::int64_t pos, std::int64_t size, TFindings& findings,
                    std::string_view holder) {
  const TCodecCheck check{format, node, pos, findings, std::string(holder)};
  // In a chunk of 40 bytes an extra size of 22 just fits, while 24 would need 42 and is noted. The
  // text casts size - 18 to unsigned, so size must be at least 18 wherever ExtraSize is set.
  if (format.ExtraSize && 18 + std::int64_t{*format.ExtraSize} > size)
    check.Fact(kExtraSizeField, TNoteKind::WaveExtraSize,
               "the extra size is " + std::to_string(*format.ExtraSize) + " bytes, but the chunk holds " +
                   Count(static_cast<std::uint64_t>(size - 18), "byte", "bytes") + " after it");
  // Asked of the tag and kept out of the switch, so that an extensible format still goes on to the
  // rules of whatever Coding() returns.
  if (format.FormatTag == kExtensibleFormat) check.Extensible();
  switch (format.Coding()) {
    case kFloat: check.Bits(format.BitsPerSample == 32 || format.BitsPerSample == 64, "32 or 64 bits"); break;
    case kALaw:
    case kMuLaw: check.Bits(format.BitsPerSample == 8, "8 bits"); break;
    case kImaAdpcm:
      // Each channel has 4 header bytes with 1 sample in them; Microsoft ADPCM passes 7 and 2.
      check.Adpcm(4, 1, true);
      check.ExtraAtLeast(2);
      break;
    case kMsAdpcm: check.MsAdpcm(); break;
    case kGsm: check.Gsm(); break;
    case kMpegLayer3: check.MpegLayer3(); break;
    default: break;
  }
}

}  // namespace ostrovane
