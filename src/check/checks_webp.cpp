// WebP: the extended header's flags and canvas against the chunks that
// follow it, the animation's frames against the canvas and their own
// bitstreams, the bitstreams' and the alpha chunk's headers, and the
// chunks' order. Metadata and unknown chunks may stand anywhere.
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "check/form_checks.h"
#include "decode/display_text.h"
#include "decode/webp_headers.h"

namespace ostrovane {

namespace {

// The frames whose places are read: as many as the index entries of an AVI.
constexpr std::size_t kFramesChecked = 4096;
// The chunks of one frame's data looked at: its alpha, its bitstream, and
// a few unknown ones beside them.
constexpr std::size_t kFrameChunksChecked = 8;
// Positions kept for a chunk are those of its data, so subtracting this lands a note on the
// chunk's identifier. The size field is the later half of those bytes, which is why notes on a
// wrong size go at Pos - 4.
constexpr std::int64_t kHeaderBytes = 8;

// A chunk of the form, its place among the form's chunks, and a second one
// of its kind.
struct TPlaced {
  // The identifier is only viewed, not copied, so it must outlive the object. The string literals
  // given to the members below do.
  explicit TPlaced(std::string_view id) : Id(id) {}

  std::string_view Id;
  TSeenChunk Chunk;
  // 0 is both the place of the form's first chunk and the value for a chunk that was not met, so a
  // comparison of places means nothing until Seen() has been asked.
  std::size_t Place = 0;
  TSeenChunk Second;

  bool Seen() const { return Chunk.Seen(); }
  // The first chunk of the kind fills Chunk and Place. A later one goes to Second and leaves Place
  // alone, so the order checks judge the chunk that readers take.
  void See(const TListedNode& node, std::size_t place) {
    if (Seen()) return Second.SeeFirst(node);
    Chunk.SeeFirst(node);
    Place = place;
  }
};

// A chunk's identifier and where its data are, inside a frame's data.
struct TInnerChunk {
  std::string Id;
  std::int64_t Pos = 0;
  std::int64_t Size = 0;
};

// What a bitstream's header says of the picture, and what is wrong with it.
struct TBitstream {
  // Empty when the header did not give a size. It can be set together with Fault, so a damaged
  // header may still have its size compared with the canvas or the frame.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> Size;
  bool Lossless = false;
  // Set only from a VP8L header; for a VP8 bitstream it stays false.
  bool AlphaUsed = false;
  std::string Fault;  // "" for a header a reader can start from
};

// An identifier as a sentence names it: "XMP", not "XMP ".
std::string_view Named(std::string_view id) { return id.substr(0, id.find_last_not_of(' ') + 1); }

std::string SizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The identifiers are four characters long, so the space in "VP8 " is part of the comparison.
bool IsBitstream(std::string_view id) { return id == "VP8 " || id == "VP8L"; }

// chunkSize: the bitstream's bytes, which hold its first partition after
// the key frame's header.
TBitstream ReadVp8(std::span<const unsigned char> bytes, std::int64_t chunkSize) {
  // A header that cannot be parsed gives neither a fault nor a size, so no note is made about its
  // content.
  TBitstream found;
  const auto header = ParseVp8Header(bytes);
  if (!header) return found;
  // Only the first fault that applies is kept, so each test can rely on those before it: the start
  // code is asked about only for a shown key frame of a defined version. The partition test is
  // done in signed numbers because a chunk shorter than the header leaves a negative remainder,
  // which even a partition of 0 bytes exceeds. A partition that fills the remainder exactly is
  // accepted.
  if (!header->KeyFrame)
    found.Fault = "its VP8 bitstream starts with an interframe, not the key frame an image is";
  else if (header->Version > 3)
    found.Fault = "its VP8 frame is of version " + std::to_string(header->Version) + ", where only 0 to 3 are defined";
  else if (!header->Shown)
    found.Fault = "its VP8 key frame is marked as not to be shown";
  else if (header->HasKeyFrameHeader && !header->StartCodeFound)
    found.Fault = "its VP8 key frame lacks the start code 9D 01 2A";
  else if (header->HasKeyFrameHeader &&
           std::int64_t{header->FirstPartitionSize} > chunkSize - static_cast<std::int64_t>(kVp8HeaderBytes))
    found.Fault = "its VP8 frame's first partition of " + Count(header->FirstPartitionSize, "byte", "bytes") +
                  " reaches past the " +
                  Count(static_cast<std::uint64_t>(std::max<std::int64_t>(chunkSize, 0)), "byte", "bytes") +
                  " of the bitstream";
  // Done whatever the fault was, so that a size the header does give can still be compared.
  if (header->SizeKnown()) found.Size = {header->Width, header->Height};
  return found;
}

TBitstream ReadVp8Lossless(std::span<const unsigned char> bytes) {
  TBitstream found;
  // Set before parsing: callers choose their checks and wording by it even when the header turns
  // out to be unreadable.
  found.Lossless = true;
  const auto header = ParseVp8LosslessHeader(bytes);
  if (!header) return found;
  // The version is judged only once the signature matches, since without it the bits after it need
  // not be a VP8L header at all.
  if (header->Signature != kVp8LosslessSignature)
    found.Fault = "its VP8L bitstream starts with " + Hex(header->Signature, 2) + ", not the signature 0x2F";
  else if (header->Version != 0)
    found.Fault = "its VP8L bitstream is of version " + std::to_string(header->Version) + ", where only 0 is known";
  // The alpha bit is taken only along with the size; until then AlphaUsed stays false, which
  // CheckStillAlpha treats as no alpha in the bitstream.
  if (header->SizeKnown()) {
    found.Size = {header->Width, header->Height};
    found.AlphaUsed = header->AlphaUsed;
  }
  return found;
}

// Works in two stages. While the form is walked, Node only notes which chunks were met, in what
// order and where; it reads no data and reports nothing. Finish then reads the few header bytes it
// needs through the reader and compares them with those notes. Nothing can be judged earlier,
// because VP8X at the start makes claims about chunks that may come at the very end.
class TWebpChecks : public TFormChecks {
 public:
  // For a form that was not walked the end is set to the largest possible position. Finish then
  // finds it beyond the file's size and leaves Complete false, so no chunk is reported as missing.
  explicit TWebpChecks(const TListedNode& root)
      : FormEnd(FormWalked(root) ? root.Pos + root.Size : std::numeric_limits<std::int64_t>::max()) {}

