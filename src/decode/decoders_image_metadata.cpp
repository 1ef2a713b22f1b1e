// Decoders of a picture's metadata chunks: the ICC colour profile and the
// Exif data. Both have byte orders of their own (ICC big-endian, Exif as
// its TIFF header says), whatever the file's. Every offset and count in
// them is checked against the bytes read: nothing is read outside them,
// and no count sizes memory.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "decode/decoders.h"

namespace ostrovane {

namespace {

constexpr std::size_t kIccHeader = 128;
// Longer descriptions are cut: the text is a name, not a document.
constexpr std::size_t kDescriptionCharacters = 120;

constexpr std::pair<std::string_view, std::string_view> kDeviceClasses[] = {
    {"scnr", "input device"}, {"mntr", "display"},  {"prtr", "output device"}, {"link", "device link"},
    {"spac", "colour space"}, {"abst", "abstract"}, {"nmcl", "named colour"},
};

constexpr std::pair<std::string_view, std::string_view> kColourSpaces[] = {
    {"XYZ ", "XYZ"},  {"Lab ", "Lab"}, {"Luv ", "Luv"}, {"YCbr", "YCbCr"}, {"Yxy ", "Yxy"}, {"RGB ", "RGB"},
    {"GRAY", "grey"}, {"HSV ", "HSV"}, {"HLS ", "HLS"}, {"CMYK", "CMYK"},  {"CMY ", "CMY"},
};

std::string_view NameIn(std::span<const std::pair<std::string_view, std::string_view>> names, std::string_view code) {
  for (const auto& [key, name] : names)
    if (key == code) return name;
  return {};
}

std::uint32_t BigEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (char byte : bytes.substr(0, 4)) value = value << 8 | static_cast<unsigned char>(byte);
  return value;
}

// UTF-16 big-endian as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string FromUtf16BigEndian(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = BigEndian(bytes.substr(i, 2));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = BigEndian(bytes.substr(i + 2, 2));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | unit >> 6);
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit < 0x10000) {
      out += static_cast<char>(0xE0 | unit >> 12);
      out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | unit >> 18);
      out += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

// The text of a description tag: ASCII in a version 2 profile ("desc"),
// the first of several languages in UTF-16 in version 4 ("mluc").
std::string DescriptionText(std::string_view tag) {
  if (tag.substr(0, 4) == "desc" && tag.size() >= 12) {
    const std::string_view text = tag.substr(12, BigEndian(tag.substr(8, 4)));
    return ShownText(text, TCharset::Utf8OrAnsi, kDescriptionCharacters);
  }
  if (tag.substr(0, 4) == "mluc" && tag.size() >= 28 && BigEndian(tag.substr(8, 4)) > 0) {
    const std::uint32_t length = BigEndian(tag.substr(20, 4));
    const std::uint32_t offset = BigEndian(tag.substr(24, 4));
    if (offset > tag.size()) return {};
    return ShownText(FromUtf16BigEndian(tag.substr(offset, length)), TCharset::Utf8OrAnsi, kDescriptionCharacters);
  }
  return {};
}

// The profile's description from its tag table, as a field; "" when it has none.
std::string ReadIccDescription(TFieldReader& reader) {
  const std::string_view profile = reader.PeekBytes(0, reader.Size());
  const std::string_view table = profile.substr(std::min(profile.size(), kIccHeader));
  if (table.size() < 4) return {};
  const std::uint32_t count = BigEndian(table);
  // Entries past the bytes read are not looked for; the bytes' end tells.
  const std::size_t present = std::min<std::uint64_t>(count, (table.size() - 4) / 12);
  for (std::size_t i = 0; i < present; ++i) {
    const std::string_view entry = table.substr(4 + i * 12, 12);
    if (entry.substr(0, 4) != "desc") continue;
    const std::uint32_t offset = BigEndian(entry.substr(4, 4));
    const std::uint32_t size = BigEndian(entry.substr(8, 4));
    if (offset >= profile.size() || profile.size() - offset < size) {
      reader.StopAt("before the description");
      return {};
    }
    const std::string text = DescriptionText(profile.substr(offset, size));
    if (!text.empty()) reader.AddField("Description", offset, size, text);
    return text;
  }
  if (present < count) reader.StopAt("inside the tag table");
  return {};
}

