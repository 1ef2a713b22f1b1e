// WAVE: the format against itself, and against the sound data and the
// chunks that count, mark or describe it (fact, cue, playlist, the
// associated data list, smpl, inst, bext). Each chunk is read once, by the
// one reader of its structure that the decoders use too.
#include <algorithm>
#include <bit>
#include <optional>
#include <unordered_set>
#include <vector>

#include "check/form_checks.h"
#include "check/wave_codec_rules.h"
#include "chunks/data_size64.h"
#include "chunks/scan_chunks.h"
#include "decode/display_text.h"
#include "decode/wave_format.h"
#include "decode/wave_records.h"

namespace ostrovane {

namespace {

// CheckFact compares a fact count with the data's frames for these two codings only.
constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kFloat = 0x0003;
// Offsets of the fields of a fmt chunk that a note points at.
constexpr std::int64_t kChannelsField = 2;
// These offsets count from the first byte of the chunk's data, as Field adds them to Chunk.Pos,
// and not from the chunk's header.
constexpr std::int64_t kRateField = 4;
constexpr std::int64_t kByteRateField = 8;
constexpr std::int64_t kBlockAlignField = 12;
constexpr std::int64_t kBitsField = 14;
constexpr std::int64_t kValidBitsField = 18;
constexpr std::int64_t kChannelMaskField = 20;
// Labels read after the walk: a file of more is checked by its first ones.
constexpr std::size_t kLabelsKept = 1024;

std::string Frames(std::uint64_t frames) { return Count(frames, "frame", "frames"); }

// A chunk of the form and where it came among the form's chunks; the
// second of a kind that the form holds once. The sound is a data chunk
// or a wavl list of data and silence chunks, whose frames are not counted.
struct TWaveChunk {
  // Stays unseen when a wavl list stands for the sound. Checks that need the data's size or bytes
  // must therefore test Chunk.Seen(), while checks of presence and order use Seen(), which is true
  // for either.
  TSeenChunk Chunk;
  // Means something only once Seen() is true: a chunk that was never met has place 0 too, the same
  // as the form's first chunk.
  std::size_t Place = 0;
  TSeenChunk Second;
  bool List = false;
  bool SecondList = false;

  // The first call fills the chunk's own fields and later calls go to Second.
  void See(const TListedNode& node, std::size_t place, bool list = false) {
    if (Seen()) {
      // This must run before Second takes the node. After that Second counts as seen, so a third
      // chunk cannot change what SecondList says of the second.
      if (!Second.Seen()) SecondList = list;
      Second.SeeFirst(node);
      return;
    }
    List = list;
    if (!list) Chunk.SeeFirst(node);
    // Set for a plain chunk as well as for a list, since Seen() and Node() rest on it in both
    // cases.
    ListNode = {node.Id, node.Pos, node.Size};
    Place = place;
  }
  bool Seen() const { return ListNode.Seen(); }
  // The chunk, or the list that stands for it.
  const TSeenChunk& Node() const { return ListNode; }

 private:
  TSeenChunk ListNode;
};

// A labl, note or ltxt chunk of the associated data list.
struct TLabelChunk {
  TSeenChunk Chunk;
  bool Region = false;
};

// Works in two phases. During the walk, Node only notes where the chunks of interest stand and
// reads none of them. Finish then reads them through the reader and runs the checks, which share
// the noted chunks, the cue points by name and the frame count that CheckData works out. An
// instance serves one form, as its places, labels and cue points are never reset.
class TWaveChecks : public TFormChecks {
 public:
  explicit TWaveChecks(const TListedNode& root)
      : Root(root.Id),
        FormType(root.Pos - 4),
        FormEnd(root.FullSize < 0 ? -1 : root.Pos + root.FullSize),
        Wide(IsWideForm(root.Identifier)) {}

  // The form's own chunks, and the labels of its associated data lists.
  bool Node(const TListedNode& node, const TLineage& lineage) override {
    // Chunks at depth 2 are taken only from an adtl list, so a chunk called note or labl in some
    // other list is not mistaken for a label of a cue point.
    if (node.Depth == 2 && node.Kind == TNodeKind::Plain && lineage.InList(node, "adtl")) {
      SeeLabel(node);
      return false;
    }
    // From here on only the form's direct chunks matter. This keeps a data chunk inside a wavl
    // list from being noted as the form's own.
    if (node.Depth != 1) return false;
    if (IsList(node, "adtl")) return true;
    // The sound may come as a list of data and silence chunks instead.
    if (IsList(node, "wavl")) Data.See(node, Places++, true);
    // A list ends here. Of the lists only wavl has taken a place by now, so places count the plain
    // chunks and the wavl lists in the order they come.
    if (node.Kind != TNodeKind::Plain) return false;
    const std::size_t place = Places++;
    if (IsChunk(node, "fmt ")) Format.See(node, place);
    if (IsChunk(node, "data")) Data.See(node, place);
    if (IsChunk(node, "fact")) Fact.See(node, place);
    // A ds64 counts only as the first chunk of a 64-bit form; elsewhere it is passed over, and
    // FactFrames then does not defer to it.
    if (IsChunk(node, "ds64") && place == 0 && Wide) Ds64.SeeFirst(node);
    if (IsChunk(node, "cue ")) Cues.See(node, place);
    if (IsChunk(node, "plst")) Playlist.See(node, place);
    // The sampler, instrument and broadcast chunks fill Chunk directly instead of through See.
    // Their Seen(), Place and Second stay unset, so their checks must test Chunk.Seen(), and a
    // repeat of one gets no duplicate note.
    if (IsChunk(node, "smpl")) Sampler.Chunk.SeeFirst(node);
    if (IsChunk(node, "inst")) Instrument.Chunk.SeeFirst(node);
    if (IsChunk(node, "bext")) Broadcast.Chunk.SeeFirst(node);
    return false;
  }

