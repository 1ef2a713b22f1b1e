// WebP: the extended header's flags and canvas against the chunks that
// follow it, the animation's frames against the canvas, and the chunks'
// order. The VP8 and VP8L headers are little-endian bitstreams whatever
// the file's byte order.
#include <algorithm>
#include <optional>
#include <vector>

#include "check/form_checks.h"
#include "decode/field_reader.h"

namespace ostrovane {

namespace {

// The frames whose places are read: as many as the index entries of an AVI.
constexpr std::size_t kFramesChecked = 4096;

constexpr std::uint32_t kAnimationFlag = 0x02;
constexpr std::uint32_t kXmpFlag = 0x04;
constexpr std::uint32_t kExifFlag = 0x08;
constexpr std::uint32_t kAlphaFlag = 0x10;
constexpr std::uint32_t kIccFlag = 0x20;

// A chunk of the form and its place among the form's chunks.
struct TPlaced {
  explicit TPlaced(std::string_view id) : Id(id) {}

  std::string_view Id;
  TSeenChunk Chunk;
  std::size_t Place = 0;

  bool Seen() const { return Chunk.Seen(); }
  void SeeFirst(const TListedNode& node, std::size_t place) {
    if (Seen()) return;
    Chunk.SeeFirst(node);
    Place = place;
  }
};

struct TPictureSize {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  bool Alpha = false;  // a lossless bitstream that says it uses alpha
  bool operator==(const TPictureSize& other) const { return Width == other.Width && Height == other.Height; }
};

// An identifier as a sentence names it: "XMP", not "XMP ".
std::string_view Named(std::string_view id) { return id.substr(0, id.find_last_not_of(' ') + 1); }

std::string SizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The picture size the VP8 or VP8L bitstream at the chunk's start gives.
std::optional<TPictureSize> BitstreamSize(TCheckReader& reader, const TSeenChunk& chunk, bool lossless) {
  const TCheckBytes bytes = reader.Read(chunk.Pos, std::min<std::int64_t>(chunk.DataSize(), 10));
  const std::string_view head = bytes.Text(0, 10);
  if (lossless) {
    if (head.size() < 5 || head[0] != 0x2F) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(LittleEndian(head.substr(1, 4)));
    return TPictureSize{(bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1, (bits >> 28 & 1) != 0};
  }
  const bool keyFrame = !head.empty() && !(head[0] & 1);
  if (head.size() < 10 || !keyFrame || head.substr(3, 3) != "\x9D\x01\x2A") return std::nullopt;
  return TPictureSize{static_cast<std::uint32_t>(LittleEndian(head.substr(6, 2)) & 0x3FFF),
                      static_cast<std::uint32_t>(LittleEndian(head.substr(8, 2)) & 0x3FFF), false};
}

class TWebpChecks : public TFormChecks {
 public:
  // Every chunk the checks look at is the form's own.
  bool Node(const TListedNode& node, const TLineage&) override {
    if (node.Depth != 1) return false;
    const std::size_t place = Places++;
    for (TPlaced* chunk : Known)
      if (IsChunk(node, chunk->Id)) chunk->SeeFirst(node, place);
    if (!IsChunk(node, "ANMF")) return false;
    if (Frames.size() < kFramesChecked) Frames.push_back({node.Id, node.Pos, node.Size});
    LastFramePlace = place;
    return false;
  }

  void Finish(TCheckReader& reader, TFindings& findings) override;

 private:
  bool Animated() const { return Anim.Seen() || FirstFrame.Seen(); }
  void CheckWithoutHeader(TFindings& findings);
  void CheckFlags(std::uint32_t flags, TCheckReader& reader, TFindings& findings);
  void CheckFlag(bool flagged, bool present, std::string_view feature, std::string_view chunks, TFindings& findings);
  void CheckCanvas(std::uint32_t width, std::uint32_t height, TCheckReader& reader, TFindings& findings);
  void CheckFrames(std::uint32_t width, std::uint32_t height, TCheckReader& reader, TFindings& findings);
  void CheckOrder(TFindings& findings);
  void OrderHint(const TPlaced& chunk, bool outOfPlace, std::string text, TFindings& findings);

  std::size_t Places = 0;
  TPlaced Header{"VP8X"}, Icc{"ICCP"}, Anim{"ANIM"}, Alpha{"ALPH"}, Lossy{"VP8 "}, Lossless{"VP8L"}, Exif{"EXIF"},
      Xmp{"XMP "}, FirstFrame{"ANMF"};
  std::size_t LastFramePlace = 0;
  TPlaced* const Known[9] = {&Header, &Icc, &Anim, &Alpha, &Lossy, &Lossless, &Exif, &Xmp, &FirstFrame};
  std::vector<TSeenChunk> Frames;
};

// Without VP8X a file is a bare bitstream: readers pass over the chunks
// that only the extended format declares.
void TWebpChecks::CheckWithoutHeader(TFindings& findings) {
  for (const TPlaced* chunk : {&Icc, &Anim, &Alpha, &FirstFrame, &Exif, &Xmp}) {
    if (!chunk->Seen()) continue;
    findings.Fact(chunk->Chunk.Node, chunk->Chunk.Pos - 8, TNoteKind::WebpFlags,
                  "the file holds " + std::string(Named(chunk->Id)) +
                      " but no VP8X header, which alone declares it: readers pass it over");
  }
}

void TWebpChecks::CheckFlag(bool flagged, bool present, std::string_view feature, std::string_view chunk,
                            TFindings& findings) {
  if (flagged == present) return;
  const std::string text =
      flagged
          ? "VP8X's flags say the image has " + std::string(feature) + " but the file holds no " + std::string(chunk)
          : "the file holds " + std::string(chunk.ends_with('s') ? "" : "an ") + std::string(chunk) +
                " but VP8X's flags do not say it has " + std::string(feature);
  findings.Fact(Header.Chunk.Node, Header.Chunk.Pos, TNoteKind::WebpFlags, text);
}

void TWebpChecks::CheckFlags(std::uint32_t flags, TCheckReader& reader, TFindings& findings) {
  CheckFlag(flags & kIccFlag, Icc.Seen(), "an ICC profile", "ICCP chunk", findings);
  CheckFlag(flags & kExifFlag, Exif.Seen(), "Exif metadata", "EXIF chunk", findings);
  CheckFlag(flags & kXmpFlag, Xmp.Seen(), "XMP metadata", "XMP chunk", findings);
  CheckFlag(flags & kAnimationFlag, Anim.Seen(), "an animation", "ANIM chunk", findings);
  if (!(flags & kAnimationFlag) && !Anim.Seen())
    CheckFlag(false, FirstFrame.Seen(), "an animation", "ANMF frames", findings);
  // An animation's frames carry their own alpha; only a still image's is
  // in the form's chunks.
  if (Animated()) return;
  if (Alpha.Seen()) return CheckFlag(flags & kAlphaFlag, true, "alpha", "ALPH chunk", findings);
  if (!(flags & kAlphaFlag)) return;
  const auto lossless = Lossless.Seen() ? BitstreamSize(reader, Lossless.Chunk, true) : std::nullopt;
  if (lossless && lossless->Alpha) return;
  CheckFlag(true, false, "alpha", Lossless.Seen() ? "ALPH chunk and its VP8L bitstream uses none" : "ALPH chunk",
            findings);
}

void TWebpChecks::CheckCanvas(std::uint32_t width, std::uint32_t height, TCheckReader& reader, TFindings& findings) {
  const TPlaced& image = Lossy.Seen() ? Lossy : Lossless;
  if (!image.Seen() || Animated()) return;
  const auto picture = BitstreamSize(reader, image.Chunk, &image == &Lossless);
  if (!picture || (picture->Width == width && picture->Height == height)) return;
  findings.Fact(Header.Chunk.Node, Header.Chunk.Pos + 4, TNoteKind::WebpCanvas,
                "VP8X gives a canvas of " + SizeText(width, height) + " but the " +
                    (&image == &Lossless ? "VP8L" : "VP8") + " image is " + SizeText(picture->Width, picture->Height));
}

void TWebpChecks::CheckFrames(std::uint32_t width, std::uint32_t height, TCheckReader& reader, TFindings& findings) {
  for (const TSeenChunk& frame : Frames) {
    const TCheckBytes place = reader.Read(frame.Pos, std::min<std::int64_t>(frame.DataSize(), 12));
    const auto x = place.U24(0), y = place.U24(3), w = place.U24(6), h = place.U24(9);
    if (!x || !y || !w || !h) continue;
    const std::uint64_t right = std::uint64_t{*x} * 2 + *w + 1;
    const std::uint64_t bottom = std::uint64_t{*y} * 2 + *h + 1;
    if (right <= width && bottom <= height) continue;
    findings.Fact(frame.Node, frame.Pos, TNoteKind::WebpFrameOutside,
                  "the frame of " + SizeText(*w + 1, *h + 1) + " at " + std::to_string(*x * 2) + "," +
                      std::to_string(*y * 2) + " reaches past the canvas of " + SizeText(width, height));
  }
}

void TWebpChecks::OrderHint(const TPlaced& chunk, bool outOfPlace, std::string text, TFindings& findings) {
  if (chunk.Seen() && outOfPlace) findings.Hint(chunk.Chunk.Node, chunk.Chunk.Pos - 8, TNoteKind::WebpChunkOrder, text);
}

void TWebpChecks::CheckOrder(TFindings& findings) {
  std::size_t firstImage = Places;
  std::size_t lastImage = 0;
  bool image = false;
  for (const TPlaced* chunk : {&Alpha, &Lossy, &Lossless, &FirstFrame}) {
    if (!chunk->Seen()) continue;
    image = true;
    firstImage = std::min(firstImage, chunk->Place);
    lastImage = std::max(lastImage, chunk == &FirstFrame ? LastFramePlace : chunk->Place);
  }
  OrderHint(Header, Header.Place != 0, "VP8X is not the form's first chunk, where readers look for it", findings);
  OrderHint(Icc, image && Icc.Place > firstImage, "ICCP comes after the image; readers expect the profile before it",
            findings);
  OrderHint(Anim, FirstFrame.Seen() && Anim.Place > FirstFrame.Place,
            "ANIM comes after the first ANMF frame; readers expect it before the frames", findings);
  OrderHint(Exif, image && Exif.Place < lastImage, "EXIF comes before the image; readers expect it after the image",
            findings);
  OrderHint(Xmp, image && Xmp.Place < lastImage, "XMP comes before the image; readers expect it after the image",
            findings);
}

void TWebpChecks::Finish(TCheckReader& reader, TFindings& findings) {
  if (!Header.Seen()) return CheckWithoutHeader(findings);
  const TCheckBytes header = reader.Read(Header.Chunk.Pos, std::min<std::int64_t>(Header.Chunk.DataSize(), 10));
  const auto flags = header.U8(0);
  const auto width = header.U24(4);
  const auto height = header.U24(7);
  if (!flags || !width || !height) return;
  CheckFlags(*flags, reader, findings);
  CheckCanvas(*width + 1, *height + 1, reader, findings);
  CheckFrames(*width + 1, *height + 1, reader, findings);
  CheckOrder(findings);
}

}  // namespace

std::unique_ptr<TFormChecks> WebpChecks(const TListedNode&) { return std::make_unique<TWebpChecks>(); }

}  // namespace ostrovane
