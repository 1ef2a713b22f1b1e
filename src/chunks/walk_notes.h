// What the walk found wrong with a file: a note per anomaly, with the node
// it belongs to (or the file), the offset, a kind and a plain sentence.
// Facts are what the bytes say; hints are inferences about how a file came
// to be so, and are kept apart from the facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chunks/node_label.h"

namespace ostrovane {

using NodeId = std::uint32_t;

enum class TNoteKind : std::uint8_t {
  ListEnd,             // a list's chunks end before or after its declared end
  PastList,            // a chunk's data reach past the end of its list
  PastForm,            // ... past the end of the form
  PastFile,            // ... past the end of the file
  NoRoomForHeader,     // fewer than 8 bytes left in a container, read as a header all the same
  FileEndsInHeader,    // the file ends inside a chunk header or list type
  FormShort,           // the form declares more bytes than the file holds
  TrailingData,        // bytes after the form were not walked
  UnknownLength,       // a size that streaming writers use for "length unknown"
  NegativeSize,        // a size of 2 GiB or more, negative as a signed size
  ListTooSmall,        // a list size below 4, too small for its type
  ZeroSizeForm,        // a form size of 0
  Unprintable,         // an identifier with bytes that are not printable
  MissingPadByte,      // the bytes one before read as an identifier
  DeferredSize,        // a 64-bit form's ds64 against the chunks it sizes, or missing
  WaveUnwrittenSizes,  // a recording whose program never wrote its sizes: the sound runs to the end of the file
  // Chunks whose sizes are sound but which contradict each other, found
  // after the walk by reading the few chunks that say how a form fits
  // together.
  WaveMissingChunk,       // a WAVE form without fmt or without data
  WaveDataBeforeFormat,   // data before fmt: a reader that streams meets the sound before its format
  WaveFormatEmpty,        // no channels, no sample rate, or no bits for PCM
  WaveBlockAlign,         // block align against channels and bits
  WaveByteRate,           // byte rate against sample rate and block align
  WavePartialFrame,       // data not a whole number of frames
  WaveFactFrames,         // fact's sample count against the data's frames
  WaveCuePastEnd,         // a cue point past the last frame
  WaveLoopPastEnd,        // a sampler loop past the last frame
  WaveValidBits,          // an extensible format's valid bits above its container size
  WaveChannelMask,        // a channel mask with more speakers than channels
  WaveDuplicateChunk,     // a second fmt, fact, data, cue or playlist chunk in one form
  WaveFactMissing,        // a compressed coding without the fact chunk that counts its samples
  WaveCodecFields,        // a coding's fields against what the coding is: bits, blocks, channels
  WaveExtraSize,          // the format's extra size against its coding or its chunk
  WaveCueDuplicateId,     // two cue points of one name
  WaveCueUnknownId,       // a label, note, text or playlist naming a cue point that is not there
  WaveRegionPastEnd,      // a labelled region or a played segment past the last frame
  WaveLoopOrder,          // a sampler loop that ends before it starts
  WaveLoopType,           // a sampler loop of a reserved type
  WaveSamplerFields,      // the sampler's manufacturer, unity note or SMPTE offset out of range
  WaveSamplerSize,        // the sampler's loops and data against its chunk's size
  WaveInstrumentRange,    // an instrument's notes, velocities, tuning or gain out of range
  WaveBextReserved,       // reserved bytes of the broadcast extension that are not zero
  WaveRecordCount,        // a cue or playlist chunk whose count of records its size does not hold
  AviStreamCount,         // avih's stream count against the stream lists
  AviTotalFrames,         // avih's (or dmlh's) frames against the video stream and the index
  AviStreamLength,        // a stream's length against its index entries
  AviIndexTarget,         // idx1 entries pointing where no such chunk starts
  AviIndexStream,         // idx1 entries naming a stream the file does not have
  AviSuggestedBuffer,     // a suggested buffer smaller than the stream's largest chunk
  AviRequiredChunk,       // no hdrl, avih, movi, or a stream list without strh or strf
  AviChunkOrder,          // avih not first in hdrl, strh and strf not first in their strl
  AviIndexSize,           // idx1 not a whole number of entries
  AviChunkName,           // an index entry naming data its stream's type does not hold
  AviRateScale,           // a stream's scale or rate of 0
  AviStreamFormat,        // strf too short for its stream's type, or a bitmap header's size wrong
  AviSampleSize,          // an audio stream's sample size against its format's block align
  AviStreamIndex,         // indx's type, entry size, entries in use or chunk identifier
  AviVideoProperties,     // vprp's fields per frame against the fields it describes
  AviIndexFlags,          // an idx1 entry's list flag against the chunk it names
  AviReservedBits,        // flags no flag names, or avih's reserved numbers, set
  AviDuplicateChunk,      // a second hdrl, movi, idx1, avih, dmlh, or strh, strf, indx or vprp in one stream list
  AviIndexMissing,        // avih's has-index flag against the indexes the file holds
  AviFrameSize,           // avih's picture size against the video stream's, or a stream's frame outside it
  AviAudioRate,           // a linear audio stream's rate against its format's sample rate
  AviFrameTime,           // avih's time between frames against the video stream's rate
  AviSuperIndex,          // an indx entry against the standard index (ix##) it points at
  AviChunkIndex,          // an ix## index's entries against the chunks they point at
  AviIndexExtent,         // idx1 entries pointing past the first form, which alone it covers
  WebpFlags,              // VP8X's flags against the chunks present
  WebpCanvas,             // the canvas against a still image's frame size
  WebpFrameOutside,       // an animation frame reaching past the canvas
  WebpChunkOrder,         // chunks out of the order the format gives them
  WebpReservedBits,       // reserved bits of VP8X, ANMF or ALPH that are not 0
  WebpDuplicateChunk,     // a second VP8X, ICCP, ANIM, EXIF or XMP
  WebpImageCount,         // a still image of more than one bitstream, or one beside an animation's frames
  WebpFrameData,          // an animation frame without exactly one bitstream, alpha first
  WebpFrameSize,          // an animation frame's size against its bitstream's
  WebpBitstreamHeader,    // a VP8 or VP8L header a reader cannot start from
  WebpAlphaHeader,        // an alpha chunk's compression or pre-processing unknown
  WebpAlphaWithLossless,  // alpha data beside a lossless bitstream, which carries its own
  WebpChunkSize,          // VP8X, ANIM or a frame too short for its fixed fields
  SoundFontRecords,       // a preset data chunk that is not whole records
  SoundFontTerminal,      // a list with fewer records than its items and terminal record need
  SoundFontIndexOrder,    // bag, generator or modulator indices that go backwards
  SoundFontIndexRange,    // ... or past the list they point into
  SoundFontSampleRange,   // sample starts, ends or loops past the sample data
  SoundFontMissing,       // a list, ifil or a preset data list the bank must hold, missing
  SoundFontMissingInfo,   // no isng or no INAM: readers fall back on defaults
  SoundFontDuplicate,     // a second chunk of a kind the bank holds once
  SoundFontOrder,         // lists or preset data lists out of the bank's order
  SoundFontVersion,       // ifil or iver not 4 bytes
  SoundFontMajor,         // an ifil major version other than 2, or 3 with compressed samples
  SoundFontIndexEnd,      // a terminal record's index short of its list's terminal record
  SoundFontGenOrder,      // keyRange, velRange, instrument or sampleID out of their place in a zone
  SoundFontGenIndex,      // an instrument or sampleID generator naming no such record
  SoundFontGenRange,      // a key or velocity range outside 0..127 or upside down
  SoundFontGlobalZone,    // a zone after the first without instrument or sampleID, ignored
  SoundFontPresetGen,     // a generator of instruments only in a preset zone, ignored
  SoundFontLoop,          // a loop that starts after it ends
  SoundFontSampleGap,     // fewer than 8 points between a sample and the next one
  SoundFontSampleRate,    // a sample rate of zero
  SoundFontSamplePitch,   // an original pitch of 128 to 254
  SoundFontSampleType,    // a sample type that is not mono, right, left or linked
  SoundFontSampleLink,    // a stereo sample's link to no sample, or to one not its other side
  SoundFontRomSample,     // a ROM sample in a bank that names no ROM (irom)
  SoundFontLowBytes,      // sm24's size against smpl's sample points
  SoundFontOldLowBytes,   // sm24 in a bank of a version before 2.04, which ignores it
  SoundFontPresetNumber,  // a preset's MIDI number or bank out of range, or two presets of one number
  SoundFontEmptyItem,     // a preset or instrument without a zone
  SoundFontGenDuplicate,  // a generator twice in one zone
  SoundFontModDuplicate,  // two modulators of one source, destination and amount source in one zone
  SoundFontModLink,       // a modulator linked to one its zone does not hold
  SoundFontInstGen,       // the instrument generator in an instrument zone, ignored there
  SoundFontUnusedGen,     // a generator number that is unused or reserved, ignored
  SoundFontSampleData,    // smpl of 16-bit points holding an odd number of bytes
  CursorFrameCount,       // anih's frames against the icons of fram
  CursorStepCount,        // anih's steps against seq, rate or the frames
  CursorSequenceFrame,    // a seq entry naming a frame that is not there
  CursorHeaderSize,       // anih's header size against its 36 bytes
  CursorFlags,            // anih's sequence flag against the seq chunk
  CursorIconHeader,       // a frame of an icon cursor that is not an icon or cursor
  CursorReservedBits,     // anih's flags other than the icon and sequence flags
  CursorRequiredChunk,    // no anih or no frame list
  CursorDuplicateChunk,   // a second anih, seq, rate or frame list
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

// How many facts and hints each node has, every note counted whether its
// text is kept or not: what marks a node, and what lists every note of a
// file, whatever their number. A node costs half a byte once a note past
// it is counted (two bits for its facts and two for its hints); the few
// nodes with three or more of either keep their exact counts apart. A file
// without notes costs nothing.
class TNoteCounts {
 public:
  struct TCount {
    std::uint32_t Facts = 0;
    std::uint32_t Hints = 0;

