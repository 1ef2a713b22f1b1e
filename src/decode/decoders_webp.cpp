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

// The chunks inside an animation frame: ALPH, VP8 or VP8L.
void ReadFrameChunks(TFieldReader& reader) {
  std::size_t listed = 0;
  while (reader.Remaining() >= 8 && listed++ < kListedItems) {
    const std::size_t header = reader.Cursor();
    const std::string id(reader.PeekBytes(header, 4));
    const std::uint32_t size = *reader.PeekU32(header + 4);
    const std::string_view bytes = reader.PeekBytes(header + 8, size);
    std::string value = FourCCText(id) + ", " + Counted(size, "byte", "bytes");
    if (const std::string picture = BitstreamSize(id, bytes); !picture.empty()) value += ", " + picture;
    reader.AddField("Frame chunk", header, 8 + bytes.size(), value);
    if (bytes.size() < size) {
      reader.Note("The bytes end inside the frame's " + FourCCText(id) + " chunk.");
      reader.MoveTo(reader.Size());
      return;
    }
    reader.MoveTo(header + 8 + size + (size & 1));
  }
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
  ReadFrameChunks(reader);
  std::string summary = width && height ? "Frame " + Size2D(*width, *height) : "Animation frame";
  if (x && y) summary += " at " + std::to_string(*x * 2) + "," + std::to_string(*y * 2);
  if (duration) summary += ", " + std::to_string(*duration) + " ms";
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
  static constexpr std::string_view kFilters[] = {"none", "horizontal", "vertical", "gradient"};
  const auto bits = static_cast<unsigned char>(header[0]);
  const std::string compression = (bits & 3) == 0 ? "none" : (bits & 3) == 1 ? "lossless" : "unknown";
  reader.AddField("Preprocessing", 0, 1, bits >> 4 & 3 ? "level reduction" : "none");
  reader.AddField("Filtering", 0, 1, std::string(kFilters[bits >> 2 & 3]));
  reader.AddField("Compression", 0, 1, compression);
  reader.MoveTo(1);
  reader.Summary("Alpha, compression " + compression + ", filter " + std::string(kFilters[bits >> 2 & 3]));
}

void DecodeIccProfile(TFieldReader& reader) {
  const std::string_view header = reader.PeekBytes(0, 24);
  std::string summary = "ICC profile, " + Counted(std::max(reader.Context().ChunkSize, 0), "byte", "bytes");
  if (header.size() < 24) {
    reader.End("the profile's header");
    reader.Summary(summary);
    return;
  }
  // The profile's own numbers are big-endian.
  const auto size = static_cast<std::uint32_t>(static_cast<unsigned char>(header[0])) << 24 |
                    static_cast<unsigned char>(header[1]) << 16 | static_cast<unsigned char>(header[2]) << 8 |
                    static_cast<unsigned char>(header[3]);
  reader.AddField("Profile size", 0, 4, Counted(size, "byte", "bytes"));
  reader.AddField("Preferred CMM", 4, 4, FourCCText(header.substr(4, 4)));
  reader.AddField("Version", 8, 4,
                  std::to_string(static_cast<unsigned char>(header[8])) + "." +
                      std::to_string(static_cast<unsigned char>(header[9]) >> 4));
  reader.AddField("Device class", 12, 4, FourCCText(header.substr(12, 4)));
  reader.AddField("Colour space", 16, 4, FourCCText(header.substr(16, 4)));
  reader.AddField("Connection space", 20, 4, FourCCText(header.substr(20, 4)));
  reader.MoveTo(24);
  reader.Summary(summary + ", " + FourCCText(header.substr(16, 4)));
}

void DecodeExif(TFieldReader& reader) {
  std::string_view bytes = reader.PeekBytes(0, reader.Size());
  std::size_t at = 0;
  if (bytes.substr(0, 6) == std::string_view("Exif\0\0", 6)) at = 6;
  std::string summary = "Exif metadata, " + Counted(std::max(reader.Context().ChunkSize, 0), "byte", "bytes");
  const std::string_view order = bytes.substr(std::min(at, bytes.size()), 2);
  if (order == "II" || order == "MM") {
    const std::string name = order == "II" ? "Intel (II)" : "Motorola (MM)";
    reader.AddField("Byte order", at, 2, name);
    summary += ", " + name + " byte order";
  }
  reader.MoveTo(bytes.size());
  reader.Summary(summary);
}

}  // namespace ostrovane
