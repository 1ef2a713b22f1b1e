// Decoders of WebP files: the extended header, animation, frames, the
// bitstreams' own headers and the metadata chunks. The VP8 and VP8L
// headers are little-endian bitstreams whatever the file's byte order.
#include <algorithm>

#include "decode/decoders.h"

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

// A 24-bit field that stores its value less one.
std::optional<std::uint32_t> OneLess(TFieldReader& reader, std::string_view name) {
  const auto stored = reader.U24(name);
  if (!stored) return std::nullopt;
  reader.SetValue(std::to_string(*stored + 1) + " pixels");
  return *stored + 1;
}

// The picture size the VP8 or VP8L bitstream at bytes gives, or "".
std::string BitstreamSize(std::string_view id, std::string_view bytes) {
  if (id == "VP8 " && bytes.size() >= 10 && !(bytes[0] & 1) && bytes.substr(3, 3) == "\x9D\x01\x2A")
    return Size2D(LittleEndian(bytes.substr(6, 2)) & 0x3FFF, LittleEndian(bytes.substr(8, 2)) & 0x3FFF);
  if (id == "VP8L" && bytes.size() >= 5 && bytes[0] == 0x2F) {
    const auto bits = static_cast<std::uint32_t>(LittleEndian(bytes.substr(1, 4)));
    return Size2D((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
  }
  return {};
}

constexpr std::string_view kAlphaFilters[] = {"none", "horizontal", "vertical", "gradient"};

// An alpha chunk's header byte: how its data are compressed and filtered.
std::string AlphaCompression(unsigned char bits) {
  return (bits & 3) == 0 ? "none" : (bits & 3) == 1 ? "lossless" : "unknown";
}
std::string_view AlphaFilter(unsigned char bits) { return kAlphaFilters[bits >> 2 & 3]; }
std::string AlphaMethod(unsigned char bits) {
  return "compression " + AlphaCompression(bits) + ", filter " + std::string(AlphaFilter(bits));
}

// Whether the frame's image has alpha, and where it comes from.
std::string FrameAlpha(std::string_view id, std::string_view bytes) {
  if (id == "ALPH") return "from the alpha chunk";
  if (id == "VP8L" && bytes.size() >= 5 && (LittleEndian(bytes.substr(1, 4)) >> 28 & 1)) return "in the lossless image";
  return {};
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
    if (id == "ALPH" && !bytes.empty()) value += ", " + AlphaMethod(static_cast<unsigned char>(bytes[0]));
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

}  // namespace

void DecodeWebpExtended(TFieldReader& reader) {
  const auto flags = reader.U8("Flags");
  if (flags) reader.SetValue(Hex(*flags, 2) + " (" + FeatureNames(*flags) + ")");
  reader.Skip(3);
  const auto width = OneLess(reader, "Canvas width");
  const auto height = OneLess(reader, "Canvas height");
  std::string summary = width && height ? "Canvas " + Size2D(*width, *height) : "Extended WebP";
  if (flags) summary += ": " + FeatureNames(*flags);
  reader.Summary(summary);
}

void DecodeWebpAnimation(TFieldReader& reader) {
  const std::string_view colour = reader.PeekBytes(0, 4);
  std::string background;
  if (colour.size() == 4) {
    // Stored blue, green, red, alpha.
    background = "#" + Hex(static_cast<unsigned char>(colour[2]), 2).substr(2) +
                 Hex(static_cast<unsigned char>(colour[1]), 2).substr(2) +
                 Hex(static_cast<unsigned char>(colour[0]), 2).substr(2) + ", alpha " +
                 std::to_string(static_cast<unsigned char>(colour[3]));
    reader.AddField("Background colour", 0, 4, background);
    reader.MoveTo(4);
  } else {
    reader.End("the background colour");
  }
  const auto loops = reader.U16("Loop count");
  if (loops && *loops == 0) reader.Explain("endless");
  std::string summary = !loops        ? "Animation"
                        : *loops == 0 ? "Loops endlessly"
                                      : "Plays " + Counted(*loops, "time", "times");
  if (!background.empty()) summary += ", background " + background;
  reader.Summary(summary);
}

void DecodeWebpFrame(TFieldReader& reader) {
  const auto x = reader.U24("X offset");
  if (x) reader.SetValue(std::to_string(*x * 2) + " pixels");
  const auto y = reader.U24("Y offset");
  if (y) reader.SetValue(std::to_string(*y * 2) + " pixels");
  const auto width = OneLess(reader, "Width");
  const auto height = OneLess(reader, "Height");
  const auto duration = reader.U24("Duration", "ms");
  const auto flags = reader.U8("Flags");
  if (flags) reader.SetValue(Hex(*flags, 2));
  if (flags)
    reader.Explain(std::string(*flags & 2 ? "no blending" : "alpha blending") +
                   (*flags & 1 ? ", disposed to background" : ", kept"));
  const std::string alpha = ReadFrameChunks(reader);
  reader.AddWorkedOut("Alpha", reader.Context().Pos, alpha.empty() ? "none" : alpha);
  std::string summary = width && height ? "Frame " + Size2D(*width, *height) : "Animation frame";
  if (x && y) summary += " at " + std::to_string(*x * 2) + "," + std::to_string(*y * 2);
  if (duration) summary += ", " + std::to_string(*duration) + " ms";
  if (!alpha.empty()) summary += ", alpha";
  reader.Summary(summary);
}

void DecodeVp8(TFieldReader& reader) {
  const std::string_view tag = reader.PeekBytes(0, 3);
  if (tag.size() < 3) {
    reader.End("the frame tag");
    return;
  }
  const auto bits = static_cast<std::uint32_t>(LittleEndian(tag));
  const bool key = !(bits & 1);
  reader.AddField("Frame type", 0, 3, key ? "key frame" : "interframe");
  reader.AddField("Version", 0, 3, std::to_string(bits >> 1 & 7));
  reader.AddField("Shown", 0, 3, bits >> 4 & 1 ? "yes" : "no");
  reader.AddField("First partition size", 0, 3, Counted(bits >> 5, "byte", "bytes"));
  reader.MoveTo(3);
  if (!key) {
    reader.Summary("Lossy interframe");
    return;
  }
  const std::string_view header = reader.PeekBytes(3, 7);
  if (header.size() < 7) {
    reader.End("the key frame's size");
    reader.Summary("Lossy key frame");
    return;
  }
  if (header.substr(0, 3) != "\x9D\x01\x2A") reader.Note("The key frame's start code is not 9D 01 2A.");
  const auto width = static_cast<std::uint32_t>(LittleEndian(header.substr(3, 2)));
  const auto height = static_cast<std::uint32_t>(LittleEndian(header.substr(5, 2)));
  reader.AddField("Width", 6, 2, std::to_string(width & 0x3FFF) + " pixels");
  reader.AddField("Horizontal scale", 6, 2, std::to_string(width >> 14));
  reader.AddField("Height", 8, 2, std::to_string(height & 0x3FFF) + " pixels");
  reader.AddField("Vertical scale", 8, 2, std::to_string(height >> 14));
  reader.MoveTo(10);
  reader.Summary("Lossy key frame " + Size2D(width & 0x3FFF, height & 0x3FFF));
}

void DecodeVp8Lossless(TFieldReader& reader) {
  const std::string_view header = reader.PeekBytes(0, 5);
  if (header.size() < 5) {
    reader.End("the lossless header");
    return;
  }
  reader.AddField("Signature", 0, 1, Hex(static_cast<unsigned char>(header[0]), 2));
  if (header[0] != 0x2F) reader.Note("The signature is not 0x2F.");
  const auto bits = static_cast<std::uint32_t>(LittleEndian(header.substr(1, 4)));
  const std::uint32_t width = (bits & 0x3FFF) + 1;
  const std::uint32_t height = (bits >> 14 & 0x3FFF) + 1;
  const bool alpha = bits >> 28 & 1;
  reader.AddField("Width", 1, 4, std::to_string(width) + " pixels");
  reader.AddField("Height", 1, 4, std::to_string(height) + " pixels");
  reader.AddField("Alpha", 1, 4, alpha ? "used" : "not used");
  reader.AddField("Version", 1, 4, std::to_string(bits >> 29));
  reader.MoveTo(5);
  reader.Summary("Lossless " + Size2D(width, height) + (alpha ? ", alpha used" : ", no alpha"));
}

void DecodeWebpAlpha(TFieldReader& reader) {
  const std::string_view header = reader.PeekBytes(0, 1);
  if (header.empty()) {
    reader.End("the alpha header");
    return;
  }
  const auto bits = static_cast<unsigned char>(header[0]);
  reader.AddField("Preprocessing", 0, 1, bits >> 4 & 3 ? "level reduction" : "none");
  reader.AddField("Filtering", 0, 1, std::string(AlphaFilter(bits)));
  reader.AddField("Compression", 0, 1, AlphaCompression(bits));
  reader.MoveTo(1);
  reader.Summary("Alpha, " + AlphaMethod(bits));
}

}  // namespace ostrovane