    std::uint32_t Total() const { return Facts + Hints; }
    bool Empty() const { return Total() == 0; }
    bool operator==(const TCount&) const = default;
    TCount& operator+=(const TCount& more) {
      Facts += more.Facts;
      Hints += more.Hints;
      return *this;
    }
  };

  // kNoNode counts a note on the file as a whole.
  void Add(NodeId node, bool hint) { Change(node, hint, +1); }
  void Remove(NodeId node, bool hint) { Change(node, hint, -1); }
  void Clear();

  TCount Of(NodeId node) const;
  TCount File() const { return FileCount; }
  TCount Total() const { return TotalCount; }
  // The first node after `after` with a note of its own (from the first
  // node for kNoNode), and the last before `before` (from the last for
  // kNoNode); kNoNode where there is none. The file's notes are no node's.
  NodeId NextNoted(NodeId after) const;
  NodeId PreviousNoted(NodeId before) const;
  // Nodes numbered below this may have notes; none at or above it.
  NodeId End() const { return static_cast<NodeId>(Packed.size() * 2); }
  // Every node with notes of its own, in order, with its counts: one pass
  // for a list of a million noted nodes.
  template <class TVisit>
  void ForEachNoted(TVisit&& visit) const {
    for (std::size_t pair = 0; pair < Packed.size(); ++pair) {
      if (Packed[pair] == 0) continue;
      for (unsigned half = 0; half < 2; ++half) {
        const auto node = static_cast<NodeId>(pair * 2 + half);
        const unsigned bits = Bits(node);
        if (bits == 0) continue;
        visit(node, (bits & 3) == kMore ? Many.at(node) : TCount{bits & 3, bits >> 2});
      }
    }
  }
  // How many nodes have notes of their own.
  std::size_t NotedCount() const;