// "2026-12-15 13:24:38" from the header's six big-endian numbers.
std::string IccDate(std::string_view numbers) {
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", BigEndian(numbers.substr(0, 2)),
                BigEndian(numbers.substr(2, 2)), BigEndian(numbers.substr(4, 2)), BigEndian(numbers.substr(6, 2)),
                BigEndian(numbers.substr(8, 2)), BigEndian(numbers.substr(10, 2)));
  return text;
}

void AddCode(TFieldReader& reader, std::string_view name, std::size_t at, std::string_view code,
             std::string_view meaning) {
  reader.AddField(name, at, 4, FourCCText(code) + (meaning.empty() ? "" : " (" + std::string(meaning) + ")"));
}

}  // namespace

void DecodeIccProfile(TFieldReader& reader) {
  const std::string_view header = reader.PeekBytes(0, 84);
  std::string summary = "ICC profile, " + Counted(std::max(reader.Context().ChunkSize, 0), "byte", "bytes");
  if (header.size() < 84) {
    reader.End("the profile's header");
    reader.Summary(summary);
    return;
  }
  reader.AddField("Profile size", 0, 4, Counted(BigEndian(header), "byte", "bytes"));
  reader.AddField("Preferred CMM", 4, 4, FourCCText(header.substr(4, 4)));
  reader.AddField("Version", 8, 4,
                  std::to_string(static_cast<unsigned char>(header[8])) + "." +
                      std::to_string(static_cast<unsigned char>(header[9]) >> 4));
  const std::string_view space = NameIn(kColourSpaces, header.substr(16, 4));
  AddCode(reader, "Device class", 12, header.substr(12, 4), NameIn(kDeviceClasses, header.substr(12, 4)));
  AddCode(reader, "Colour space", 16, header.substr(16, 4), space);
  AddCode(reader, "Connection space", 20, header.substr(20, 4), NameIn(kColourSpaces, header.substr(20, 4)));
  reader.AddField("Created", 24, 12, IccDate(header.substr(24, 12)));
  reader.AddField("Creator", 80, 4, FourCCText(header.substr(80, 4)));
  reader.MoveTo(reader.Size());
  const std::string description = ReadIccDescription(reader);
  summary += ", " + (space.empty() ? FourCCText(header.substr(16, 4)) : std::string(space));
  if (!description.empty()) summary += ", " + description;
  reader.Summary(summary);
}

namespace {

// The TIFF structure inside Exif data: offsets count from its header.
class TTiff {
 public:
  TTiff(std::string_view bytes, std::size_t base, bool msbFirst) : Bytes(bytes), Base(base), MSBFirst(msbFirst) {}

  std::uint32_t Number(std::size_t at, std::size_t length) const {
    const std::string_view bytes = Bytes.substr(std::min(at, Bytes.size()), length);
    std::uint32_t value = 0;
    if (MSBFirst)
      for (char byte : bytes) value = value << 8 | static_cast<unsigned char>(byte);
    else
      for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
  }
  // The entry with this tag in the directory at offset, as the entry's offset; 0 when there is none.
  std::size_t Find(std::size_t directory, std::uint16_t tag) const {
    if (directory >= Bytes.size() || Bytes.size() - directory < 2) return 0;
    const std::size_t entries = std::min<std::size_t>(Number(directory, 2), (Bytes.size() - directory - 2) / 12);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t entry = directory + 2 + i * 12;
      if (Number(entry, 2) == tag) return entry;
    }
    return 0;
  }
  // Where an entry's value lies: in the entry when it fits in four bytes.
  std::pair<std::size_t, std::size_t> ValuePlace(std::size_t entry, std::size_t unitSize) const {
    const std::uint64_t size = std::uint64_t{Number(entry + 4, 4)} * unitSize;
    const std::size_t at = size <= 4 ? entry + 8 : Number(entry + 8, 4);
    if (at > Bytes.size()) return {at, 0};
    return {at, static_cast<std::size_t>(std::min<std::uint64_t>(size, Bytes.size() - at))};
  }

