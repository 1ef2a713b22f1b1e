// WAVE: the format against itself, and against the sound data and the
// chunks that count or mark it (fact, cue, smpl). The format is read once,
// by the decoders' one reader of a fmt chunk.
#include <algorithm>
#include <bit>
#include <optional>

#include "check/form_checks.h"
#include "chunks/scan_chunks.h"
#include "decode/wave_format.h"

namespace ostrovane {

namespace {

constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kFloat = 0x0003;
// Offsets of the fields of a fmt chunk that a note points at.
constexpr std::int64_t kChannelsField = 2;
constexpr std::int64_t kRateField = 4;
constexpr std::int64_t kByteRateField = 8;
constexpr std::int64_t kBlockAlignField = 12;
constexpr std::int64_t kBitsField = 14;
constexpr std::int64_t kValidBitsField = 18;
constexpr std::int64_t kChannelMaskField = 20;
constexpr std::int64_t kCueCount = 4;
constexpr std::int64_t kCuePoint = 24;
constexpr std::int64_t kCueSampleOffset = 20;
constexpr std::int64_t kSamplerHeader = 36;
constexpr std::int64_t kLoop = 24;
constexpr std::int64_t kLoopStart = 8;

std::string Frames(std::uint64_t frames) { return Count(frames, "frame", "frames"); }

// A chunk of the form and where it came among the form's chunks.
struct TWaveChunk {
  TSeenChunk Chunk;
  std::size_t Place = 0;

  void SeeFirst(const TListedNode& node, std::size_t place) {
    if (Chunk.Seen()) return;
    Chunk.SeeFirst(node);
    Place = place;
  }
};

class TWaveChecks : public TFormChecks {
 public:
  explicit TWaveChecks(const TListedNode& root)
      : Root(root.Id), FormType(root.Pos - 4), FormEnd(root.Size < 0 ? -1 : root.Pos + root.Size) {}

  // Every chunk the checks look at is the form's own.
  bool Node(const TListedNode& node, const TLineage&) override {
    if (node.Depth != 1 || node.Kind != TNodeKind::Plain) return false;
    const std::size_t place = Places++;
    if (IsChunk(node, "fmt ")) Format.SeeFirst(node, place);
    if (IsChunk(node, "data")) Data.SeeFirst(node, place);
    if (IsChunk(node, "fact")) Fact.SeeFirst(node, place);
    if (IsChunk(node, "cue ")) Cues.SeeFirst(node, place);
    if (IsChunk(node, "smpl")) Sampler.SeeFirst(node, place);
    return false;
  }

  void Finish(TCheckReader& reader, TFindings& findings) override {
    CheckPresence(reader, findings);
    if (!Format.Chunk.Seen()) return;
    const TCheckBytes bytes =
        reader.Read(Format.Chunk.Pos, std::min(Format.Chunk.DataSize(), static_cast<std::int64_t>(kWaveFormatBytes)));
    const auto format = ParseWaveFormat(bytes.Span(), reader.MSBFirst());
    if (!format) return;
    CheckFields(*format, findings);
    const auto frames = CheckData(*format, findings);
    if (!frames) return;
    CheckFact(*format, *frames, reader, findings);
    CheckCues(*frames, reader, findings);
    CheckLoops(*frames, reader, findings);
  }

 private:
  std::int64_t Field(std::int64_t offset) const { return Format.Chunk.Pos + offset; }
  void FormatNote(std::int64_t offset, TNoteKind kind, std::string text, TFindings& findings) const {
    findings.Fact(Format.Chunk.Node, Field(offset), kind, std::move(text));
  }
  static std::uint32_t FrameBytes(const TWaveFormat& format) { return format.FrameBytes(); }

  void CheckPresence(TCheckReader& reader, TFindings& findings);
  void CheckFields(const TWaveFormat& format, TFindings& findings);
  void CheckLinearFields(const TWaveFormat& format, TFindings& findings);
  void CheckExtensible(const TWaveFormat& format, TFindings& findings);
  std::optional<std::uint64_t> CheckData(const TWaveFormat& format, TFindings& findings);
  void CheckFact(const TWaveFormat& format, std::uint64_t frames, TCheckReader& reader, TFindings& findings);
  void CheckCues(std::uint64_t frames, TCheckReader& reader, TFindings& findings);
  void CheckLoops(std::uint64_t frames, TCheckReader& reader, TFindings& findings);