 private:
  static constexpr unsigned kMore = 3;  // the node's counts are in Many
  void Change(NodeId node, bool hint, int by);
  unsigned Bits(NodeId node) const { return (Packed[node / 2] >> (node % 2 * 4)) & 0xF; }
  void SetBits(NodeId node, unsigned bits);

  std::vector<std::uint8_t> Packed;
  std::unordered_map<NodeId, TCount> Many;
  TCount FileCount;
  TCount TotalCount;
};

// Notes of one walk. A hostile file can hold an anomaly every few bytes:
// the first kKept are kept, the rest only counted, each with its node.
class TWalkNotes {
 public:
  static constexpr std::size_t kKept = 4096;

  void Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text);
  // Adds to the text of the node's last kept note of that kind, where a
  // later finding completes the same fact; false if there is none.
  bool Extend(NodeId node, TNoteKind kind, std::string_view more);
  // Whether a note of the node would be kept: callers skip building its
  // text otherwise, and count it with CountDropped.
  bool Keeps(NodeId node) const {
    if (Notes.size() >= Most) return false;
    if (!Only) return true;
    return node == kNoNode ? Only->File : InOnly(node);
  }
  // Whether no note at all would be kept any more.
  bool Full() const { return Notes.size() >= Most; }
  void CountDropped(NodeId node, TNoteKind kind, bool hint);
  // In the order of their offsets, as a reader goes through the file; notes
  // at one offset keep the order the walk gave them.
  void SortByOffset();
  void Clear();
  // Takes back the kept notes a later finding explains; their counts go.
  template <class TPredicate>
  void RemoveIf(TPredicate explained) {
    std::erase_if(Notes, [&](const TNote& note) {
      if (!explained(note)) return false;
      FCounts.Remove(note.Node, note.Hint);
      return true;
    });
  }
  // Takes back the counts of notes not kept of the nodes a later finding
  // explains whole: those nodes keep the counts of their kept notes.
  template <class TPredicate>
  void ForgetDroppedIf(TPredicate explained) {
    if (DroppedCount() > 0) RecountFromKept(std::function<bool(NodeId)>(explained));
  }

