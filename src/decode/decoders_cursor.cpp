// Decoders of animated cursors: the header, the steps' rates and sequence,
// and the icons of the frame list. An icon's own header is little-endian
// whatever the file's byte order.
#include <algorithm>

#include "decode/decoders.h"

namespace ostrovane {

namespace {

// A count of sixtieths of a second.
std::string Jiffies(std::uint32_t jiffies) { return Real(jiffies * 1000.0 / 60.0) + " ms"; }

}  // namespace

void DecodeAniHeader(TFieldReader& reader) {
  reader.U32("Header size", "bytes");
  const auto frames = reader.U32("Frames");
  const auto steps = reader.U32("Steps");
  const auto width = reader.U32("Width", "pixels");
  const auto height = reader.U32("Height", "pixels");
  reader.U32("Bits per pixel");
  reader.U32("Planes");
  const auto rate = reader.U32("Display rate", "jiffies");
  if (rate) reader.Explain(Jiffies(*rate));
  if (const auto flags = reader.Hex32("Flags"))
    reader.Explain(std::string(*flags & 1 ? "icon frames" : "raw frames") + (*flags & 2 ? ", sequence" : ""));
  std::string summary = "Animated cursor";
  if (frames) summary += ", " + Counted(*frames, "frame", "frames");
  if (steps) summary += ", " + Counted(*steps, "step", "steps");
  if (width && height && (*width || *height)) summary += ", " + std::to_string(*width) + "x" + std::to_string(*height);
  if (rate) summary += ", " + Jiffies(*rate) + " a step";
  reader.Summary(summary);
}

void DecodeAniRates(TFieldReader& reader) {
  const std::size_t steps = reader.Remaining() / 4;
  const std::size_t listed = Listed(reader, steps, "steps");
  for (std::size_t i = 0; i < listed; ++i)
    if (const auto rate = reader.U32("Step " + std::to_string(i + 1), "jiffies")) reader.Explain(Jiffies(*rate));
  reader.Summary("Rates of " + Counted(steps, "step", "steps"));
}

void DecodeAniSequence(TFieldReader& reader) {
  const std::size_t steps = reader.Remaining() / 4;
  const std::size_t listed = Listed(reader, steps, "steps");
  for (std::size_t i = 0; i < listed; ++i)
    if (const auto frame = reader.U32("Step " + std::to_string(i + 1)))
      reader.SetValue("frame " + std::to_string(*frame));
  reader.Summary("Sequence of " + Counted(steps, "step", "steps"));
}

void DecodeIconList(TFieldReader& reader) {
  std::size_t icons = 0;
  for (const TChildChunk& child : reader.Context().Children) icons += child.Id == "icon";
  reader.AddWorkedOut("Icons", reader.Context().Pos, std::to_string(icons));
  reader.Summary(Counted(icons, "icon", "icons"));
}

void DecodeIcon(TFieldReader& reader) {
  const std::string_view header = reader.PeekBytes(0, 22);
  if (header.size() < 22) {
    reader.End("the icon's header");
    return;
  }
  const auto type = LittleEndian(header.substr(2, 2));
  const auto images = LittleEndian(header.substr(4, 2));
  // Frames without the icon header are raw pictures: nothing to name.
  if (LittleEndian(header.substr(0, 2)) != 0 || (type != 1 && type != 2)) return;
  const bool cursor = type == 2;
  // A width or height of 0 stands for 256.
  const unsigned width = static_cast<unsigned char>(header[6]) ? static_cast<unsigned char>(header[6]) : 256;
  const unsigned height = static_cast<unsigned char>(header[7]) ? static_cast<unsigned char>(header[7]) : 256;
  reader.AddField("Type", 2, 2, std::to_string(type) + (cursor ? " (cursor)" : type == 1 ? " (icon)" : ""));
  reader.AddField("Images", 4, 2, std::to_string(images));
  reader.AddField("Width", 6, 1, std::to_string(width) + " pixels");
  reader.AddField("Height", 7, 1, std::to_string(height) + " pixels");
  const auto first = LittleEndian(header.substr(10, 2));
  const auto second = LittleEndian(header.substr(12, 2));
  if (cursor) {
    reader.AddField("Hot spot x", 10, 2, std::to_string(first));
    reader.AddField("Hot spot y", 12, 2, std::to_string(second));
  } else {
    reader.AddField("Planes", 10, 2, std::to_string(first));
    reader.AddField("Bits per pixel", 12, 2, std::to_string(second));
  }
  reader.AddField("Image size", 14, 4, Counted(LittleEndian(header.substr(14, 4)), "byte", "bytes"));
  reader.MoveTo(22);
  std::string summary =
      std::string(cursor ? "Cursor " : "Icon ") + std::to_string(width) + "x" + std::to_string(height);
  summary += cursor ? ", hot spot " + std::to_string(first) + "," + std::to_string(second)
                    : ", " + std::to_string(second) + " bits";
  if (images > 1) summary += ", " + Counted(images, "image", "images");
  reader.Summary(summary);
}

}  // namespace ostrovane