  std::string_view Bytes;
  std::size_t Base;  // the header's offset in the chunk
  bool MSBFirst;
};

constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kShort = 3;

// An ASCII entry as a field; returns its text, "" when it is not there.
std::string AddExifText(TFieldReader& reader, const TTiff& tiff, std::size_t directory, std::uint16_t tag,
                        std::string_view name) {
  const std::size_t entry = tiff.Find(directory, tag);
  if (entry == 0 || tiff.Number(entry + 2, 2) != kAscii) return {};
  const auto [at, size] = tiff.ValuePlace(entry, 1);
  if (size == 0) return {};
  const std::string text = ShownText(tiff.Bytes.substr(at, size), TCharset::Utf8OrAnsi);
  reader.AddField(name, tiff.Base + at, size, text);
  return text;
}

void AddOrientation(TFieldReader& reader, const TTiff& tiff, std::size_t directory) {
  static constexpr std::string_view kOrientations[] = {
      "",
      "normal",
      "mirrored left to right",
      "rotated 180\xC2\xB0",
      "mirrored top to bottom",
      "mirrored left to right, rotated 270\xC2\xB0 clockwise",
      "rotated 90\xC2\xB0 clockwise",
      "mirrored left to right, rotated 90\xC2\xB0 clockwise",
      "rotated 270\xC2\xB0 clockwise",
  };
  const std::size_t entry = tiff.Find(directory, 0x0112);
  if (entry == 0 || tiff.Number(entry + 2, 2) != kShort || tiff.Number(entry + 4, 4) == 0) return;
  const std::uint32_t value = tiff.Number(entry + 8, 2);
  std::string text = std::to_string(value);
  if (value > 0 && value < std::size(kOrientations)) text += " (" + std::string(kOrientations[value]) + ")";
  reader.AddField("Orientation", tiff.Base + entry + 8, 2, text);
}

// The main tags: who made the camera, which it is, when the picture was
// taken and which way up it is.
std::string ReadExifTags(TFieldReader& reader, const TTiff& tiff) {
  const std::size_t first = tiff.Number(4, 4);
  const std::string make = AddExifText(reader, tiff, first, 0x010F, "Make");
  const std::string model = AddExifText(reader, tiff, first, 0x0110, "Model");
  AddOrientation(reader, tiff, first);
  if (const std::size_t pointer = tiff.Find(first, 0x8769); pointer != 0)
    AddExifText(reader, tiff, tiff.Number(pointer + 8, 4), 0x9003, "Date taken");
  return make.empty() || model.empty() ? make + model : make + " " + model;
}

}  // namespace

void DecodeExif(TFieldReader& reader) {
  const std::string_view bytes = reader.PeekBytes(0, reader.Size());
  const std::size_t at = bytes.substr(0, 6) == std::string_view("Exif\0\0", 6) ? 6 : 0;
  std::string summary = "Exif metadata, " + Counted(std::max(reader.Context().ChunkSize, 0), "byte", "bytes");
  const std::string_view order = bytes.substr(std::min(at, bytes.size()), 2);
  if (order == "II" || order == "MM") {
    const std::string name = order == "II" ? "Intel (II)" : "Motorola (MM)";
    reader.AddField("Byte order", at, 2, name);
    summary += ", " + name + " byte order";
    const std::string camera = ReadExifTags(reader, TTiff(bytes.substr(at), at, order == "MM"));
    if (!camera.empty()) summary += ", " + camera;
  }
  reader.MoveTo(bytes.size());
  reader.Summary(summary);
}

}  // namespace ostrovane
