// Decoders of WebP files: the extended header, animation, frames, the
// bitstreams' own headers and the metadata chunks. The VP8 and VP8L
// headers are little-endian bitstreams whatever the file's byte order.
#include <algorithm>

#include "decode/decoders.h"
#include "decode/webp_headers.h"

namespace ostrovane {

namespace {

std::string Size2D(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string FeatureNames(std::uint8_t flags) {
  static constexpr std::pair<std::uint8_t, std::string_view> kFeatures[] = {
      {0x02, "animation"}, {0x10, "alpha"}, {0x20, "ICC profile"}, {0x08, "EXIF"}, {0x04, "XMP"}};
  std::string names;
  for (const auto& [bit, name] : kFeatures) {
    if (!(flags & bit)) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names.empty() ? "no features" : names;
}

// A 24-bit field that stores its value less one: shown as the value.
void OneLess(TFieldReader& reader, std::string_view name) {
  if (const auto stored = reader.U24(name)) reader.SetValue(std::to_string(*stored + 1) + " pixels");
}

std::span<const unsigned char> AsBytes(std::string_view bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// The picture size the VP8 or VP8L bitstream at bytes gives, or "".
std::string BitstreamSize(std::string_view id, std::string_view bytes) {
  if (id == "VP8 ")
    if (const auto header = ParseVp8Header(AsBytes(bytes)); header && header->SizeKnown())
      return Size2D(header->Width, header->Height);
  if (id == "VP8L")
    if (const auto header = ParseVp8LosslessHeader(AsBytes(bytes)); header && header->SizeKnown())
      return Size2D(header->Width, header->Height);
  return {};
}

constexpr std::string_view kAlphaFilters[] = {"none", "horizontal", "vertical", "gradient"};

// How an alpha chunk's data are compressed and filtered.
std::string AlphaCompression(const TWebpAlphaHeader& alpha) {
  return alpha.Compression == 0 ? "none" : alpha.Compression == 1 ? "lossless" : "unknown";
}
std::string AlphaMethod(const TWebpAlphaHeader& alpha) {
  return "compression " + AlphaCompression(alpha) + ", filter " + std::string(kAlphaFilters[alpha.Filtering]);
}

// Whether the frame's image has alpha, and where it comes from.
std::string FrameAlpha(std::string_view id, std::string_view bytes) {
  if (id == "ALPH") return "from the alpha chunk";
  if (id != "VP8L") return {};
  const auto header = ParseVp8LosslessHeader(AsBytes(bytes));
  return header && header->AlphaUsed ? "in the lossless image" : "";
}

// The chunks inside an animation frame: ALPH, VP8 or VP8L. Returns where
// the frame's alpha comes from, or "" when it has none.
std::string ReadFrameChunks(TFieldReader& reader) {
  std::string alpha;
  for (std::size_t listed = 0; MayList(reader, listed, reader.Remaining() >= 8, "frame chunks"); ++listed) {
    const std::size_t header = reader.Cursor();
    const std::string id(reader.PeekBytes(header, 4));
    const std::uint32_t size = *reader.PeekU32(header + 4);
    const std::string_view bytes = reader.PeekBytes(header + 8, size);
    std::string value = FourCCText(id) + ", " + Counted(size, "byte", "bytes");
    if (const std::string picture = BitstreamSize(id, bytes); !picture.empty()) value += ", " + picture;
    if (id == "ALPH")
      if (const auto method = ParseWebpAlphaHeader(AsBytes(bytes))) value += ", " + AlphaMethod(*method);
    if (alpha.empty()) alpha = FrameAlpha(id, bytes);
    reader.AddField("Frame chunk", header, 8 + bytes.size(), value);
    if (bytes.size() < size) {
      reader.EndInside("the frame's " + FourCCText(id) + " chunk");
      break;
    }
    reader.MoveTo(header + 8 + size + (size & 1));
  }
  return alpha;
}

std::string BackgroundText(const TWebpAnimation& animation) {
  return "#" + Hex(animation.Red, 2).substr(2) + Hex(animation.Green, 2).substr(2) + Hex(animation.Blue, 2).substr(2) +
         ", alpha " + std::to_string(animation.Alpha);
}

}  // namespace

void DecodeWebpExtended(TFieldReader& reader) {
  const auto header = ParseWebpExtended(reader.Bytes(), reader.Context().MSBFirst);
  if (const auto flags = reader.U8("Flags")) reader.SetValue(Hex(*flags, 2) + " (" + FeatureNames(*flags) + ")");
  reader.Skip(3);
  OneLess(reader, "Canvas width");
  OneLess(reader, "Canvas height");
  if (!header) {
    reader.Summary("Extended WebP");
    return;
  }
  reader.Summary("Canvas " + Size2D(header->CanvasWidth, header->CanvasHeight) + ": " + FeatureNames(header->Flags));
}

void DecodeWebpAnimation(TFieldReader& reader) {
  const auto animation = ParseWebpAnimation(reader.Bytes(), reader.Context().MSBFirst);
  if (reader.Size() >= 4) {
    // Stored blue, green, red, alpha.
    const std::span<const unsigned char> colour = reader.Bytes().first(4);
    reader.AddField("Background colour", 0, 4, BackgroundText({colour[0], colour[1], colour[2], colour[3], 0}));
    reader.MoveTo(4);
  } else {
    reader.End("the background colour");
  }
  if (const auto loops = reader.U16("Loop count"); loops && *loops == 0) reader.Explain("endless");
  if (!animation) {
    reader.Summary("Animation");
    return;
  }
  reader.Summary((animation->Loops == 0 ? "Loops endlessly" : "Plays " + Counted(animation->Loops, "time", "times")) +
                 ", background " + BackgroundText(*animation));
}

void DecodeWebpFrame(TFieldReader& reader) {
  const auto frame = ParseWebpFrameHeader(reader.Bytes(), reader.Context().MSBFirst);
  if (const auto x = reader.U24("X offset")) reader.SetValue(std::to_string(*x * 2) + " pixels");
  if (const auto y = reader.U24("Y offset")) reader.SetValue(std::to_string(*y * 2) + " pixels");
  OneLess(reader, "Width");
  OneLess(reader, "Height");
  reader.U24("Duration", "ms");
  if (reader.U8("Flags") && frame) {
    reader.SetValue(Hex(frame->Flags, 2));
    reader.Explain(std::string(frame->NoBlending() ? "no blending" : "alpha blending") +
                   (frame->DisposeToBackground() ? ", disposed to background" : ", kept"));
  }
  const std::string alpha = ReadFrameChunks(reader);
  reader.AddWorkedOut("Alpha", reader.Context().Pos, alpha.empty() ? "none" : alpha);
  if (!frame) {
    reader.Summary("Animation frame");
    return;
  }
  reader.Summary("Frame " + Size2D(frame->Width, frame->Height) + " at " + std::to_string(frame->X) + "," +
                 std::to_string(frame->Y) + ", " + std::to_string(frame->Duration) + " ms" +
                 (alpha.empty() ? "" : ", alpha"));
}

void DecodeVp8(TFieldReader& reader) {
  const auto header = ParseVp8Header(reader.Bytes());
  if (!header) {
    reader.End("the frame tag");
    return;
  }
  reader.AddField("Frame type", 0, 3, header->KeyFrame ? "key frame" : "interframe");
  reader.AddField("Version", 0, 3, std::to_string(header->Version));
  reader.AddField("Shown", 0, 3, header->Shown ? "yes" : "no");
  reader.AddField("First partition size", 0, 3, Counted(header->FirstPartitionSize, "byte", "bytes"));
  reader.MoveTo(3);
  if (!header->KeyFrame) {
    reader.Summary("Lossy interframe");
    return;
  }
  if (!header->HasKeyFrameHeader) {
    reader.End("the key frame's size");
    reader.Summary("Lossy key frame");
    return;
  }
  // Whether the start code is there is the checks' to say.
  reader.AddField("Width", 6, 2, std::to_string(header->Width) + " pixels");
  reader.AddField("Horizontal scale", 6, 2, std::to_string(header->HorizontalScale));
  reader.AddField("Height", 8, 2, std::to_string(header->Height) + " pixels");
  reader.AddField("Vertical scale", 8, 2, std::to_string(header->VerticalScale));
  reader.MoveTo(10);
  reader.Summary("Lossy key frame " + Size2D(header->Width, header->Height));
}

void DecodeVp8Lossless(TFieldReader& reader) {
  const auto header = ParseVp8LosslessHeader(reader.Bytes());
  if (!header) {
    reader.End("the lossless header");
    return;
  }
  // Whether the signature and version are sound is the checks' to say.
  reader.AddField("Signature", 0, 1, Hex(header->Signature, 2));
  reader.AddField("Width", 1, 4, std::to_string(header->Width) + " pixels");
  reader.AddField("Height", 1, 4, std::to_string(header->Height) + " pixels");
  reader.AddField("Alpha", 1, 4, header->AlphaUsed ? "used" : "not used");
  reader.AddField("Version", 1, 4, std::to_string(header->Version));
  reader.MoveTo(5);
  reader.Summary("Lossless " + Size2D(header->Width, header->Height) +
                 (header->AlphaUsed ? ", alpha used" : ", no alpha"));
}

void DecodeWebpAlpha(TFieldReader& reader) {
  const auto header = ParseWebpAlphaHeader(reader.Bytes());
  if (!header) {
    reader.End("the alpha header");
    return;
  }
  reader.AddField("Preprocessing", 0, 1,
                  header->Preprocessing == 0   ? "none"
                  : header->Preprocessing == 1 ? "level reduction"
                                               : "unknown");
  reader.AddField("Filtering", 0, 1, std::string(kAlphaFilters[header->Filtering]));
  reader.AddField("Compression", 0, 1, AlphaCompression(*header));
  reader.MoveTo(1);
  reader.Summary("Alpha, " + AlphaMethod(*header));
}

}  // namespace ostrovane
