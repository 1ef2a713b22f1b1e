// What the walk found wrong with a file: a note per anomaly, with the node
// it belongs to (or the file), the offset, a kind and a plain sentence.
// Facts are what the bytes say; hints are inferences about how a file came
// to be so, and are kept apart from the facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrovane {

using NodeId = std::uint32_t;

enum class TNoteKind : std::uint8_t {
  ListEnd,           // a list's chunks end before or after its declared end
  PastList,          // a chunk's data reach past the end of its list
  PastForm,          // ... past the end of the form
  PastFile,          // ... past the end of the file
  NoRoomForHeader,   // fewer than 8 bytes left in a container, read as a header all the same
  FileEndsInHeader,  // the file ends inside a chunk header or list type
  FormShort,         // the form declares more bytes than the file holds
  TrailingData,      // bytes after the form were not walked
  UnknownLength,     // a size that streaming writers use for "length unknown"
  NegativeSize,      // a size of 2 GiB or more, negative as a signed size
  ListTooSmall,      // a list size below 4, too small for its type
  ZeroSizeForm,      // a form size of 0
  Unprintable,       // an identifier with bytes that are not printable
  MissingPadByte,    // the bytes one before read as an identifier
  // Chunks whose sizes are sound but which contradict each other, found
  // after the walk by reading the few chunks that say how a form fits
  // together.
  WaveMissingChunk,      // a WAVE form without fmt or without data
  WaveDataBeforeFormat,  // data before fmt: a reader that streams meets the sound before its format
  WaveFormatEmpty,       // no channels, no sample rate, or no bits for PCM
  WaveBlockAlign,        // block align against channels and bits
  WaveByteRate,          // byte rate against sample rate and block align
  WavePartialFrame,      // data not a whole number of frames
  WaveFactFrames,        // fact's sample count against the data's frames
  WaveCuePastEnd,        // a cue point past the last frame
  WaveLoopPastEnd,       // a sampler loop past the last frame
  WaveValidBits,         // an extensible format's valid bits above its container size
  WaveChannelMask,       // a channel mask with more speakers than channels
  WaveDuplicateChunk,    // a second fmt, fact, data, cue or playlist chunk in one form
  WaveFactMissing,       // a compressed coding without the fact chunk that counts its samples
  WaveCodecFields,       // a coding's fields against what the coding is: bits, blocks, channels
  WaveExtraSize,         // the format's extra size against its coding or its chunk
  WaveCueDuplicateId,    // two cue points of one name
  WaveCueUnknownId,      // a label, note, text or playlist naming a cue point that is not there
  WaveRegionPastEnd,     // a labelled region or a played segment past the last frame
  WaveLoopOrder,         // a sampler loop that ends before it starts
  WaveLoopType,          // a sampler loop of a reserved type
  WaveSamplerFields,     // the sampler's manufacturer, unity note or SMPTE offset out of range
  WaveSamplerSize,       // the sampler's loops and data against its chunk's size
  WaveInstrumentRange,   // an instrument's notes, velocities, tuning or gain out of range
  WaveBextReserved,      // reserved bytes of the broadcast extension that are not zero
  AviStreamCount,        // avih's stream count against the stream lists
  AviTotalFrames,        // avih's (or dmlh's) frames against the video stream and the index
  AviStreamLength,       // a stream's length against its index entries
  AviIndexTarget,        // idx1 entries pointing where no such chunk starts
  AviIndexStream,        // idx1 entries naming a stream the file does not have
  AviSuggestedBuffer,    // a suggested buffer smaller than the stream's largest chunk
  WebpFlags,             // VP8X's flags against the chunks present
  WebpCanvas,            // the canvas against a still image's frame size
  WebpFrameOutside,      // an animation frame reaching past the canvas
  WebpChunkOrder,        // chunks out of the order the format gives them
  SoundFontRecords,      // a preset data chunk that is not whole records
  SoundFontTerminal,     // a list without its terminal record (EOP, EOI, EOS)
  SoundFontIndexOrder,   // bag, generator or modulator indices that go backwards
  SoundFontIndexRange,   // ... or past the list they point into
  SoundFontSampleRange,  // sample starts, ends or loops past the sample data
  CursorFrameCount,      // anih's frames against the icons of fram
  CursorStepCount,       // anih's steps against seq, rate or the frames
  CursorSequenceFrame,   // a seq entry naming a frame that is not there
};

// The kind as a word, for machine-readable output.
const char* NoteKindName(TNoteKind kind);

struct TNote {
  NodeId Node;          // kNoNode for the file as a whole
  std::int64_t Offset;  // in the file
  TNoteKind Kind;
  bool Hint;
  std::string Text;  // one line, UTF-8, display-safe
};

// Notes of one walk. A hostile file can hold an anomaly every few bytes:
// the first kKept are kept, the rest only counted.
class TWalkNotes {
 public:
  static constexpr std::size_t kKept = 4096;

  void Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text);
  // Adds to the text of the node's last kept note of that kind, where a
  // later finding completes the same fact; false if there is none.
  bool Extend(NodeId node, TNoteKind kind, std::string_view more);
  // Whether a note would still be kept: callers skip building its text otherwise.
  bool Full() const { return Notes.size() >= kKept; }
  void CountDropped() { ++Dropped; }
  // In the order of their offsets, as a reader goes through the file; notes
  // at one offset keep the order the walk gave them.
  void SortByOffset();
  void Clear();

  // Where a read ended the walk, and its message: set by the Open command.
  struct TStop {
    std::int64_t Offset;
    std::string Message;
  };
  void SetStop(std::int64_t offset, std::string message) { Stop = TStop{offset, std::move(message)}; }
  const std::optional<TStop>& Stopped() const { return Stop; }

  const std::vector<TNote>& List() const { return Notes; }
  std::size_t Count() const { return Notes.size() + Dropped; }
  std::size_t DroppedCount() const { return Dropped; }
  bool Empty() const { return Count() == 0; }

 private:
  std::vector<TNote> Notes;
  std::size_t Dropped = 0;
  std::optional<TStop> Stop;
};

}  // namespace ostrovane