  // A walk made again for the texts of some nodes' notes only: a note is
  // kept only when it belongs to a node from first to last, or, with file,
  // to the file as a whole, up to most notes. Everything is still counted.
  void KeepOnly(NodeId first, NodeId last, bool file, std::size_t most = kKept) {
    Only = TOnly{first, last, file};
    Most = most;
  }
  bool KeepsOnlySome() const { return Only.has_value(); }
  // Counts nodes and walk notes alike, for a walk ahead that keeps neither.
  void CountNoNodes() { PerNode = false; }
  // The checks begin: the nodes whose notes they count without keeping
  // are remembered, so that whoever makes those texts again knows whether
  // the checks must run again too.
  void StartChecks() { Checking = true; }
  bool ChecksDropped(NodeId first, NodeId last) const;
  // Whether the walk noted anything wrong with the file's structure, kept
  // or not (the checks' findings are not the walk's).
  bool StructureNoted() const { return StructureNotes > 0; }

  // Where a read ended the walk, and its message: set by the Open command.
  struct TStop {
    std::int64_t Offset;
    std::string Message;
  };
  void SetStop(std::int64_t offset, std::string message) { Stop = TStop{offset, std::move(message)}; }
  const std::optional<TStop>& Stopped() const { return Stop; }

  const std::vector<TNote>& List() const { return Notes; }
  const TNoteCounts& Counts() const { return FCounts; }
  std::size_t Count() const { return FCounts.Total().Total(); }
  std::size_t DroppedCount() const { return Count() - Notes.size(); }
  bool Empty() const { return Count() == 0; }

 private:
  struct TOnly {
    NodeId First;
    NodeId Last;
    bool File;
  };
  bool InOnly(NodeId node) const { return node >= Only->First && node <= Only->Last; }
  void Counted(NodeId node, TNoteKind kind, bool hint);
  void RecountFromKept(const std::function<bool(NodeId)>& explained);

  // Nodes whose notes the checks counted without keeping, at most this
  // many; past it, any node may have some.
  static constexpr std::size_t kChecksDroppedKept = 4096;

  std::vector<TNote> Notes;
  std::size_t Most = kKept;
  TNoteCounts FCounts;
  std::size_t StructureNotes = 0;
  std::optional<TOnly> Only;
  bool PerNode = true;
  bool Checking = false;
  std::vector<NodeId> FChecksDropped;
  bool ChecksDroppedMany = false;
  std::optional<TStop> Stop;
};

}  // namespace ostrovane