  // The rules of the format on its own, for a format in another chunk.
  void CheckFormatIn(const TSeenChunk& chunk, const TWaveFormat& format, std::string_view holder, TFindings& findings) {
    // CheckFields places its notes through Format.Chunk and words them with Holder, so both must
    // be set before it runs. The format has to begin at the chunk's first data byte, or the field
    // offsets would point at the wrong bytes.
    Format.Chunk = chunk;
    Holder = holder;
    CheckFields(format, findings);
    CheckWaveCodec(format, chunk.Node, chunk.Pos, chunk.DataSize(), findings, holder);
  }

  // The order matters. ReadCues fills CuePlaces and CuesComplete, which CheckCueNames and
  // CheckRegions read later. Checks that need no format come first, so that a form with a missing
  // or unreadable fmt chunk still gets them. Those that need a frame count come last.
  void Finish(TCheckReader& reader, TFindings& findings) override {
    CheckPresence(reader, findings);
    CheckDuplicates(findings);
    CheckRecordCount(Cues, "cue", kCuePointBytes, "cue point", "cue points", reader, findings);
    CheckRecordCount(Playlist, "plst", kPlaySegmentBytes, "segment", "segments", reader, findings);
    const auto cues = ReadCues(reader, findings);
    CheckCueNames(cues, reader, findings);
    CheckInstrument(reader, findings);
    CheckBroadcast(reader, findings);
    const auto sampler = CheckSampler(reader, findings);
    if (!Format.Chunk.Seen()) return;
    const TCheckBytes bytes =
        reader.Read(Format.Chunk.Pos, std::min(Format.Chunk.DataSize(), static_cast<std::int64_t>(kWaveFormatBytes)));
    const auto format = ParseWaveFormat(bytes.Span(), reader.MSBFirst());
    // Without a parsed format there is no frame size, so nothing below could measure the data.
    if (!format) return;
    CheckFields(*format, findings);
    CheckWaveCodec(*format, Format.Chunk.Node, Format.Chunk.Pos, Format.Chunk.DataSize(), findings);
    CheckFactPresent(*format, findings);
    const auto frames = CheckData(*format, findings);
    // Runs before the return below because a block coding has no fixed frame size and so gets no
    // frame count from CheckData. It works from the blocks instead.
    CheckBlockFact(*format, reader, findings);
    if (!frames) return;
    CheckFact(*format, *frames, reader, findings);
    if (cues) CheckCues(*cues, *frames, findings);
    if (sampler) CheckLoops(*sampler, *frames, findings);
    CheckRegions(cues, *frames, reader, findings);
  }

 private:
  // Keeps the three kinds that name a cue point and drops the rest of the list. Labels beyond the
  // first kLabelsKept are dropped without a note, which bounds the memory and the later reads for
  // a file with a great many of them.
  void SeeLabel(const TListedNode& node) {
    const bool region = IsChunk(node, "ltxt");
    if (!region && !IsChunk(node, "labl") && !IsChunk(node, "note")) return;
    if (Labels.size() >= kLabelsKept) return;
    TLabelChunk label{{}, region};
    label.Chunk.SeeFirst(node);
    Labels.push_back(label);
  }
  std::int64_t Field(std::int64_t offset) const { return Format.Chunk.Pos + offset; }
  // Points at a field inside the format's chunk, so Format.Chunk must have been set, either by the
  // walk or by CheckFormatIn.
  void FormatNote(std::int64_t offset, TNoteKind kind, std::string text, TFindings& findings) const {
    findings.Fact(Format.Chunk.Node, Field(offset), kind, std::move(text));
  }
  // Only what the reads took whole can be relied on: a cue chunk longer
  // than a read leaves its later points unknown.
  static bool ReadWhole(const TSeenChunk& chunk, const TCheckBytes& bytes) {
    // A chunk of 100 data bytes of which 60 were read gives false, and what its last 40 hold stays
    // unknown.
    return static_cast<std::int64_t>(bytes.Size()) >= chunk.DataSize();
  }

  void CheckPresence(TCheckReader& reader, TFindings& findings);
  void CheckDuplicates(TFindings& findings);
  void CheckFields(const TWaveFormat& format, TFindings& findings);
  void CheckLinearFields(const TWaveFormat& format, TFindings& findings);
  void CheckExtensible(const TWaveFormat& format, TFindings& findings);
  void CheckFactPresent(const TWaveFormat& format, TFindings& findings);
  void CheckRecordCount(const TWaveChunk& chunk, std::string_view name, std::size_t recordBytes,
                        std::string_view singular, std::string_view plural, TCheckReader& reader, TFindings& findings);
  std::optional<std::uint64_t> CheckData(const TWaveFormat& format, TFindings& findings);
  void CheckFact(const TWaveFormat& format, std::uint64_t frames, TCheckReader& reader, TFindings& findings);
  std::optional<std::uint64_t> FactFrames(TCheckReader& reader) const;
  void CheckBlockFact(const TWaveFormat& format, TCheckReader& reader, TFindings& findings);
  std::optional<TCueList> ReadCues(TCheckReader& reader, TFindings& findings);
  void CheckCueNames(const std::optional<TCueList>& cues, TCheckReader& reader, TFindings& findings);
  void CheckCues(const TCueList& cues, std::uint64_t frames, TFindings& findings);
  void CheckRegions(const std::optional<TCueList>& cues, std::uint64_t frames, TCheckReader& reader,
                    TFindings& findings);
  std::optional<TSampler> CheckSampler(TCheckReader& reader, TFindings& findings);
  void CheckLoops(const TSampler& sampler, std::uint64_t frames, TFindings& findings);
  void CheckInstrument(TCheckReader& reader, TFindings& findings);
  void CheckBroadcast(TCheckReader& reader, TFindings& findings);