  // Every chunk the checks look at is the form's own.
  bool Node(const TListedNode& node, const TLineage&) override {
    // Only direct children of the form count. Chunks at other depths must not take a place or be
    // mistaken for a still image's ALPH or bitstream.
    if (node.Depth != 1) return false;
    // Unknown chunks take a place too. That is how Finish can tell that something stands before
    // VP8X: its place is then not 0.
    const std::size_t place = Places++;
    for (TPlaced* chunk : Known)
      if (IsChunk(node, chunk->Id)) chunk->See(node, place);
    if (IsChunk(node, "VP8 ") || IsChunk(node, "VP8L")) {
      // Counted over both kinds together, as the separate slots cannot show it: one VP8 and one
      // VP8L leave both Second members empty, yet make two images. The second is remembered as the
      // spot for the note.
      ++Images;
      if (Images == 2) SecondImage.SeeFirst(node);
    }
    if (!IsChunk(node, "ANMF")) return false;
    // Frames past the limit are dropped from the list, so their headers and data are not checked.
    // FirstFrame is filled separately, through Known.
    if (Frames.size() < kFramesChecked) Frames.push_back({node.Id, node.Pos, node.FullSize});
    return false;
  }

  void Finish(TCheckReader& reader, TFindings& findings) override;

 private:
  // The still image's bitstream: the first VP8 or VP8L of the form.
  const TPlaced& Still() const {
    // With neither kind met this returns the unseen Lossy, so callers must ask Seen() before using
    // its position. With both, the earlier wins: VP8L at place 2 and VP8 at place 3 give Lossless.
    if (!Lossless.Seen()) return Lossy;
    return Lossy.Seen() && Lossy.Place < Lossless.Place ? Lossy : Lossless;
  }
  TBitstream ReadBitstream(TCheckReader& reader, std::string_view id, std::int64_t pos, std::int64_t size);
  void CheckWithoutHeader(TFindings& findings);
  void CheckFlags(const TWebpExtended& header, TFindings& findings);
  void CheckFlag(bool flagged, bool present, std::string_view feature, std::string_view chunks, TFindings& findings);
  void CheckStillAlpha(const TWebpExtended& header, const std::optional<TBitstream>& still, TFindings& findings);
  void CheckReserved(const TWebpExtended& header, TFindings& findings);
  void CheckCanvas(const TWebpExtended& header, const std::optional<TBitstream>& still, TFindings& findings);
  void CheckImages(bool animated, TFindings& findings);
  void CheckStill(TCheckReader& reader, const std::optional<TBitstream>& still, TFindings& findings);
  void CheckRawAlpha(const TSeenChunk& chunk, std::int64_t pos, std::int64_t size,
                     std::pair<std::uint32_t, std::uint32_t> image, std::string_view whose, TCheckReader& reader,
                     TFindings& findings);
  void CheckAlphaHeader(const TSeenChunk& chunk, std::int64_t pos, std::string_view whose, TCheckReader& reader,
                        TFindings& findings);
  void CheckFrames(const TWebpExtended& header, TCheckReader& reader, TFindings& findings);
  void CheckFrame(std::size_t number, const TSeenChunk& frame, const TWebpExtended& canvas, TCheckReader& reader,
                  TFindings& findings);
  void CheckFrameData(std::size_t number, const TSeenChunk& frame, const TWebpFrameHeader& header, TCheckReader& reader,
                      TFindings& findings);
  void CheckDuplicates(TFindings& findings);
  void CheckSizes(TFindings& findings);
  void CheckOrder(TFindings& findings);
  void OrderFact(const TPlaced& chunk, bool outOfPlace, std::string text, TFindings& findings);

