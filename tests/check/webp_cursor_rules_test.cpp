// Every rule of WebP and the animated cursor against a file a real tool
// wrote, changed in one place (a field, or a chunk moved, added or removed):
// it gets exactly the note of that rule, on the chunk it concerns, whether
// the checks are fed from the tree or from the streamed walk. A change
// the format allows gets none.
#include <fstream>
#include <functional>
#include <iterator>
#include <span>

#include <gtest/gtest.h>

#include "check/check_file.h"
#include "check_lines.h"
#include "chunks/open_file.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

using namespace std::string_literals;

std::uint32_t Le(const std::string& bytes, std::size_t at, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// A chunk as a list of chunks holds it: a list's data start with its type.
struct TPart {
  std::string Id;
  std::string Data;
};

std::vector<TPart> Parts(const std::string& bytes, std::size_t from) {
  std::vector<TPart> parts;
  for (std::size_t at = from; at + 8 <= bytes.size();) {
    const std::uint32_t size = Le(bytes, at + 4, 4);
    parts.push_back({bytes.substr(at, 4), bytes.substr(at + 8, size)});
    at += 8 + size + (size & 1);
  }
  return parts;
}

std::string Joined(const std::vector<TPart>& parts) {
  std::string bytes;
  for (const TPart& part : parts) bytes += Chunk(part.Id, part.Data);
  return bytes;
}

// A real file's form, its chunks to change one at a time.
struct TRealFile {
  std::string Type;
  std::vector<TPart> Chunks;

  std::string Bytes() const { return Form(Type, Joined(Chunks)); }
  std::size_t Find(const std::string& id, std::size_t nth = 0) const {
    for (std::size_t i = 0; i < Chunks.size(); ++i)
      if (Chunks[i].Id == id && nth-- == 0) return i;
    ADD_FAILURE() << "no " << id << " chunk";
    return 0;
  }
  std::string& Data(const std::string& id, std::size_t nth = 0) { return Chunks[Find(id, nth)].Data; }
  void Move(const std::string& id, std::size_t to) {
    const std::size_t from = Find(id);
    const TPart part = Chunks[from];
    Chunks.erase(Chunks.begin() + static_cast<std::ptrdiff_t>(from));
    Chunks.insert(Chunks.begin() + static_cast<std::ptrdiff_t>(to), part);
  }
  void Insert(std::size_t at, TPart part) {
    Chunks.insert(Chunks.begin() + static_cast<std::ptrdiff_t>(at), std::move(part));
  }
  void Remove(const std::string& id) { RemoveAt(Find(id)); }
  void RemoveAt(std::size_t at) { Chunks.erase(Chunks.begin() + static_cast<std::ptrdiff_t>(at)); }
};

std::string FixtureBytes(const std::string& name) {
  std::ifstream in(std::string(OSTROVANE_REAL_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TRealFile Real(const std::string& name) {
  const std::string bytes = FixtureBytes(name);
  return {bytes.substr(8, 4), Parts(bytes, 12)};
}

// An animation frame's data: its 16-byte header, then its chunks.
struct TFrame {
  std::string Header;
  std::vector<TPart> Chunks;
};
TFrame FrameOf(const std::string& data) { return {data.substr(0, 16), Parts(data, 16)}; }
std::string FrameData(const TFrame& frame) { return frame.Header + Joined(frame.Chunks); }
void ChangeFrame(std::string& data, const std::function<void(TFrame&)>& change) {
  TFrame frame = FrameOf(data);
  change(frame);
  data = FrameData(frame);
}

std::vector<std::string> NotesOf(const std::string& bytes) {
  const TTempFile file(bytes);
  return TreeCheckLines(file.Path());
}

std::vector<std::string> StreamedNotesOf(const std::string& bytes) {
  const TTempFile file(bytes);
  return StreamedCheckLines(file.Path());
}

struct TRuleCase {
  std::string Rule;  // the note's kind, and what was changed
  std::string Fixture;
  std::function<void(TRealFile&)> Change;
  std::vector<std::string> Notes;
};
void PrintTo(const TRuleCase& row, std::ostream* out) { *out << row.Rule; }

class Rules : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(Rules, OneChangeToARealFileGivesExactlyTheNoteOfItsRule) {
  TRealFile file = Real(GetParam().Fixture);
  ASSERT_FALSE(file.Chunks.empty()) << GetParam().Fixture;
  ASSERT_EQ(NotesOf(file.Bytes()), std::vector<std::string>{}) << "the real file as it is";
  GetParam().Change(file);
  EXPECT_EQ(NotesOf(file.Bytes()), GetParam().Notes);
  EXPECT_EQ(StreamedNotesOf(file.Bytes()), GetParam().Notes) << "from the streamed walk";
}

// The real files: a lossy still with alpha (VP8X ALPH VP8), a lossless
// still (VP8L), a lossy still with ICCP, EXIF and XMP, an animation of a
// lossless and two lossy frames, and one of two frames with alpha.
const std::string kAlpha = "cwebp-alpha.webp";
const std::string kLossy = "cwebp-lossy.webp";
const std::string kLossless = "cwebp-lossless.webp";
const std::string kExtended = "webpmux-extended.webp";
const std::string kAnimated = "img2webp-animated.webp";
const std::string kAlphaAnimated = "img2webp-alpha-animated.webp";

INSTANTIATE_TEST_SUITE_P(
    Webp, Rules,
    ::testing::Values(
        TRuleCase{
            "webp-flags: an ICC profile not flagged",
            kExtended,
            [](TRealFile& f) { f.Data("VP8X")[0] &= ~0x20; },
            {"VP8X @20 webp-flags: the file holds an ICCP chunk but VP8X's flags do not say it has an ICC profile"}},
        TRuleCase{"webp-flags: an ANIM not flagged is passed over, the frames are hinted at",
                  kAnimated,
                  [](TRealFile& f) { f.Data("VP8X")[0] &= ~0x02; },
                  {"VP8X @20 webp-flags hint: the file holds ANMF frames but VP8X's flags do not say it has an "
                   "animation"}},
        TRuleCase{"webp-flags: extended chunks without VP8X",
                  kAlpha,
                  [](TRealFile& f) { f.Remove("VP8X"); },
                  {"ALPH @12 webp-flags: the file holds ALPH but no VP8X header, which alone declares it: readers pass "
                   "it over"}},
        TRuleCase{"webp-canvas: the canvas against the still image",
                  kAlpha,
                  [](TRealFile& f) { f.Data("VP8X")[4] = 20; },
                  {"VP8X @24 webp-canvas: VP8X gives a canvas of 21x16 but the VP8 image is 16x16"}},
        TRuleCase{"webp-canvas: a canvas of more pixels than 32 bits count",
                  kAnimated,
                  [](TRealFile& f) { f.Data("VP8X").replace(4, 6, "\xFF\xFF\x00\xFF\xFF\x00"s); },
                  {"VP8X @24 webp-canvas: VP8X gives a canvas of 65536x65536, 4294967296 pixels, more than the "
                   "4294967295 a canvas may have"}},
        TRuleCase{"webp-frame-outside: a frame moved past the canvas",
                  kAnimated,
                  [](TRealFile& f) { f.Data("ANMF", 2)[0] = 4; },
                  {"ANMF @288 webp-frame-outside: frame 2, of 16x3 at 8,12, reaches past the canvas of 16x16"}},
        TRuleCase{"webp-chunk-order: ICCP after the image",
                  kExtended,
                  [](TRealFile& f) { f.Move("ICCP", 2); },
                  {"ICCP @258 webp-chunk-order: ICCP comes after the image, where it must come before it"}},
        TRuleCase{"webp-chunk-order: ALPH after the bitstream",
                  kAlpha,
                  [](TRealFile& f) { f.Move("ALPH", 2); },
                  {"ALPH @132 webp-chunk-order: ALPH comes after the image's bitstream; readers take the alpha only "
                   "before it"}},
        TRuleCase{"webp-chunk-order: ANIM after the first frame",
                  kAnimated,
                  [](TRealFile& f) { f.Move("ANIM", 2); },
                  {"ANIM @156 webp-chunk-order: ANIM comes after the first ANMF frame, where it must come before the "
                   "frames"}},
        TRuleCase{"webp-chunk-order: VP8X after ICCP",
                  kExtended,
                  [](TRealFile& f) { f.Move("VP8X", 1); },
                  {"VP8X @152 webp-chunk-order: VP8X is not the form's first chunk, where readers look for it"}},
        TRuleCase{"webp-chunk-order: metadata and unknown chunks may stand anywhere",
                  kExtended,
                  [](TRealFile& f) {
                    f.Move("EXIF", 1);
                    f.Move("XMP ", 2);
                    f.Insert(4, {"JUNK", "abcd"});
                  },
                  {}},
        TRuleCase{"webp-reserved-bits: VP8X's flags",
                  kAlpha,
                  [](TRealFile& f) { f.Data("VP8X")[0] |= 0x01; },
                  {"VP8X @20 webp-reserved-bits: VP8X's reserved bits are not 0 (flags 0x11, then 0x000000); readers "
                   "pass them over"}},
        TRuleCase{"webp-reserved-bits: VP8X's three bytes",
                  kExtended,
                  [](TRealFile& f) { f.Data("VP8X")[2] = 1; },
                  {"VP8X @20 webp-reserved-bits: VP8X's reserved bits are not 0 (flags 0x2C, then 0x000100); readers "
                   "pass them over"}},
        TRuleCase{"webp-reserved-bits: a frame's flags",
                  kAnimated,
                  [](TRealFile& f) { f.Data("ANMF", 1)[15] |= 0x10; },
                  {"ANMF @193 webp-reserved-bits: the reserved bits of frame 1's flags are not 0 (flags 0x10); readers "
                   "pass them over"}},
        TRuleCase{"webp-reserved-bits: the alpha header",
                  kAlpha,
                  [](TRealFile& f) { f.Data("ALPH")[0] |= 0x40; },
                  {"ALPH @38 webp-reserved-bits: the reserved bits of the alpha chunk's header are not 0 (1); readers "
                   "pass them over"}},
        TRuleCase{"webp-duplicate-chunk: a second EXIF",
                  kExtended,
                  [](TRealFile& f) { f.Insert(5, f.Chunks[f.Find("EXIF")]); },
                  {"EXIF @670 webp-duplicate-chunk hint: a second EXIF chunk, where the file has room for one: readers "
                   "take the first"}},
        TRuleCase{"webp-duplicate-chunk: a second ICCP",
                  kExtended,
                  [](TRealFile& f) { f.Insert(2, f.Chunks[f.Find("ICCP")]); },
                  {"ICCP @170 webp-duplicate-chunk hint: a second ICCP chunk, where the file has room for one: readers "
                   "take the first"}},
        TRuleCase{"webp-duplicate-chunk: a second ANIM",
                  kAnimated,
                  [](TRealFile& f) { f.Insert(2, f.Chunks[f.Find("ANIM")]); },
                  {"ANIM @44 webp-duplicate-chunk hint: a second ANIM chunk, where the file has room for one: readers "
                   "take the first"}},
        TRuleCase{"webp-duplicate-chunk: a second VP8X",
                  kAlpha,
                  [](TRealFile& f) { f.Insert(1, f.Chunks[0]); },
                  {"VP8X @30 webp-duplicate-chunk hint: a second VP8X chunk, where the file has room for one: readers "
                   "take the first"}},
        TRuleCase{"webp-image-count: a second bitstream in a simple file",
                  kLossy,
                  [](TRealFile& f) { f.Insert(1, f.Chunks[0]); },
                  {"VP8  @240 webp-image-count: the form holds 2 bitstreams (VP8, VP8L), where a still image is one"}},
        TRuleCase{"webp-image-count: a still bitstream beside an animation's frames",
                  kAnimated,
                  [](TRealFile& f) { f.Insert(5, Real(kLossy).Chunks[0]); },
                  {"VP8  @388 webp-image-count: VP8 stands in the form of an animation, whose images are all inside "
                   "its ANMF frames"}},
        TRuleCase{
            "webp-frame-data: a frame without its bitstream",
            kAlphaAnimated,
            [](TRealFile& f) { ChangeFrame(f.Data("ANMF", 1), [](TFrame& frame) { frame.Chunks.pop_back(); }); },
            {"ANMF @282 webp-frame-data: frame 1's data hold 0 bitstreams (VP8, VP8L), where a frame is one image"}},
        TRuleCase{"webp-frame-data: a frame of two bitstreams",
                  kAnimated,
                  [](TRealFile& f) {
                    ChangeFrame(f.Data("ANMF", 2), [](TFrame& frame) { frame.Chunks.push_back(frame.Chunks[0]); });
                  },
                  {"ANMF @304 webp-frame-data: frame 2's data hold 2 bitstreams (VP8, VP8L), where a frame is one "
                   "image"}},
        TRuleCase{"webp-frame-data: a frame's alpha after its bitstream",
                  kAlphaAnimated,
                  [](TRealFile& f) {
                    ChangeFrame(f.Data("ANMF"), [](TFrame& frame) { std::swap(frame.Chunks[0], frame.Chunks[1]); });
                  },
                  {"ANMF @170 webp-frame-data: frame 0's ALPH comes after its bitstream; readers take the alpha only "
                   "before it"}},
        TRuleCase{"webp-frame-size: a frame's width against its bitstream's",
                  kAlphaAnimated,
                  [](TRealFile& f) { f.Data("ANMF")[6] = 11; },
                  {"ANMF @58 webp-frame-size: frame 0 is 12x13 but its VP8 image is 13x13"}},
        TRuleCase{"webp-bitstream-header: a VP8 interframe for a still",
                  kLossy,
                  [](TRealFile& f) { f.Data("VP8 ")[0] |= 0x01; },
                  {"VP8  @20 webp-bitstream-header: the image cannot be decoded: its VP8 bitstream starts with an "
                   "interframe, not the key frame an image is"}},
        TRuleCase{
            "webp-bitstream-header: a frame's VP8 start code",
            kAnimated,
            [](TRealFile& f) { ChangeFrame(f.Data("ANMF", 1), [](TFrame& frame) { frame.Chunks[0].Data[3] = 0; }); },
            {"ANMF @202 webp-bitstream-header: frame 1 cannot be decoded: its VP8 key frame lacks the start code 9D 01 "
             "2A"}},
        TRuleCase{"webp-bitstream-header: the VP8L signature",
                  kLossless,
                  [](TRealFile& f) { f.Data("VP8L")[0] = 0x2E; },
                  {"VP8L @20 webp-bitstream-header: the image cannot be decoded: its VP8L bitstream starts with 0x2E, "
                   "not the signature 0x2F"}},
        TRuleCase{"webp-bitstream-header: the VP8L version",
                  kLossless,
                  [](TRealFile& f) { f.Data("VP8L")[4] |= 0x20; },
                  {"VP8L @20 webp-bitstream-header: the image cannot be decoded: its VP8L bitstream is of version 1, "
                   "where only 0 is known"}},
        TRuleCase{"webp-alpha-header: an unknown compression",
                  kAlpha,
                  [](TRealFile& f) { f.Data("ALPH")[0] |= 0x03; },
                  {"ALPH @38 webp-alpha-header: the alpha chunk gives compression method 3, where only 0 (none) and 1 "
                   "(lossless) are known: its alpha cannot be decoded"}},
        TRuleCase{"webp-alpha-header: an unknown pre-processing",
                  kAlpha,
                  [](TRealFile& f) { f.Data("ALPH")[0] = static_cast<char>((f.Data("ALPH")[0] & ~0x30) | 0x20); },
                  {"ALPH @38 webp-alpha-header hint: the alpha chunk gives pre-processing 2, where only 0 (none) and 1 "
                   "(level reduction) are known; readers need not use it"}},
        TRuleCase{"webp-alpha-with-lossless: a still's alpha beside VP8L",
                  kAlpha,
                  [](TRealFile& f) { f.Chunks[f.Find("VP8 ")] = Real(kLossless).Chunks[0]; },
                  {"ALPH @30 webp-alpha-with-lossless hint: ALPH stands beside a VP8L bitstream, which carries its own "
                   "alpha: readers pass ALPH over"}},
        TRuleCase{"webp-alpha-with-lossless: a frame's alpha beside VP8L",
                  kAnimated,
                  [](TRealFile& f) {
                    ChangeFrame(f.Data("ANMF"), [](TFrame& frame) {
                      frame.Chunks.insert(frame.Chunks.begin(), {"ALPH", "\x01"s + std::string(8, 'a')});
                    });
                  },
                  {"ANMF @68 webp-alpha-with-lossless hint: frame 0's ALPH stands beside a VP8L bitstream, which "
                   "carries its own alpha: readers pass ALPH over"}}),
    [](const auto& info) { return std::to_string(info.index); });

// The VP8 frame tag's bits under mask set to bits: the key frame flag (1),
// the version (3 bits), the shown flag, then the first partition's size.
void SetVp8Tag(TRealFile& file, std::uint32_t mask, std::uint32_t bits) {
  std::string& vp8 = file.Data("VP8 ");
  const std::uint32_t tag = (Le(vp8, 0, 3) & ~mask) | bits;
  for (std::size_t i = 0; i < 3; ++i) vp8[i] = static_cast<char>(tag >> (8 * i));
}

INSTANTIATE_TEST_SUITE_P(
    WebpHeaders, Rules,
    ::testing::Values(
        TRuleCase{"webp-bitstream-header: a VP8 version past 3",
                  kLossy,
                  [](TRealFile& f) { SetVp8Tag(f, 0x0E, 4 << 1); },
                  {"VP8  @20 webp-bitstream-header: the image cannot be decoded: its VP8 frame is of version 4, where "
                   "only 0 to 3 are defined"}},
        TRuleCase{"webp-bitstream-header: a VP8 key frame not to be shown",
                  kLossy,
                  [](TRealFile& f) { SetVp8Tag(f, 0x10, 0); },
                  {"VP8  @20 webp-bitstream-header: the image cannot be decoded: its VP8 key frame is marked as not to "
                   "be shown"}},
        TRuleCase{"webp-bitstream-header: a VP8 first partition past the chunk",
                  kLossy,
                  [](TRealFile& f) { SetVp8Tag(f, 0xFFFFE0, 211 << 5); },
                  {"VP8  @20 webp-bitstream-header: the image cannot be decoded: its VP8 frame's first partition of "
                   "211 bytes reaches past the 220 bytes of the bitstream"}},
        TRuleCase{"webp-chunk-size: VP8X cut short",
                  kAlpha,
                  [](TRealFile& f) { f.Data("VP8X").resize(8); },
                  {"VP8X @16 webp-chunk-size: VP8X holds 8 bytes, fewer than the 10 of its flags and canvas"}},
        // Later descriptions may add fields: readers pass them over.
        TRuleCase{"webp-chunk-size: VP8X with fields after its own",
                  kAlpha,
                  [](TRealFile& f) { f.Data("VP8X") += "\0\0"s; },
                  {}},
        TRuleCase{"webp-chunk-size: ANIM cut short",
                  kAnimated,
                  [](TRealFile& f) { f.Data("ANIM").resize(4); },
                  {"ANIM @34 webp-chunk-size: ANIM holds 4 bytes, fewer than the 6 of its background colour and loop "
                   "count"}},
        TRuleCase{"webp-alpha-header: raw alpha of fewer bytes than pixels",
                  kAlpha,
                  [](TRealFile& f) { f.Data("ALPH")[0] &= ~0x03; },
                  {"ALPH @38 webp-alpha-header: the alpha chunk holds 84 bytes of alpha without compression, fewer "
                   "than the 256 pixels of the 16x16 image: its alpha cannot be decoded"}},
        TRuleCase{"webp-chunk-size: an empty alpha chunk",
                  kAlpha,
                  [](TRealFile& f) { f.Data("ALPH").clear(); },
                  {"ALPH @34 webp-chunk-size: ALPH holds 0 bytes, fewer than the 1 of its header"}},
        TRuleCase{"webp-flags: an animation frame's alpha not flagged",
                  kAlphaAnimated,
                  [](TRealFile& f) { f.Data("VP8X")[0] &= ~0x10; },
                  {"VP8X @20 webp-flags: frame 0 holds an alpha chunk (ALPH) but VP8X's flags do not say the image has "
                   "alpha"}}),
    [](const auto& info) { return std::to_string(info.index); });

// A cursor of two icons shown in five steps, with rates and a sequence.
const std::string kCursor = "script-cursor.ani";

// The icons are chunks of the frame list.
void ChangeIcon(TRealFile& file, std::size_t nth, const std::function<void(std::string&)>& change) {
  std::string& list = file.Data("LIST", 1);
  std::vector<TPart> icons = Parts(list, 4);
  change(icons[nth].Data);
  list = list.substr(0, 4) + Joined(icons);
}

INSTANTIATE_TEST_SUITE_P(
    Cursor, Rules,
    ::testing::Values(
        TRuleCase{"cursor-frame-count: a frame more than the icons",
                  kCursor,
                  [](TRealFile& f) { f.Data("anih")[4] = 3; },
                  {"anih @80 cursor-frame-count: anih says 3 frames but the frame list (fram) holds 2 icons"}},
        TRuleCase{"cursor-step-count: a rate fewer than the steps",
                  kCursor,
                  [](TRealFile& f) { f.Data("rate").resize(16); },
                  {"anih @84 cursor-step-count: anih says 5 steps but its rates (rate) hold 4 entries"}},
        TRuleCase{"cursor-sequence-frame: a step naming a frame that is not there",
                  kCursor,
                  [](TRealFile& f) { f.Data("seq ")[8] = 5; },
                  {"seq  @156 cursor-sequence-frame: step 2 shows frame 5, but frames count from 0 and anih says there "
                   "are 2 frames"}},
        TRuleCase{"cursor-header-size: a header size other than 36",
                  kCursor,
                  [](TRealFile& f) { f.Data("anih")[0] = 32; },
                  {"anih @76 cursor-header-size: anih gives its header size as 32 bytes, where the header is 36"}},
        TRuleCase{"cursor-header-size: a header cut to 32 bytes",
                  kCursor,
                  [](TRealFile& f) { f.Data("anih").resize(32); },
                  {"anih @76 cursor-header-size: anih holds 32 bytes, fewer than the 36 of its header"}},
        TRuleCase{"cursor-frame-count: a chunk of the frame list that is not an icon is no frame",
                  kCursor,
                  [](TRealFile& f) { f.Data("LIST", 1) += Chunk("JUNK", "ab"); },
                  {}},
        TRuleCase{"cursor-flags: a sequence not flagged",
                  kCursor,
                  [](TRealFile& f) { f.Data("anih")[32] = 1; },
                  {"anih @108 cursor-flags: the file holds a seq chunk but anih's flags do not say the steps follow "
                   "one"}},
        TRuleCase{
            "cursor-flags: a sequence flagged and removed",
            kCursor,
            [](TRealFile& f) { f.Remove("seq "); },
            {"anih @84 cursor-step-count: anih says 5 steps but without a sequence (seq) each of its 2 frames is one "
             "step",
             "anih @108 cursor-flags: anih's flags say the steps follow a sequence but the file holds no seq chunk"}},
        TRuleCase{"cursor-icon-header: a frame that is not an icon",
                  kCursor,
                  [](TRealFile& f) { ChangeIcon(f, 1, [](std::string& icon) { icon[2] = 3; }); },
                  {"icon @1346 cursor-icon-header: frame 1 does not start as an icon or cursor (reserved 0, type 3), "
                   "though anih's flags say its frames are icons"}},
        TRuleCase{"cursor-icon-header: an icon of no images",
                  kCursor,
                  [](TRealFile& f) { ChangeIcon(f, 0, [](std::string& icon) { icon[4] = 0; }); },
                  {"icon @192 cursor-icon-header: frame 0's icon header holds no image"}}),
    [](const auto& info) { return std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    CursorChunks, Rules,
    ::testing::Values(
        TRuleCase{"cursor-icon-header: an image past its icon chunk",
                  kCursor,
                  [](TRealFile& f) { ChangeIcon(f, 1, [](std::string& icon) { icon[15] = 0x10; }); },
                  {"icon @1360 cursor-icon-header: frame 1's image 0 of 4200 bytes at 22 reaches past the 1150 bytes "
                   "of its icon chunk"}},
        TRuleCase{"cursor-reserved-bits: a flag no flag names",
                  kCursor,
                  [](TRealFile& f) { f.Data("anih")[32] |= 0x08; },
                  {"anih @108 cursor-reserved-bits hint: anih's flags set 0x00000008, which no flag names: only the "
                   "icon and sequence flags are defined"}},
        TRuleCase{"cursor-required-chunk: no header",
                  kCursor,
                  [](TRealFile& f) { f.Remove("anih"); },
                  {"RIFF:ACON @8 cursor-required-chunk: the cursor holds no header (anih), which says how to show its "
                   "frames"}},
        TRuleCase{
            "cursor-required-chunk: no frame list",
            kCursor,
            [](TRealFile& f) { f.RemoveAt(f.Find("LIST", 1)); },
            {"RIFF:ACON @8 cursor-required-chunk: the cursor holds no frame list (fram): it has nothing to show"}},
        TRuleCase{"cursor-duplicate-chunk: a second rate chunk",
                  kCursor,
                  [](TRealFile& f) {
                    f.Insert(f.Find("rate") + 1, {"rate", f.Data("rate")});
                  },
                  {"rate @140 cursor-duplicate-chunk: a second rate: a cursor holds one, and readers take the "
                   "first"}}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace ostrovane::testing