  const NodeId Root;
  // Where notes about the form as a whole point, such as a missing chunk, which has no place of
  // its own.
  const std::int64_t FormType;
  const std::int64_t FormEnd;  // -1 for a negative form size, which leaves nothing walked
  std::string Holder = "fmt";  // the chunk that holds the format, as the notes name it
  // The place the next plain chunk or wavl list will take, and after the walk the number of them
  // met.
  std::size_t Places = 0;
  TWaveChunk Format, Data, Fact, Cues, Playlist, Sampler, Instrument, Broadcast;
  // A 64-bit form's ds64, its first chunk.
  const bool Wide;
  // Set by the walk only when Wide holds, so a test of Ds64.Seen() is enough to know that the form
  // is a 64-bit one.
  TSeenChunk Ds64;
  std::vector<TLabelChunk> Labels;
  // Where each cue point stands, by name, once the cue chunk is read.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> CuePlaces;
  // True only once ReadCues has every point that the cue chunk counts. While it is false, a name
  // missing from CuePlaces proves nothing.
  bool CuesComplete = false;
};

void TWaveChecks::CheckPresence(TCheckReader& reader, TFindings& findings) {
  // Only a form walked to its end lacks what the walk did not meet; the
  // walk says why it did not get there.
  if (findings.WalkedWhole() && FormEnd >= 0 && FormEnd <= reader.FileSize()) {
    // Absence is claimed only under the test above: a walk cut short, or a form that says it ends
    // past the file's end, may have the chunk further on.
    if (!Format.Chunk.Seen())
      findings.Fact(Root, FormType, TNoteKind::WaveMissingChunk,
                    "the WAVE form holds no fmt chunk, which says how to read its sound");
    if (!Data.Seen())
      findings.Fact(Root, FormType, TNoteKind::WaveMissingChunk, "the WAVE form holds no data chunk: it has no sound");
  }
  // This needs no complete walk, since the order of two chunks already met cannot change. Both
  // must be seen, because the place of an unseen one is 0 and would compare as first.
  if (Format.Chunk.Seen() && Data.Seen() && Data.Place < Format.Place)
    findings.Fact(Data.Node().Node, Data.Node().Pos - 8, TNoteKind::WaveDataBeforeFormat,
                  std::string(Data.List ? "the wavl list of the sound" : "data") +
                      " comes before fmt, which the form requires first: a reader that streams the file meets the "
                      "sound before it knows how to read it");
}

// Gives one note for each kind however often it is repeated, placed at the second chunk's header,
// 8 bytes before its data.
void TWaveChecks::CheckDuplicates(TFindings& findings) {
  // Only chunks recorded through See belong in this table, as nothing else fills Second.
  const std::pair<const TWaveChunk*, std::string_view> once[] = {
      {&Format, "fmt"}, {&Fact, "fact"}, {&Data, "data"}, {&Cues, "cue"}, {&Playlist, "plst"}};
  for (const auto& [chunk, name] : once) {
    if (!chunk->Second.Seen()) continue;
    // The sound is one data chunk or one wavl list, never both.
    const std::string what = chunk != &Data                 ? "a second " + std::string(name) + " chunk"
                             : Data.SecondList && Data.List ? std::string("a second wavl list")
                             : Data.SecondList || Data.List ? std::string("a data chunk and a wavl list")
                                                            : std::string("a second data chunk");
    findings.Fact(chunk->Second.Node, chunk->Second.Pos - 8, TNoteKind::WaveDuplicateChunk,
                  what + (chunk == &Data ? ": a WAVE form holds its sound once" : ": a WAVE form holds one") +
                      ", and readers take the first");
  }
}

// Zero channels or a zero rate is a fault in any coding. The sizes are compared only for linear
// ones, where they follow from channels and bits; other codings are left to CheckWaveCodec.
void TWaveChecks::CheckFields(const TWaveFormat& format, TFindings& findings) {
  if (format.Channels == 0)
    FormatNote(kChannelsField, TNoteKind::WaveFormatEmpty, Holder + " says 0 channels", findings);
  if (format.SampleRate == 0)
    FormatNote(kRateField, TNoteKind::WaveFormatEmpty, Holder + " says a sample rate of 0 Hz", findings);
  if (!format.IsLinear()) return;
  if (format.BitsPerSample == 0) {
    FormatNote(kBitsField, TNoteKind::WaveFormatEmpty,
               Holder + " says 0 bits a sample for " + FormatName(format.Coding()) + ", which has no size without them",
               findings);
    // With no bits there is no sample size, so the comparisons below would only repeat this fault
    // in other words.
    return;
  }
  // Zero channels has its own note already, and a frame of no channels has no size to hold the
  // block align against.
  if (format.Channels != 0) CheckLinearFields(format, findings);
  if (format.FormatTag == kExtensibleFormat) CheckExtensible(format, findings);
}

// A frame of linear samples is each channel's sample in turn, each in
// whole bytes.
void TWaveChecks::CheckLinearFields(const TWaveFormat& format, TFindings& findings) {
  // Two channels of 16 bits make a frame of 4 bytes. Two channels of 12 bits do as well, because
  // each sample fills whole bytes.
  const std::uint32_t frame = format.FrameBytes();
  if (format.BlockAlign != frame)
    FormatNote(kBlockAlignField, TNoteKind::WaveBlockAlign,
               "block align is " + std::to_string(format.BlockAlign) + " but " +
                   Count(format.Channels, "channel", "channels") + " of " + std::to_string(format.BitsPerSample) +
                   (format.Channels == 1 ? " bits makes " : " bits make ") + std::to_string(frame),
               findings);
  // At 48000 frames a second, 4-byte frames make 192000 bytes a second. The product is taken in 64
  // bits so that a huge rate cannot wrap round and seem to match the field.
  const std::uint64_t rate = std::uint64_t{format.SampleRate} * frame;
  // A rate of 0 is left out, since CheckFields has already noted it.
  if (format.SampleRate != 0 && format.BytesPerSecond != rate)
    FormatNote(kByteRateField, TNoteKind::WaveByteRate,
               "byte rate is " + std::to_string(format.BytesPerSecond) + " but " + std::to_string(format.SampleRate) +
                   " frames a second of " + Count(frame, "byte", "bytes") + " make " + std::to_string(rate),
               findings);
}

void TWaveChecks::CheckExtensible(const TWaveFormat& format, TFindings& findings) {
  // The container is the sample's whole bytes: bits that are not whole
  // bytes are the codec rules' to say.
  const std::uint32_t container = format.SampleBytes() * 8;
  // 20 valid bits in a 24-bit container pass, while 24 valid bits in a 16-bit one do not. An
  // absent field is skipped, and so is a container of size 0.
  if (format.ValidBits && container != 0 && *format.ValidBits > container)
    FormatNote(kValidBitsField, TNoteKind::WaveValidBits,
               std::to_string(*format.ValidBits) + " valid bits do not fit in samples of " + std::to_string(container) +
                   " bits",
               findings);
  // Each set bit of the mask is one speaker, so a mask of 0x3 names two and is noted for a mono
  // format. Naming fewer speakers than there are channels passes, as does a missing mask, which
  // counts as none.
  const int speakers = format.ChannelMask ? std::popcount(*format.ChannelMask) : 0;
  if (speakers > format.Channels)
    FormatNote(kChannelMaskField, TNoteKind::WaveChannelMask,
               "the channel mask names " + Count(static_cast<std::uint64_t>(speakers), "speaker", "speakers") +
                   " for " + Count(format.Channels, "channel", "channels"),
               findings);
  // Between the last speaker and the bit that stands for all of them, the
  // bits are kept for speakers yet to be named.
  constexpr std::uint32_t kReservedSpeakers = 0x7FFC0000;
  // The constant covers bits 18 to 30 and leaves out bit 31. Of a mask of 0x00040003 only the part
  // 0x00040000 is reported. This is a hint and not a fact, because the channels can still be read.
  if (format.ChannelMask && (*format.ChannelMask & kReservedSpeakers) != 0)
    findings.Hint(Format.Chunk.Node, Field(kChannelMaskField), TNoteKind::WaveChannelMask,
                  "the channel mask sets " + Hex(*format.ChannelMask & kReservedSpeakers, 8) +
                      ", bits kept for speakers not yet named: readers leave those channels unplaced");
}

// A list of records says how many it holds, and its size says so too.
void TWaveChecks::CheckRecordCount(const TWaveChunk& chunk, std::string_view name, std::size_t recordBytes,
                                   std::string_view singular, std::string_view plural, TCheckReader& reader,
                                   TFindings& findings) {
  // The count itself takes 4 bytes, so a shorter chunk has none to compare. The test also rules
  // out a negative size before the cast below.
  if (!chunk.Chunk.Seen() || chunk.Chunk.DataSize() < 4) return;
  const auto count = reader.Read(chunk.Chunk.Pos, 4).U32(0);
  if (!count) return;
  // With 24-byte cue points a count of 2 needs 4 + 48 = 52 bytes. The sum is taken in 64 bits, so
  // the largest 32-bit count cannot wrap to a small size that happens to fit.
  const std::uint64_t needs = 4 + std::uint64_t{*count} * recordBytes;
  const auto holds = static_cast<std::uint64_t>(chunk.Chunk.DataSize());
  // Only an exact match passes. Both too few bytes and left-over ones are noted, each with its own
  // ending to the text.
  if (needs == holds) return;
  findings.Fact(chunk.Chunk.Node, chunk.Chunk.Pos, TNoteKind::WaveRecordCount,
                std::string(name) + " counts " + Count(*count, singular, plural) + ", " + std::to_string(needs) +
                    " bytes with the count, but holds " + std::to_string(holds) +
                    (needs > holds ? ": readers that trust the count read past it"
                                   : ": the bytes after its records are no " + std::string(singular)));
}

// A compressed coding counts its samples in a fact chunk: the data's size
// does not tell them. Only a coding known to be compressed is held to it.
void TWaveChecks::CheckFactPresent(const TWaveFormat& format, TFindings& findings) {
  // Data.Seen() takes in a wavl list too, so a compressed sound in a list also needs its fact
  // chunk. With no sound at all there is nothing to count, and CheckPresence deals with that.
  if (Fact.Chunk.Seen() || !Data.Seen() || format.IsLinear() || !IsKnownCoding(format.Coding())) return;
  findings.Fact(Format.Chunk.Node, Format.Chunk.Pos - 8, TNoteKind::WaveFactMissing,
                FormatName(format.Coding()) + " sound needs a fact chunk to count its samples, and the form has none");
}

// The data's frames, for a format whose frames have a size.
std::optional<std::uint64_t> TWaveChecks::CheckData(const TWaveFormat& format, TFindings& findings) {
  // A placeholder size that a writer to a pipe left counts nothing; the walk says so.
  if (!Data.Chunk.Seen() || !Data.Chunk.Counts()) return std::nullopt;
  const std::uint64_t bytes = static_cast<std::uint64_t>(Data.Chunk.Size);
  // LinearFrames gives no count for a coding without a fixed frame size. The remainder below
  // relies on that, as it divides by the frame's size.
  const auto frames = format.LinearFrames(bytes);
  if (!frames) return std::nullopt;
  const std::uint32_t frame = format.FrameBytes();
  // 1003 bytes in frames of 4 are 250 frames with 3 bytes over. The note points at the chunk's
  // size field, 4 bytes before its data.
  if (bytes % frame != 0)
    findings.Fact(Data.Chunk.Node, Data.Chunk.Pos - 4, TNoteKind::WavePartialFrame,
                  "data holds " + Count(bytes, "byte", "bytes") + ", not a whole number of " + std::to_string(frame) +
                      "-byte frames: " + Frames(*frames) + " and " + Count(bytes % frame, "byte", "bytes"));
  // Returned even after a partial frame was noted, so the later checks still have whole frames to
  // measure against.
  return frames;
}

// fact's count; in a 64-bit form a count of 0xFFFFFFFF defers to ds64's.
std::optional<std::uint64_t> TWaveChecks::FactFrames(TCheckReader& reader) const {
  const auto counted = ParseFactFrames(
      reader.Read(Fact.Chunk.Pos, std::min<std::int64_t>(Fact.Chunk.DataSize(), 4)).Span(), reader.MSBFirst());
  // Without a usable ds64 the marker value is returned as a plain count, the same as any other
  // number.
  if (!counted || *counted != kDeferredSize || !Ds64.Seen()) return counted;
  const auto ds64 = ParseDataSize64(
      reader.Read(Ds64.Pos, std::min<std::int64_t>(Ds64.DataSize(), static_cast<std::int64_t>(kDataSize64Bytes)))
          .Span(),
      reader.MSBFirst());
  // A ds64 that cannot be parsed leaves fact's own count standing.
  if (!ds64) return counted;
  return ds64->SampleCount;
}

void TWaveChecks::CheckFact(const TWaveFormat& format, std::uint64_t frames, TCheckReader& reader,
                            TFindings& findings) {
  // Other codings stop here even when CheckData found frames for them.
  if (!Fact.Chunk.Seen() || (format.Coding() != kPcm && format.Coding() != kFloat)) return;
  const auto counted = FactFrames(reader);
  // The two counts must agree exactly, unlike in CheckBlockFact, because the frames of these
  // codings follow from the data's size alone.
  if (!counted || *counted == frames) return;
  findings.Fact(
      Fact.Chunk.Node, Fact.Chunk.Pos, TNoteKind::WaveFactFrames,
      "fact counts " + Count(*counted, "sample frame", "sample frames") + " but data holds " + Frames(frames));
}

// A block coding's samples fit in its blocks. Writers pad the data with
// more than one block's worth (sox's GSM does), so fewer samples than the
// blocks hold say nothing.
void TWaveChecks::CheckBlockFact(const TWaveFormat& format, TCheckReader& reader, TFindings& findings) {
  const auto perBlock = format.SamplesInBlock();
  // Both the samples in a block and the block's size must be known and not 0: the size is the
  // divisor below. A placeholder data size gives no number of blocks.
  if (!Fact.Chunk.Seen() || !Data.Chunk.Seen() || !perBlock || *perBlock == 0 || format.BlockAlign == 0 ||
      !Data.Chunk.Counts())
    return;
  const auto counted = FactFrames(reader);
  if (!counted) return;
  // Rounds up, so that a cut last block counts as a full one and gives fact the benefit of the
  // doubt. 1000 bytes in blocks of 256 give (1000 + 255) / 256 = 4 blocks; at 505 samples each
  // that is at most 2020, and only a fact count of 2021 or more is noted.
  const std::uint64_t blocks =
      (static_cast<std::uint64_t>(Data.Chunk.Size) + format.BlockAlign - 1) / format.BlockAlign;
  const std::uint64_t most = blocks * *perBlock;
  if (*counted <= most) return;
  findings.Fact(Fact.Chunk.Node, Fact.Chunk.Pos, TNoteKind::WaveFactFrames,
                "fact counts " + Count(*counted, "sample frame", "sample frames") + " but data holds " +
                    Count(blocks, "block", "blocks") + " of " + std::to_string(*perBlock) + " samples, " +
                    std::to_string(most) + " at most");
}

// Besides parsing the points it fills CuePlaces and CuesComplete for the later checks, so it must
// run once, before them. An empty result means there are no points to rely on.
std::optional<TCueList> TWaveChecks::ReadCues(TCheckReader& reader, TFindings& findings) {
  if (!Cues.Chunk.Seen()) return std::nullopt;
  const TCheckBytes bytes = reader.Read(Cues.Chunk.Pos, Cues.Chunk.DataSize());
  auto cues = ParseCues(bytes.Span(), reader.MSBFirst());
  if (!cues) return std::nullopt;
  // Both halves are needed: the read may have stopped short of the chunk's end, and a chunk read
  // whole may still hold fewer points than it counts.
  CuesComplete = ReadWhole(Cues.Chunk, bytes) && cues->Points.size() == cues->Count;
  // Repeated names are gathered while the loop runs and told in a single note after it, instead of
  // one for each point.
  TFirstFault twice;
  for (const TCuePoint& point : cues->Points) {
    const auto same =
        std::find_if(CuePlaces.begin(), CuePlaces.end(), [&](const auto& place) { return place.first == point.Id; });
    // The first point of a name keeps it. A later one with the same name is noted but does not
    // replace its position, so regions are measured from the first.
    if (same == CuePlaces.end()) {
      CuePlaces.emplace_back(point.Id, point.SampleOffset);
      continue;
    }
    twice.Add(Cues.Chunk.Pos + static_cast<std::int64_t>(point.At), [&] {
      return "two cue points are named " + std::to_string(point.Id) + ": each cue point's name is its own";
    });
  }
  if (twice.Count > 0)
    findings.Fact(Cues.Chunk.Node, twice.Offset, TNoteKind::WaveCueDuplicateId,
                  twice.Said("cue points", "repeat a name"));
  return cues;
}

void TWaveChecks::CheckCueNames(const std::optional<TCueList>& cues, TCheckReader& reader, TFindings& findings) {
  // Without all of the cue points, a name not found may be one not read.
  const bool known = cues ? CuesComplete : findings.WalkEnded();
  if (!known) return;
  const std::string unnamed = cues ? "which the cue chunk does not hold" : "but the form has no cue chunk";
  // When ReadCues gave no list CuePlaces is empty, so each label and segment then counts as naming
  // an unknown point.
  const auto named = [&](std::uint32_t id) {
    return std::any_of(CuePlaces.begin(), CuePlaces.end(), [&](const auto& place) { return place.first == id; });
  };
  for (const TLabelChunk& label : Labels) {
    // The first 8 bytes are enough: the cue point's name and, in a region's chunk, the length
    // after it. The flag tells the parser which of the two layouts it has.
    const auto read =
        ParseCueLabel(reader.Read(label.Chunk.Pos, std::min<std::int64_t>(label.Chunk.DataSize(), 8)).Span(),
                      reader.MSBFirst(), label.Region);
    // A label too damaged to parse is passed over, as it names nothing that could be looked up.
    if (!read || named(read->CueId)) continue;
    findings.Fact(label.Chunk.Node, label.Chunk.Pos, TNoteKind::WaveCueUnknownId,
                  "it belongs to cue point " + std::to_string(read->CueId) + ", " + unnamed);
  }
  if (!Playlist.Chunk.Seen()) return;
  const TCheckBytes bytes = reader.Read(Playlist.Chunk.Pos, Playlist.Chunk.DataSize());
  const auto playlist = ParsePlaylist(bytes.Span(), reader.MSBFirst());
  if (!playlist) return;
  // Segments share one chunk and so share one note, while each label above is a chunk of its own
  // and gets its own.
  TFirstFault unknown;
  for (std::size_t i = 0; i < playlist->Segments.size(); ++i) {
    const TPlaySegment& segment = playlist->Segments[i];
    if (named(segment.CueId)) continue;
    unknown.Add(Playlist.Chunk.Pos + static_cast<std::int64_t>(segment.At), [&] {
      return "segment " + std::to_string(i) + " plays from cue point " + std::to_string(segment.CueId) + ", " + unnamed;
    });
  }
  if (unknown.Count > 0)
    findings.Fact(Playlist.Chunk.Node, unknown.Offset, TNoteKind::WaveCueUnknownId,
                  unknown.Said("segments", "name no cue point"));
}

// Needs no test of CuesComplete: a point that was read lies past the end whether or not others are
// missing.
void TWaveChecks::CheckCues(const TCueList& cues, std::uint64_t frames, TFindings& findings) {
  TFirstFault past;
  for (std::size_t point = 0; point < cues.Points.size(); ++point) {
    const TCuePoint& cue = cues.Points[point];
    // A point may stand exactly at the end. With 1000 frames, offset 1000 passes and 1001 is
    // noted. CheckLoops is stricter, since a loop plays the frames it names.
    if (cue.SampleOffset <= frames) continue;
    past.Add(Cues.Chunk.Pos + static_cast<std::int64_t>(cue.At + kCueOffsetField), [&] {
      return "cue point " + std::to_string(point + 1) + " (ID " + std::to_string(cue.Id) + ") stands at frame " +
             std::to_string(cue.SampleOffset) + ", past the " + Frames(frames) + " of data";
    });
  }
  if (past.Count > 0)
    findings.Fact(Cues.Chunk.Node, past.Offset, TNoteKind::WaveCuePastEnd, past.Said("cue points", "lie past it"));
}

// A labelled text's region and a playlist's segment run from their cue
// point for as many frames as they say.
void TWaveChecks::CheckRegions(const std::optional<TCueList>& cues, std::uint64_t frames, TCheckReader& reader,
                               TFindings& findings) {
  // Regions hold only a cue point's name, so without the points there is nowhere to measure from.
  if (!cues) return;
  // An unknown name gives nothing and ends that region's check in silence; names are
  // CheckCueNames' concern. A cue list that was read only in part is therefore no problem here.
  const auto start = [&](std::uint32_t id) -> std::optional<std::uint64_t> {
    for (const auto& [name, offset] : CuePlaces)
      if (name == id) return offset;
    return std::nullopt;
  };
  // Gives the start only for a region that begins within the data and ends beyond it. With 1000
  // frames, a start of 900 and a length of 100 pass, and a length of 101 does not. A start past
  // the end is left to CheckCues, so one fault is not told twice. The sum is in 64 bits and cannot
  // wrap.
  const auto past = [&](std::uint32_t id, std::uint32_t length) {
    const auto from = start(id);
    return from && *from <= frames && *from + length > frames ? from : std::nullopt;
  };
  for (const TLabelChunk& label : Labels) {
    if (!label.Region) continue;
    const auto read =
        ParseCueLabel(reader.Read(label.Chunk.Pos, std::min<std::int64_t>(label.Chunk.DataSize(), 8)).Span(),
                      reader.MSBFirst(), true);
    // A region whose length could not be read has no end to check.
    if (!read || !read->Length) continue;
    if (const auto from = past(read->CueId, *read->Length))
      findings.Fact(label.Chunk.Node, label.Chunk.Pos + 4, TNoteKind::WaveRegionPastEnd,
                    "its region of " + Frames(*read->Length) + " from frame " + std::to_string(*from) +
                        " runs past the " + Frames(frames) + " of data");
  }
  if (!Playlist.Chunk.Seen()) return;
  const auto playlist =
      ParsePlaylist(reader.Read(Playlist.Chunk.Pos, Playlist.Chunk.DataSize()).Span(), reader.MSBFirst());
  if (!playlist) return;
  TFirstFault runs;
  for (std::size_t i = 0; i < playlist->Segments.size(); ++i) {
    const TPlaySegment& segment = playlist->Segments[i];
    const auto from = past(segment.CueId, segment.Length);
    if (!from) continue;
    // The 4 skips the segment's cue name, so the note points at its length, the field that runs
    // too far.
    runs.Add(Playlist.Chunk.Pos + static_cast<std::int64_t>(segment.At) + 4, [&] {
      return "segment " + std::to_string(i) + " plays " + Frames(segment.Length) + " from frame " +
             std::to_string(*from) + ", past the " + Frames(frames) + " of data";
    });
  }
  if (runs.Count > 0)
    findings.Fact(Playlist.Chunk.Node, runs.Offset, TNoteKind::WaveRegionPastEnd, runs.Said("segments", "run past it"));
}

// The sampler's own fields: the manufacturer code says how many of its
// bytes count, the SMPTE offset is a time of the format it names.
std::optional<TSampler> TWaveChecks::CheckSampler(TCheckReader& reader, TFindings& findings) {
  // The checks here need no format, so they run even without a fmt chunk. The parsed sampler is
  // returned for CheckLoops, which needs the frame count as well.
  if (!Sampler.Chunk.Seen()) return std::nullopt;
  const TSeenChunk& chunk = Sampler.Chunk;
  const auto sampler = ParseSampler(reader.Read(chunk.Pos, chunk.DataSize()).Span(), reader.MSBFirst());
  if (!sampler) return std::nullopt;
  const auto fact = [&](std::int64_t field, TNoteKind kind, std::string text) {
    findings.Fact(chunk.Node, chunk.Pos + field, kind, std::move(text));
  };
  // The high byte is a length and not part of the code: 0x01000000 has 1 and passes, while
  // 0x02000000 has 2 and is noted. A code of 0 as a whole names no maker and is not checked.
  const std::uint32_t codeBytes = sampler->Manufacturer >> 24;
  if (sampler->Manufacturer != 0 && codeBytes != 1 && codeBytes != 3)
    fact(0, TNoteKind::WaveSamplerFields,
         "the manufacturer code's high byte is " + std::to_string(codeBytes) +
             ", but it counts the code's bytes, 1 or 3");
  if (sampler->UnityNote > 127)
    fact(12, TNoteKind::WaveSamplerFields,
         "the unity note is " + std::to_string(sampler->UnityNote) + ", past MIDI's notes 0 to 127");
  // A format other than 24, 25, 29 or 30 frames a second is to be
  // ignored, and its offset with it.
  const std::uint32_t format = sampler->SmpteFormat;
  const bool knownFormat = format == 24 || format == 25 || format == 29 || format == 30;
  // The hours are signed, hence the cast, and the other three bytes are not. An offset of
  // 0xFB1E0A05 is read as -5 hours, 30 minutes, 10 seconds and 5 frames.
  const auto hours = static_cast<std::int8_t>(sampler->SmpteOffset >> 24);
  const std::uint32_t minutes = sampler->SmpteOffset >> 16 & 0xFF, seconds = sampler->SmpteOffset >> 8 & 0xFF;
  const std::uint32_t frames = sampler->SmpteOffset & 0xFF;
  // Format 29 is the 30-frame drop-frame count, whose frames are still numbered 0 to 29, so frame
  // 29 must pass in it.
  const std::uint32_t perSecond = format == 29 ? 30 : format;
  if (knownFormat && (hours < -23 || hours > 23 || minutes > 59 || seconds > 59 || frames >= perSecond))
    fact(24, TNoteKind::WaveSamplerFields,
         "the SMPTE offset " + std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(seconds) +
             ":" + std::to_string(frames) + " is not a time of hours, minutes, seconds and frames");
  // With the 36-byte header and 24-byte loops, 2 loops and 10 bytes of sampler data need 36 + 48 +
  // 10 = 94 bytes. Only a chunk with too little room is noted; spare bytes at its end pass.
  const std::uint64_t needs =
      kSamplerHeaderBytes + std::uint64_t{sampler->LoopCount} * kSamplerLoopBytes + sampler->SamplerData;
  if (needs > static_cast<std::uint64_t>(chunk.DataSize()))
    fact(28, TNoteKind::WaveSamplerSize,
         Count(sampler->LoopCount, "loop", "loops") + " and " + Count(sampler->SamplerData, "byte", "bytes") +
             " of sampler data need " + std::to_string(needs) + " bytes, but the chunk holds " +
             std::to_string(chunk.DataSize()));
  // The two faults are gathered apart because they point at different fields and one loop may have
  // both.
  TFirstFault order, type;
  for (std::size_t i = 0; i < sampler->Loops.size(); ++i) {
    const TSamplerLoop& loop = sampler->Loops[i];
    // An end equal to the start passes: the end is itself played, so that is a loop of one frame.
    if (loop.End < loop.Start)
      order.Add(chunk.Pos + static_cast<std::int64_t>(loop.At) + 12, [&] {
        return "loop " + std::to_string(i + 1) + " ends at frame " + std::to_string(loop.End) +
               ", before its start at " + std::to_string(loop.Start);
      });
    // 0 to 2 are forward, alternating and backward; from 32 on, a maker's own.
    if (loop.Type > 2 && loop.Type < 32)
      type.Add(chunk.Pos + static_cast<std::int64_t>(loop.At) + 4, [&] {
        return "loop " + std::to_string(i + 1) + " is of type " + std::to_string(loop.Type) +
               ", which is reserved: 0 to 2 are the standard ones, 32 and up a maker's";
      });
  }
  if (order.Count > 0) findings.Fact(chunk.Node, order.Offset, TNoteKind::WaveLoopOrder, order.Said("loops", "do so"));
  if (type.Count > 0) findings.Fact(chunk.Node, type.Offset, TNoteKind::WaveLoopType, type.Said("loops", "are so"));
  return sampler;
}

void TWaveChecks::CheckLoops(const TSampler& sampler, std::uint64_t frames, TFindings& findings) {
  TFirstFault past;
  for (std::size_t i = 0; i < sampler.Loops.size(); ++i) {
    const TSamplerLoop& loop = sampler.Loops[i];
    // The loop's end is a frame played too: the last frame is one before the count.
    if (loop.Start < frames && loop.End < frames) continue;
    // A loop gets one fault even if both its ends are past, and the start is the one told. With
    // 1000 frames a loop from 0 to 999 passes, one from 0 to 1000 is noted at its end field, 12
    // bytes in, and one from 1000 at its start field, 8 bytes in.
    const bool startPast = loop.Start >= frames;
    past.Add(Sampler.Chunk.Pos + static_cast<std::int64_t>(loop.At) + (startPast ? 8 : 12), [&] {
      return "loop " + std::to_string(i + 1) + (startPast ? " starts" : " ends") + " at frame " +
             std::to_string(startPast ? loop.Start : loop.End) + ", past the last of the " + Frames(frames) +
             " of data";
    });
  }
  if (past.Count > 0)
    findings.Fact(Sampler.Chunk.Node, past.Offset, TNoteKind::WaveLoopPastEnd, past.Said("loops", "reach past it"));
}

void TWaveChecks::CheckInstrument(TCheckReader& reader, TFindings& findings) {
  if (!Instrument.Chunk.Seen()) return;
  const TSeenChunk& chunk = Instrument.Chunk;
  // The seven fields are one byte each, so no byte order is passed, and a field's number below is
  // also its offset in the chunk.
  const auto inst = ParseInstrument(reader.Read(chunk.Pos, std::min<std::int64_t>(chunk.DataSize(), 7)).Span());
  if (!inst) return;
  const auto fact = [&](std::int64_t field, std::string text) {
    findings.Fact(chunk.Node, chunk.Pos + field, TNoteKind::WaveInstrumentRange, std::move(text));
  };
  // Both bounds are allowed values. The value is taken as an int so that the signed fine tune and
  // gain can be compared with negative bounds.
  const auto range = [&](std::int64_t field, std::string_view what, int value, int least, int most) {
    if (value < least || value > most)
      fact(field, std::string(what) + " is " + std::to_string(value) + ", outside " + std::to_string(least) + " to " +
                      std::to_string(most));
  };
  range(0, "the unshifted note", inst->UnshiftedNote, 0, 127);
  range(1, "the fine tune", inst->FineTune, -50, 50);
  range(2, "the gain", inst->Gain, -64, 64);
  range(3, "the lowest note", inst->LowNote, 0, 127);
  range(4, "the highest note", inst->HighNote, 0, 127);
  // Velocities start at 1, because in MIDI a note-on with velocity 0 means note off.
  range(5, "the lowest velocity", inst->LowVelocity, 1, 127);
  range(6, "the highest velocity", inst->HighVelocity, 1, 127);
  // Tested apart from the ranges, as two values that are each in range can still be the wrong way
  // round, such as notes from 72 down to 60.
  if (inst->LowNote > inst->HighNote)
    fact(3, "the notes run from " + std::to_string(inst->LowNote) + " down to " + std::to_string(inst->HighNote));
  if (inst->LowVelocity > inst->HighVelocity)
    fact(5, "the velocities run from " + std::to_string(inst->LowVelocity) + " down to " +
                std::to_string(inst->HighVelocity));
}

void TWaveChecks::CheckBroadcast(TCheckReader& reader, TFindings& findings) {
  if (!Broadcast.Chunk.Seen()) return;
  const TSeenChunk& chunk = Broadcast.Chunk;
  // Reads no more than the fixed part: the reserved bytes lie there, and the coding history after
  // it can be long.
  const auto bext = ParseBroadcast(
      reader.Read(chunk.Pos, std::min<std::int64_t>(chunk.DataSize(), kBroadcastFixedBytes)).Span(), reader.MSBFirst());
  // ReservedSet is the offset of a non-zero reserved byte from the chunk's start, and empty when
  // there is none to tell.
  if (!bext || !bext->ReservedSet) return;
  const std::string what = bext->Version == 0   ? "version 0 keeps the UMID, the loudness fields and the rest"
                           : bext->Version == 1 ? "version 1 keeps the loudness fields and the rest"
                                                : "version 2 keeps the last 180 bytes";
  // The note points at the byte itself, but the text counts from where the reserved part begins:
  // with that at 422, a byte at 430 is told as 8 bytes in.
  findings.Fact(chunk.Node, chunk.Pos + static_cast<std::int64_t>(*bext->ReservedSet), TNoteKind::WaveBextReserved,
                "a reserved byte " + std::to_string(*bext->ReservedSet - bext->ReservedFrom) +
                    " bytes into the reserved part is not zero: " + what + " reserved, as zeros");
}

}  // namespace

std::unique_ptr<TFormChecks> WaveChecks(const TListedNode& root) { return std::make_unique<TWaveChecks>(root); }

void CheckWaveFormat(const TSeenChunk& chunk, const TWaveFormat& format, std::string_view holder, TFindings& findings) {
  // The instance is made on an empty root for this one call. CheckFormatIn uses neither the root
  // nor anything the walk collects, and Finish is never called, so no check of the sound or the
  // other chunks runs.
  TWaveChecks(TListedNode{}).CheckFormatIn(chunk, format, holder, findings);
}

}  // namespace ostrovane