  // Where the form ends by its own size, or the largest value if it was not walked. Finish
  // compares it with the file's size to notice a file cut short.
  const std::int64_t FormEnd;
  // The walk went through the whole form: a chunk it did not meet is not there.
  bool Complete = false;
  // Counts the form's direct chunks, so after the walk it is greater than every recorded Place.
  // CheckOrder uses it as the place of an image that is not there.
  std::size_t Places = 0;
  TPlaced Header{"VP8X"}, Icc{"ICCP"}, Anim{"ANIM"}, Alpha{"ALPH"}, Lossy{"VP8 "}, Lossless{"VP8L"}, Exif{"EXIF"},
      Xmp{"XMP "}, FirstFrame{"ANMF"};
  // The array points at this object's own members, so a copied object would go on filling the
  // original's. The bound must match the list: a larger one would leave null pointers that Node
  // dereferences.
  TPlaced* const Known[9] = {&Header, &Icc, &Anim, &Alpha, &Lossy, &Lossless, &Exif, &Xmp, &FirstFrame};
  std::uint64_t Images = 0;                    // VP8 and VP8L chunks of the form
  // Filled by CheckFrameData and read by Finish after CheckFrames. Frames are visited in ascending
  // order, so the first number stored is the lowest; only alpha beside a lossy bitstream counts.
  std::optional<std::size_t> FirstAlphaFrame;  // the first animation frame with an alpha chunk
  TSeenChunk SecondImage;
  // In file order; the index here is the frame number used in the notes, counted from 0.
  std::vector<TSeenChunk> Frames;
};

// Reads no more than the header's bytes and does not go past a shorter chunk. The lossy reader is
// still given the full size, because it weighs the first partition against the whole bitstream,
// not against the bytes read.
TBitstream TWebpChecks::ReadBitstream(TCheckReader& reader, std::string_view id, std::int64_t pos, std::int64_t size) {
  const bool lossless = id == "VP8L";
  const std::int64_t length = static_cast<std::int64_t>(lossless ? kVp8LosslessHeaderBytes : kVp8HeaderBytes);
  const TCheckBytes bytes = reader.Read(pos, std::min(size, length));
  return lossless ? ReadVp8Lossless(bytes.Span()) : ReadVp8(bytes.Span(), size);
}

// Without VP8X a file is a bare bitstream: readers pass over the chunks
// that only the extended format declares.
void TWebpChecks::CheckWithoutHeader(TFindings& findings) {
  // One note for each kind, at its first chunk. VP8 and VP8L are not in the list because they are
  // the image itself, which needs no declaration.
  for (const TPlaced* chunk : {&Icc, &Anim, &Alpha, &FirstFrame, &Exif, &Xmp}) {
    if (!chunk->Seen()) continue;
    findings.Fact(chunk->Chunk.Node, chunk->Chunk.Pos - kHeaderBytes, TNoteKind::WebpFlags,
                  "the file holds " + std::string(Named(chunk->Id)) +
                      " but no VP8X header, which alone declares it: readers pass it over");
  }
}

// Compares one flag with one chunk. A flagged chunk that was not met is reported only after a
// complete walk; an unflagged one that was met is reported in any case, since seeing it is proof
// enough. Complete must therefore be set before this is called.
void TWebpChecks::CheckFlag(bool flagged, bool present, std::string_view feature, std::string_view chunk,
                            TFindings& findings) {
  // A chunk the walk did not reach may still be there.
  if (flagged == present || (!present && !Complete)) return;
  const std::string text =
      flagged
          ? "VP8X's flags say the image has " + std::string(feature) + " but the file holds no " + std::string(chunk)
          : "the file holds " + std::string(chunk.ends_with('s') ? "" : "an ") + std::string(chunk) +
                " but VP8X's flags do not say it has " + std::string(feature);
  findings.Fact(Header.Chunk.Node, Header.Chunk.Pos, TNoteKind::WebpFlags, text);
}

// The alpha flag is not handled here, because what it should agree with differs: CheckStillAlpha
// deals with a still image, and Finish with an animation's frames.
void TWebpChecks::CheckFlags(const TWebpExtended& header, TFindings& findings) {
  CheckFlag(header.Has(kWebpIccFlag), Icc.Seen(), "an ICC profile", "ICCP chunk", findings);
  CheckFlag(header.Has(kWebpExifFlag), Exif.Seen(), "Exif metadata", "EXIF chunk", findings);
  CheckFlag(header.Has(kWebpXmpFlag), Xmp.Seen(), "XMP metadata", "XMP chunk", findings);
  // An ANIM without the flag is passed over, as readers do; only the flag
  // without it is a fault.
  if (header.Has(kWebpAnimationFlag)) CheckFlag(true, Anim.Seen(), "an animation", "ANIM chunk", findings);
  // This needs no complete walk, as the frame has been met. It is only a hint, and the file then
  // goes on to be checked as a still image.
  if (!header.Has(kWebpAnimationFlag) && FirstFrame.Seen())
    findings.Hint(Header.Chunk.Node, Header.Chunk.Pos, TNoteKind::WebpFlags,
                  "the file holds ANMF frames but VP8X's flags do not say it has an animation");
}

// An animation's frames carry their own alpha; only a still image's is
// in the form's chunks, or in its lossless bitstream.
void TWebpChecks::CheckStillAlpha(const TWebpExtended& header, const std::optional<TBitstream>& still,
                                  TFindings& findings) {
  // With ALPH present only an unset flag can be at odds with it, so the call returns at once if
  // the flag is set.
  if (Alpha.Seen()) return CheckFlag(header.Has(kWebpAlphaFlag), true, "alpha", "ALPH chunk", findings);
  if (!header.Has(kWebpAlphaFlag)) return;
  if (still && still->AlphaUsed) return;
  // Passing false for the chunk still leaves the decision to Complete, so an ALPH beyond the
  // walked part is not called missing. The longer wording tells the user that the VP8L header was
  // looked at too.
  CheckFlag(true, false, "alpha",
            still && still->Lossless ? "ALPH chunk and its VP8L bitstream uses none" : "ALPH chunk", findings);
}

void TWebpChecks::CheckReserved(const TWebpExtended& header, TFindings& findings) {
  // Both reserved parts, the bits in the flags byte and the field after it, share one note that
  // shows both values.
  if (!(header.Flags & kWebpReservedFlags) && header.Reserved == 0) return;
  findings.Fact(Header.Chunk.Node, Header.Chunk.Pos, TNoteKind::WebpReservedBits,
                "VP8X's reserved bits are not 0 (flags " + Hex(header.Flags, 2) + ", then " + Hex(header.Reserved, 6) +
                    "); readers pass them over");
}

void TWebpChecks::CheckCanvas(const TWebpExtended& header, const std::optional<TBitstream>& still,
                              TFindings& findings) {
  // Widened before multiplying, as 32 bits would wrap: 65536x65536 is 4294967296 pixels, one more
  // than allowed, but would come out as 0.
  const std::uint64_t pixels = std::uint64_t{header.CanvasWidth} * header.CanvasHeight;
  if (pixels > UINT32_MAX)
    findings.Fact(Header.Chunk.Node, Header.Chunk.Pos + 4, TNoteKind::WebpCanvas,
                  "VP8X gives a canvas of " + SizeText(header.CanvasWidth, header.CanvasHeight) + ", " +
                      std::to_string(pixels) + " pixels, more than the 4294967295 a canvas may have");
  // An animation passes no bitstream, so for it only the pixel count is checked.
  if (!still || !still->Size) return;
  const auto [width, height] = *still->Size;
  if (width == header.CanvasWidth && height == header.CanvasHeight) return;
  // Offset 4 is where the canvas fields start, after the flags byte and three reserved bytes.
  findings.Fact(Header.Chunk.Node, Header.Chunk.Pos + 4, TNoteKind::WebpCanvas,
                "VP8X gives a canvas of " + SizeText(header.CanvasWidth, header.CanvasHeight) + " but the " +
                    (still->Lossless ? "VP8L" : "VP8") + " image is " + SizeText(width, height));
}

// A still image is one bitstream; an animation's are all inside its frames.
void TWebpChecks::CheckImages(bool animated, TFindings& findings) {
  if (animated) {
    // One note for each kind found. The number of bitstreams is not looked at for an animation,
    // since even one outside the frames is out of place.
    for (const TPlaced* chunk : {&Alpha, &Lossy, &Lossless}) {
      if (!chunk->Seen()) continue;
      findings.Fact(chunk->Chunk.Node, chunk->Chunk.Pos - kHeaderBytes, TNoteKind::WebpImageCount,
                    std::string(Named(chunk->Id)) +
                        " stands in the form of an animation, whose images are all inside its ANMF frames");
    }
    return;
  }
  if (Images < 2) return;
  findings.Fact(SecondImage.Node, SecondImage.Pos - kHeaderBytes, TNoteKind::WebpImageCount,
                "the form holds " + std::to_string(Images) + " bitstreams (VP8, VP8L), where a still image is one");
}

// Serves files with and without VP8X. The argument must come from the chunk that Still() returns,
// because the fault is reported at that chunk's position.
void TWebpChecks::CheckStill(TCheckReader& reader, const std::optional<TBitstream>& still, TFindings& findings) {
  const TPlaced& image = Still();
  if (still && !still->Fault.empty())
    findings.Fact(image.Chunk.Node, image.Chunk.Pos, TNoteKind::WebpBitstreamHeader,
                  "the image cannot be decoded: " + still->Fault);
  if (!Alpha.Seen()) return;
  // An empty alpha chunk has no header to read: its size is said on its own.
  if (Alpha.Chunk.DataSize() == 0) return;
  CheckAlphaHeader(Alpha.Chunk, Alpha.Chunk.Pos, "the alpha chunk", reader, findings);
  // Only a lossy image has its ALPH measured: beside VP8L the alpha chunk is passed over, and
  // without a known size there is no pixel count to compare with.
  if (still && still->Size && !still->Lossless)
    CheckRawAlpha(Alpha.Chunk, Alpha.Chunk.Pos, Alpha.Chunk.DataSize(), *still->Size, "the alpha chunk", reader,
                  findings);
  if (still && still->Lossless)
    findings.Hint(Alpha.Chunk.Node, Alpha.Chunk.Pos - kHeaderBytes, TNoteKind::WebpAlphaWithLossless,
                  "ALPH stands beside a VP8L bitstream, which carries its own alpha: readers pass ALPH over");
}

// An alpha chunk's header byte, at pos: inside a frame's data, the frame is
// the node the note goes on.
void TWebpChecks::CheckAlphaHeader(const TSeenChunk& chunk, std::int64_t pos, std::string_view whose,
                                   TCheckReader& reader, TFindings& findings) {
  // The tests below are independent, so a single header byte can give several notes. An unknown
  // compression is a fact because the alpha is lost; unknown pre-processing is only a hint because
  // readers can do without it.
  const auto header = ParseWebpAlphaHeader(reader.Read(pos, 1).Span());
  if (!header) return;
  const std::string what(whose);
  if (header->Reserved)
    findings.Fact(chunk.Node, pos, TNoteKind::WebpReservedBits,
                  "the reserved bits of " + what + "'s header are not 0 (" + std::to_string(header->Reserved) +
                      "); readers pass them over");
  if (header->Compression > 1)
    findings.Fact(chunk.Node, pos, TNoteKind::WebpAlphaHeader,
                  what + " gives compression method " + std::to_string(header->Compression) +
                      ", where only 0 (none) and 1 (lossless) are known: its alpha cannot be decoded");
  if (header->Preprocessing > 1)
    findings.Hint(chunk.Node, pos, TNoteKind::WebpAlphaHeader,
                  what + " gives pre-processing " + std::to_string(header->Preprocessing) +
                      ", where only 0 (none) and 1 (level reduction) are known; readers need not use it");
}

// Alpha without compression is a byte a pixel of the image, row by row.
void TWebpChecks::CheckRawAlpha(const TSeenChunk& chunk, std::int64_t pos, std::int64_t size,
                                std::pair<std::uint32_t, std::uint32_t> image, std::string_view whose,
                                TCheckReader& reader, TFindings& findings) {
  // The size must be at least 1, because the header byte is taken off before the comparison: 0
  // would become a huge unsigned number and pass as enough. Both callers rule that out first. For
  // a 10x10 image a chunk of 101 bytes holds the 100 needed, while one of 100 holds 99 and is
  // reported. Surplus bytes are accepted.
  const auto header = ParseWebpAlphaHeader(reader.Read(pos, 1).Span());
  const std::uint64_t pixels = std::uint64_t{image.first} * image.second;
  if (!header || header->Compression != 0 || static_cast<std::uint64_t>(size - 1) >= pixels) return;
  findings.Fact(chunk.Node, pos, TNoteKind::WebpAlphaHeader,
                std::string(whose) + " holds " + Count(static_cast<std::uint64_t>(size - 1), "byte", "bytes") +
                    " of alpha without compression, fewer than the " + std::to_string(pixels) + " pixels of the " +
                    SizeText(image.first, image.second) + " image: its alpha cannot be decoded");
}

void TWebpChecks::CheckFrames(const TWebpExtended& header, TCheckReader& reader, TFindings& findings) {
  for (std::size_t number = 0; number < Frames.size(); ++number)
    CheckFrame(number, Frames[number], header, reader, findings);
}

void TWebpChecks::CheckFrame(std::size_t number, const TSeenChunk& frame, const TWebpExtended& canvas,
                             TCheckReader& reader, TFindings& findings) {
  // The read is limited to the frame's own data, so a short ANMF does not borrow bytes from the
  // next chunk. If no header can be parsed, the frame is left here; CheckSizes has its own note
  // for one that is too short.
  const TCheckBytes bytes = reader.Read(frame.Pos, std::min<std::int64_t>(frame.DataSize(), kWebpFrameHeaderBytes));
  const auto header = ParseWebpFrameHeader(bytes.Span(), reader.MSBFirst());
  if (!header) return;
  const std::string name = "frame " + std::to_string(number);
  // Added in 64 bits so that the sums cannot wrap. Touching the edge is allowed: on a canvas 1000
  // wide, 500 + 500 fits and 600 + 500 is reported.
  const std::uint64_t right = std::uint64_t{header->X} + header->Width;
  const std::uint64_t bottom = std::uint64_t{header->Y} + header->Height;
  if (right > canvas.CanvasWidth || bottom > canvas.CanvasHeight)
    findings.Fact(frame.Node, frame.Pos, TNoteKind::WebpFrameOutside,
                  name + ", of " + SizeText(header->Width, header->Height) + " at " + std::to_string(header->X) + "," +
                      std::to_string(header->Y) + ", reaches past the canvas of " +
                      SizeText(canvas.CanvasWidth, canvas.CanvasHeight));
  // Offset 15 is the flags byte, the last of the frame's header.
  if (header->Reserved())
    findings.Fact(frame.Node, frame.Pos + 15, TNoteKind::WebpReservedBits,
                  "the reserved bits of " + name + "'s flags are not 0 (flags " + Hex(header->Flags, 2) +
                      "); readers pass them over");
  CheckFrameData(number, frame, *header, reader, findings);
}

// A frame's data: an optional alpha chunk, then one bitstream, with
// unknown chunks beside them.
void TWebpChecks::CheckFrameData(std::size_t number, const TSeenChunk& frame, const TWebpFrameHeader& header,
                                 TCheckReader& reader, TFindings& findings) {
  const std::string name = "frame " + std::to_string(number);
  // The end of the ANMF data, which nothing inside the frame may pass.
  const std::int64_t end = frame.Pos + frame.DataSize();
  std::vector<TInnerChunk> chunks;
  // Goes on only while a whole chunk header still fits in the frame, and stops at the limit on
  // chunks, so a frame full of tiny ones cannot make this run long.
  for (std::int64_t pos = frame.Pos + static_cast<std::int64_t>(kWebpFrameHeaderBytes);
       pos + kHeaderBytes <= end && chunks.size() < kFrameChunksChecked;) {
    const auto found = reader.HeaderAt(pos);
    if (!found) break;
    // The size is cut to what the frame still holds: a chunk whose header starts 20 bytes before
    // the end and claims 50 bytes is kept with 12. Later reads and comparisons then stay inside
    // this frame.
    chunks.push_back({found->Id, pos + kHeaderBytes, std::min<std::int64_t>(found->Size, end - pos - kHeaderBytes)});
    // Moves on by the size as declared, not as cut, so an oversized chunk ends the loop. RIFF pads
    // odd data with one byte: a size of 5 moves 8 + 5 + 1 = 14 bytes.
    pos += kHeaderBytes + found->Size + (found->Size & 1);
  }
  // The first of each kind is the one examined. The chunks were added in file order, so comparing
  // the two iterators below tells which comes first in the file.
  const auto bitstream =
      std::find_if(chunks.begin(), chunks.end(), [](const TInnerChunk& chunk) { return IsBitstream(chunk.Id); });
  const auto alpha =
      std::find_if(chunks.begin(), chunks.end(), [](const TInnerChunk& chunk) { return chunk.Id == "ALPH"; });
  const auto bitstreams =
      std::count_if(chunks.begin(), chunks.end(), [](const TInnerChunk& chunk) { return IsBitstream(chunk.Id); });
  // No bitstream is reported as well as several. The note goes on the start of the frame's data,
  // as with none there is no chunk to point at.
  if (bitstreams != 1)
    findings.Fact(
        frame.Node, frame.Pos + static_cast<std::int64_t>(kWebpFrameHeaderBytes), TNoteKind::WebpFrameData,
        name + "'s data hold " + std::to_string(bitstreams) + " bitstreams (VP8, VP8L), where a frame is one image");
  if (alpha != chunks.end() && bitstream != chunks.end() && alpha > bitstream)
    findings.Fact(frame.Node, alpha->Pos - kHeaderBytes, TNoteKind::WebpFrameData,
                  name + "'s ALPH comes after its bitstream; readers take the alpha only before it");
  // This is the size after cutting, so an ALPH whose header ends exactly at the frame's end counts
  // as empty too. An empty one has no header byte to read and must not reach CheckAlphaHeader.
  if (alpha != chunks.end() && alpha->Size < 1)
    findings.Fact(frame.Node, alpha->Pos - 4, TNoteKind::WebpChunkSize,
                  name + "'s ALPH holds 0 bytes, fewer than the 1 of its header");
  else if (alpha != chunks.end())
    CheckAlphaHeader(frame, alpha->Pos, name + "'s alpha chunk", reader, findings);
  // All that follows needs a bitstream; its absence has been reported above.
  if (bitstream == chunks.end()) return;
  const TBitstream image = ReadBitstream(reader, bitstream->Id, bitstream->Pos, bitstream->Size);
  if (!image.Fault.empty())
    findings.Fact(frame.Node, bitstream->Pos, TNoteKind::WebpBitstreamHeader,
                  name + " cannot be decoded: " + image.Fault);
  // Alpha beside a lossy bitstream is the frame's transparency; beside a
  // lossless one it is passed over.
  if (alpha != chunks.end() && !image.Lossless && !FirstAlphaFrame) FirstAlphaFrame = number;
  // The test for at least 1 byte is repeated because the empty case above does not return, and
  // CheckRawAlpha takes the header byte off the size.
  if (alpha != chunks.end() && alpha->Size >= 1 && !image.Lossless && image.Size)
    CheckRawAlpha(frame, alpha->Pos, alpha->Size, *image.Size, name + "'s alpha chunk", reader, findings);
  if (alpha != chunks.end() && image.Lossless)
    findings.Hint(frame.Node, alpha->Pos - kHeaderBytes, TNoteKind::WebpAlphaWithLossless,
                  name +
                      "'s ALPH stands beside a VP8L bitstream, which carries its own alpha: readers pass ALPH "
                      "over");
  // The image is compared with the size in its own frame header, not with the canvas, since a
  // frame may cover only a part of it. Offset 6 is where that width and height start.
  if (image.Size && (image.Size->first != header.Width || image.Size->second != header.Height))
    findings.Fact(frame.Node, frame.Pos + 6, TNoteKind::WebpFrameSize,
                  name + " is " + SizeText(header.Width, header.Height) + " but its " +
                      (image.Lossless ? "VP8L" : "VP8") + " image is " +
                      SizeText(image.Size->first, image.Size->second));
}

// The chunks of fixed fields hold them all; later descriptions may add
// fields after them, which readers pass over.
void TWebpChecks::CheckSizes(TFindings& findings) {
  // Each chunk is held to a minimum only, never to an exact length. The note points at the size
  // field, four bytes before the data.
  const auto tooShort = [&](const TSeenChunk& chunk, std::string_view id, std::size_t least, std::string_view what) {
    if (chunk.DataSize() >= static_cast<std::int64_t>(least)) return;
    findings.Fact(chunk.Node, chunk.Pos - 4, TNoteKind::WebpChunkSize,
                  std::string(id) + " holds " + Count(static_cast<std::uint64_t>(chunk.DataSize()), "byte", "bytes") +
                      ", fewer than the " + std::to_string(least) + " of " + std::string(what));
  };
  // VP8X is measured without asking Seen(), as Finish calls this only once it was met. ALPH and
  // ANIM are optional and must be asked about first, or a missing chunk could be taken for a short
  // one.
  tooShort(Header.Chunk, "VP8X", kWebpExtendedBytes, "its flags and canvas");
  if (Alpha.Seen()) tooShort(Alpha.Chunk, "ALPH", 1, "its header");
  if (Anim.Seen()) tooShort(Anim.Chunk, "ANIM", kWebpAnimationBytes, "its background colour and loop count");
  for (const TSeenChunk& frame : Frames) tooShort(frame, "ANMF", kWebpFrameHeaderBytes, "a frame's header");
}

void TWebpChecks::CheckDuplicates(TFindings& findings) {
  // ANMF is not listed because an animation repeats it, nor are VP8 and VP8L, which CheckImages
  // counts together.
  for (const TPlaced* chunk : {&Header, &Icc, &Anim, &Exif, &Xmp}) {
    if (!chunk->Second.Seen()) continue;
    findings.Hint(chunk->Second.Node, chunk->Second.Pos - kHeaderBytes, TNoteKind::WebpDuplicateChunk,
                  "a second " + std::string(Named(chunk->Id)) +
                      " chunk, where the file has room for one: readers take the first");
  }
}

// Seen() is asked here for the chunk being judged, so callers may compare its Place freely. Any
// other chunk in the comparison is the caller's to check.
void TWebpChecks::OrderFact(const TPlaced& chunk, bool outOfPlace, std::string text, TFindings& findings) {
  if (chunk.Seen() && outOfPlace)
    findings.Fact(chunk.Chunk.Node, chunk.Chunk.Pos - kHeaderBytes, TNoteKind::WebpChunkOrder, std::move(text));
}

void TWebpChecks::CheckOrder(TFindings& findings) {
  // Starts past every recorded place, so without an image no ICCP can come after it. With VP8X at
  // 0, VP8 at 1 and ICCP at 2 it becomes 1, and ICCP is reported.
  std::size_t firstImage = Places;
  for (const TPlaced* chunk : {&Alpha, &Lossy, &Lossless, &FirstFrame})
    if (chunk->Seen()) firstImage = std::min(firstImage, chunk->Place);
  OrderFact(Header, Header.Place != 0, "VP8X is not the form's first chunk, where readers look for it", findings);
  OrderFact(Icc, Icc.Place > firstImage, "ICCP comes after the image, where it must come before it", findings);
  // Without the test for a frame, its default place of 0 would make an ANIM at place 1 look late.
  // The ALPH check below asks after the bitstream for the same reason.
  OrderFact(Anim, FirstFrame.Seen() && Anim.Place > FirstFrame.Place,
            "ANIM comes after the first ANMF frame, where it must come before the frames", findings);
  const TPlaced& still = Still();
  OrderFact(Alpha, still.Seen() && Alpha.Place > still.Place,
            "ALPH comes after the image's bitstream; readers take the alpha only before it", findings);
}

// Complete is worked out first because CheckFlag relies on it. A walk that ended normally is not
// enough: if the form claims to reach past the file's end, chunks may have been cut off, and none
// may be called missing.
void TWebpChecks::Finish(TCheckReader& reader, TFindings& findings) {
  Complete = findings.WalkedWhole() && FormEnd <= reader.FileSize();
  CheckDuplicates(findings);
  const TPlaced& image = Still();
  // Read once and handed to the checks that need it. Empty means that the form has no bitstream of
  // its own, which is normal for an animation.
  const std::optional<TBitstream> still =
      image.Seen() ? std::optional(ReadBitstream(reader, image.Id, image.Chunk.Pos, image.Chunk.DataSize()))
                   : std::nullopt;
  // Without VP8X there are no flags, canvas or required order to compare, so only the stray chunks
  // and the image itself are checked.
  if (!Header.Seen()) {
    CheckWithoutHeader(findings);
    CheckImages(false, findings);
    return CheckStill(reader, still, findings);
  }
  // Comes before parsing so that a VP8X too short to be parsed is still reported before the return
  // below.
  CheckSizes(findings);
  const TCheckBytes bytes =
      reader.Read(Header.Chunk.Pos, std::min<std::int64_t>(Header.Chunk.DataSize(), kWebpExtendedBytes));
  const auto header = ParseWebpExtended(bytes.Span(), reader.MSBFirst());
  if (!header) return;
  // The flag alone decides which checks follow, not the presence of ANIM or ANMF chunks.
  const bool animated = header->Has(kWebpAnimationFlag);
  CheckFlags(*header, findings);
  CheckReserved(*header, findings);
  CheckImages(animated, findings);
  if (animated) {
    // No image size is passed, as an animation's frames may be smaller than the canvas; CheckFrame
    // tests that each lies inside it.
    CheckCanvas(*header, std::nullopt, findings);
    CheckFrames(*header, reader, findings);
    // The flag is set if any frame holds alpha: a frame's alpha chunk says it does.
    if (FirstAlphaFrame && !header->Has(kWebpAlphaFlag))
      findings.Fact(Header.Chunk.Node, Header.Chunk.Pos, TNoteKind::WebpFlags,
                    "frame " + std::to_string(*FirstAlphaFrame) +
                        " holds an alpha chunk (ALPH) but VP8X's flags do not say the image has alpha");
  } else {
    CheckStillAlpha(*header, still, findings);
    CheckCanvas(*header, still, findings);
    CheckStill(reader, still, findings);
  }
  CheckOrder(findings);
}

}  // namespace

// Each form needs a new object: the notes taken during the walk are not cleared by Finish, so a
// second form would be mixed with the first.
std::unique_ptr<TFormChecks> WebpChecks(const TListedNode& root) { return std::make_unique<TWebpChecks>(root); }

}  // namespace ostrovane