  const NodeId Root;
  const std::int64_t FormType;
  const std::int64_t FormEnd;  // -1 for a negative form size, which leaves nothing walked
  std::size_t Places = 0;
  TWaveChunk Format, Data, Fact, Cues, Sampler;
};

void TWaveChecks::CheckPresence(TCheckReader& reader, TFindings& findings) {
  // Only a form walked to its end lacks what the walk did not meet; the
  // walk says why it did not get there.
  if (findings.WalkEnded() && FormEnd >= 0 && FormEnd <= reader.FileSize()) {
    if (!Format.Chunk.Seen())
      findings.Fact(Root, FormType, TNoteKind::WaveMissingChunk,
                    "the WAVE form holds no fmt chunk, which says how to read its sound");
    if (!Data.Chunk.Seen())
      findings.Fact(Root, FormType, TNoteKind::WaveMissingChunk, "the WAVE form holds no data chunk: it has no sound");
  }
  if (Format.Chunk.Seen() && Data.Chunk.Seen() && Data.Place < Format.Place)
    findings.Hint(Data.Chunk.Node, Data.Chunk.Pos - 8, TNoteKind::WaveDataBeforeFormat,
                  "data comes before fmt: a reader that streams the file meets the sound before it knows how to "
                  "read it");
}

void TWaveChecks::CheckFields(const TWaveFormat& format, TFindings& findings) {
  if (format.Channels == 0) FormatNote(kChannelsField, TNoteKind::WaveFormatEmpty, "fmt says 0 channels", findings);
  if (format.SampleRate == 0)
    FormatNote(kRateField, TNoteKind::WaveFormatEmpty, "fmt says a sample rate of 0 Hz", findings);
  if (!format.IsLinear()) return;
  if (format.BitsPerSample == 0) {
    FormatNote(kBitsField, TNoteKind::WaveFormatEmpty,
               "fmt says 0 bits a sample for " + FormatName(format.Coding()) + ", which has no size without them",
               findings);
    return;
  }
  if (format.Channels != 0) CheckLinearFields(format, findings);
  if (format.FormatTag == kExtensibleFormat) CheckExtensible(format, findings);
}

// A frame of linear samples is each channel's sample in turn, each in
// whole bytes.
void TWaveChecks::CheckLinearFields(const TWaveFormat& format, TFindings& findings) {
  const std::uint32_t frame = FrameBytes(format);
  if (format.BlockAlign != frame)
    FormatNote(kBlockAlignField, TNoteKind::WaveBlockAlign,
               "block align is " + std::to_string(format.BlockAlign) + " but " +
                   Count(format.Channels, "channel", "channels") + " of " + std::to_string(format.BitsPerSample) +
                   (format.Channels == 1 ? " bits makes " : " bits make ") + std::to_string(frame),
               findings);
  const std::uint64_t rate = std::uint64_t{format.SampleRate} * frame;
  if (format.SampleRate != 0 && format.BytesPerSecond != rate)
    FormatNote(kByteRateField, TNoteKind::WaveByteRate,
               "byte rate is " + std::to_string(format.BytesPerSecond) + " but " + std::to_string(format.SampleRate) +
                   " frames a second of " + Count(frame, "byte", "bytes") + " make " + std::to_string(rate),
               findings);
}

void TWaveChecks::CheckExtensible(const TWaveFormat& format, TFindings& findings) {
  if (format.ValidBits && *format.ValidBits > format.BitsPerSample)
    FormatNote(kValidBitsField, TNoteKind::WaveValidBits,
               std::to_string(*format.ValidBits) + " valid bits do not fit in samples of " +
                   std::to_string(format.BitsPerSample) + " bits",
               findings);
  const int speakers = format.ChannelMask ? std::popcount(*format.ChannelMask) : 0;
  if (speakers > format.Channels)
    FormatNote(kChannelMaskField, TNoteKind::WaveChannelMask,
               "the channel mask names " + Count(static_cast<std::uint64_t>(speakers), "speaker", "speakers") +
                   " for " + Count(format.Channels, "channel", "channels"),
               findings);
}

// The data's frames, for a format whose frames have a size.
std::optional<std::uint64_t> TWaveChecks::CheckData(const TWaveFormat& format, TFindings& findings) {
  // A placeholder size that a writer to a pipe left counts nothing; the walk says so.
  if (!Data.Chunk.Seen() || !format.IsLinear() || Data.Chunk.Size < 0 || IsUnknownLength(Data.Chunk.Size))
    return std::nullopt;
  const std::uint32_t frame = FrameBytes(format);
  if (frame == 0) return std::nullopt;
  const std::uint64_t bytes = static_cast<std::uint64_t>(Data.Chunk.Size);
  if (bytes % frame != 0)
    findings.Fact(Data.Chunk.Node, Data.Chunk.Pos - 4, TNoteKind::WavePartialFrame,
                  "data holds " + Count(bytes, "byte", "bytes") + ", not a whole number of " + std::to_string(frame) +
                      "-byte frames: " + Frames(bytes / frame) + " and " + Count(bytes % frame, "byte", "bytes"));
  return bytes / frame;
}

void TWaveChecks::CheckFact(const TWaveFormat& format, std::uint64_t frames, TCheckReader& reader,
                            TFindings& findings) {
  if (!Fact.Chunk.Seen() || (format.Coding() != kPcm && format.Coding() != kFloat)) return;
  const auto counted = reader.Read(Fact.Chunk.Pos, std::min<std::int64_t>(Fact.Chunk.DataSize(), 4)).U32(0);
  if (!counted || *counted == frames) return;
  findings.Fact(
      Fact.Chunk.Node, Fact.Chunk.Pos, TNoteKind::WaveFactFrames,
      "fact counts " + Count(*counted, "sample frame", "sample frames") + " but data holds " + Frames(frames));
}

void TWaveChecks::CheckCues(std::uint64_t frames, TCheckReader& reader, TFindings& findings) {
  if (!Cues.Chunk.Seen()) return;
  const TCheckBytes cues = reader.Read(Cues.Chunk.Pos, Cues.Chunk.DataSize());
  const std::uint64_t count = cues.U32(0).value_or(0);
  TFirstFault past;
  for (std::uint64_t point = 0; point < count; ++point) {
    const auto at = static_cast<std::size_t>(kCueCount + static_cast<std::int64_t>(point) * kCuePoint);
    const auto id = cues.U32(at);
    const auto offset = cues.U32(at + kCueSampleOffset);
    if (!id || !offset) break;
    if (*offset <= frames) continue;
    past.Add(Cues.Chunk.Pos + static_cast<std::int64_t>(at) + kCueSampleOffset, [&] {
      return "cue point " + std::to_string(point + 1) + " (ID " + std::to_string(*id) + ") stands at frame " +
             std::to_string(*offset) + ", past the " + Frames(frames) + " of data";
    });
  }
  if (past.Count > 0)
    findings.Fact(Cues.Chunk.Node, past.Offset, TNoteKind::WaveCuePastEnd, past.Said("cue points", "lie past it"));
}

void TWaveChecks::CheckLoops(std::uint64_t frames, TCheckReader& reader, TFindings& findings) {
  if (!Sampler.Chunk.Seen()) return;
  const TCheckBytes sampler = reader.Read(Sampler.Chunk.Pos, Sampler.Chunk.DataSize());
  const std::uint64_t count = sampler.U32(28).value_or(0);
  TFirstFault past;
  for (std::uint64_t loop = 0; loop < count; ++loop) {
    const auto at = static_cast<std::size_t>(kSamplerHeader + static_cast<std::int64_t>(loop) * kLoop + kLoopStart);
    const auto start = sampler.U32(at);
    const auto end = sampler.U32(at + 4);
    if (!start || !end) break;
    if (*start <= frames && *end <= frames) continue;
    const bool startPast = *start > frames;
    past.Add(Sampler.Chunk.Pos + static_cast<std::int64_t>(at) + (startPast ? 0 : 4), [&] {
      return "loop " + std::to_string(loop + 1) + (startPast ? " starts" : " ends") + " at frame " +
             std::to_string(startPast ? *start : *end) + ", past the " + Frames(frames) + " of data";
    });
  }
  if (past.Count > 0)
    findings.Fact(Sampler.Chunk.Node, past.Offset, TNoteKind::WaveLoopPastEnd, past.Said("loops", "reach past it"));
}

}  // namespace

std::unique_ptr<TFormChecks> WaveChecks(const TListedNode& root) { return std::make_unique<TWaveChecks>(root); }

}  // namespace ostrovane
