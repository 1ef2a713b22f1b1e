// Decoders of animated cursors: the header, the steps' rates and sequence,
// and the icons of the frame list. An icon's own header is little-endian
// whatever the file's byte order.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "decode/cursor_header.h"
#include "decode/decoders.h"

namespace ostrovane {

namespace {

// A count of sixtieths of a second.
std::string Jiffies(std::uint32_t jiffies) { return Real(jiffies * 1000.0 / 60.0) + " ms"; }

std::string FlagNames(std::uint32_t flags) {
  return std::string(flags & kAniIconFlag ? "icon frames" : "raw frames") +
         (flags & kAniSequenceFlag ? ", sequence" : "");
}

// The shortest and the longest of a rate chunk's steps.
std::pair<std::uint32_t, std::uint32_t> RateRange(std::span<const unsigned char> bytes, bool msbFirst) {
  std::uint32_t shortest = UINT32_MAX, longest = 0;
  for (std::size_t step = 0; step < AniEntries(bytes.size()); ++step) {
    const std::uint32_t rate = AniEntry(bytes, step, msbFirst);
    shortest = std::min(shortest, rate);
    longest = std::max(longest, rate);
  }
  return {shortest, longest};
}

}  // namespace

void DecodeAniHeader(TFieldReader& reader) {
  const auto header = ParseAniHeader(reader.Bytes(), reader.Context().MSBFirst);
  reader.U32("Header size", "bytes");
  reader.U32("Frames");
  reader.U32("Steps");
  reader.U32("Width", "pixels");
  reader.U32("Height", "pixels");
  reader.U32("Bits per pixel");
  reader.U32("Planes");
  if (const auto rate = reader.U32("Display rate", "jiffies")) reader.Explain(Jiffies(*rate));
  if (const auto flags = reader.Hex32("Flags")) reader.Explain(FlagNames(*flags));
  if (!header) {
    reader.Summary("Animated cursor");
    return;
  }
  std::string summary =
      "Animated cursor, " + Counted(header->Frames, "frame", "frames") + ", " + Counted(header->Steps, "step", "steps");
  if (header->Width || header->Height)
    summary += ", " + std::to_string(header->Width) + "x" + std::to_string(header->Height);
  // A rate chunk, where there is one, gives each step its own time instead.
  reader.Summary(summary + ", " + Jiffies(header->DisplayRate) + " a step by default");
}

void DecodeAniRates(TFieldReader& reader) {
  const std::size_t steps = AniEntries(reader.Remaining());
  const std::size_t listed = Listed(reader, steps, "steps");
  // Steps count from 0, as the sequence's entries and the checks count them.
  for (std::size_t i = 0; i < listed; ++i)
    if (const auto rate = reader.U32("Step " + std::to_string(i), "jiffies")) reader.Explain(Jiffies(*rate));
  std::string summary = "Rates of " + Counted(steps, "step", "steps");
  if (steps > 0) {
    const auto [shortest, longest] = RateRange(reader.Bytes(), reader.Context().MSBFirst);
    summary +=
        shortest == longest ? ", " + Jiffies(shortest) + " each" : ", " + Jiffies(shortest) + " to " + Jiffies(longest);
  }
  reader.Summary(summary);
}

void DecodeAniSequence(TFieldReader& reader) {
  const std::size_t steps = AniEntries(reader.Remaining());
  const std::size_t listed = Listed(reader, steps, "steps");
  for (std::size_t i = 0; i < listed; ++i)
    if (const auto frame = reader.U32("Step " + std::to_string(i))) reader.SetValue("frame " + std::to_string(*frame));
  reader.Summary("Sequence of " + Counted(steps, "step", "steps"));
}

void DecodeIconList(TFieldReader& reader) {
  std::size_t icons = 0;
  for (const TChildChunk& child : reader.Context().Children) icons += child.Id == "icon";
  reader.AddWorkedOut("Icons", reader.Context().Pos, std::to_string(icons));
  reader.Summary(Counted(icons, "icon", "icons"));
}

void DecodeIcon(TFieldReader& reader) {
  const auto header = ParseIconHeader(reader.Bytes());
  if (!header) {
    reader.End("the icon's header");
    return;
  }
  // Frames without the icon header are raw pictures: nothing to name.
  if (!header->IsIconOrCursor()) return;
  const bool cursor = header->IsCursor();
  reader.AddField("Type", 2, 2, std::to_string(header->Type) + (cursor ? " (cursor)" : " (icon)"));
  reader.AddField("Images", 4, 2, std::to_string(header->Images));
  reader.AddField("Width", 6, 1, std::to_string(header->Width) + " pixels");
  reader.AddField("Height", 7, 1, std::to_string(header->Height) + " pixels");
  if (cursor) {
    reader.AddField("Hot spot x", 10, 2, std::to_string(header->First));
    reader.AddField("Hot spot y", 12, 2, std::to_string(header->Second));
  } else {
    reader.AddField("Planes", 10, 2, std::to_string(header->First));
    reader.AddField("Bits per pixel", 12, 2, std::to_string(header->Second));
  }
  reader.AddField("Image size", 14, 4, Counted(header->ImageSize, "byte", "bytes"));
  reader.MoveTo(kIconHeaderBytes);
  std::string summary =
      std::string(cursor ? "Cursor " : "Icon ") + std::to_string(header->Width) + "x" + std::to_string(header->Height);
  summary += cursor ? ", hot spot " + std::to_string(header->First) + "," + std::to_string(header->Second)
                    : ", " + std::to_string(header->Second) + " bits";
  if (header->Images > 1) summary += ", " + Counted(header->Images, "image", "images");
  reader.Summary(summary);
}

}  // namespace ostrovane
