/*
 * Keeps the notes of a walk and counts them per node, and goes on counting when texts are no
 * longer stored. A note comes in through Add or CountDropped, and both reach Counted, which
 * updates TNoteCounts; the text is stored only if Keeps allows it. Counts are packed in four bits
 * per node, with larger ones moved to a map, and searches for noted nodes skip empty stretches
 * eight bytes at a time. Later corrections lower the counts through the same Change that raised
 * them, so the totals follow.
 */
#include "chunks/walk_notes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ostrovane {

// The switch has no default, so a compiler can warn when a new kind lacks a word. The words are
// spelled out, not derived, as some differ from their enumerators: WaveBextReserved gives
// wave-broadcast-reserved.
const char* NoteKindName(TNoteKind kind) {
  switch (kind) {
    case TNoteKind::ListEnd: return "list-end";
    case TNoteKind::PastList: return "past-list";
    case TNoteKind::PastForm: return "past-form";
    case TNoteKind::PastFile: return "past-file";
    case TNoteKind::NoRoomForHeader: return "no-room-for-header";
    case TNoteKind::FileEndsInHeader: return "file-ends-in-header";
    case TNoteKind::FormShort: return "form-short";
    case TNoteKind::TrailingData: return "trailing-data";
    case TNoteKind::UnknownLength: return "unknown-length";
    case TNoteKind::NegativeSize: return "negative-size";
    case TNoteKind::ListTooSmall: return "list-too-small";
    case TNoteKind::ZeroSizeForm: return "zero-size-form";
    case TNoteKind::Unprintable: return "unprintable-identifier";
    case TNoteKind::MissingPadByte: return "missing-pad-byte";
    case TNoteKind::DeferredSize: return "ds64-size";
    case TNoteKind::WaveUnwrittenSizes: return "wave-unwritten-sizes";
    case TNoteKind::WaveMissingChunk: return "wave-missing-chunk";
    case TNoteKind::WaveDataBeforeFormat: return "wave-data-before-format";
    case TNoteKind::WaveFormatEmpty: return "wave-format-empty";
    case TNoteKind::WaveBlockAlign: return "wave-block-align";
    case TNoteKind::WaveByteRate: return "wave-byte-rate";
    case TNoteKind::WavePartialFrame: return "wave-partial-frame";
    case TNoteKind::WaveFactFrames: return "wave-fact-frames";
    case TNoteKind::WaveCuePastEnd: return "wave-cue-past-end";
    case TNoteKind::WaveLoopPastEnd: return "wave-loop-past-end";
    case TNoteKind::WaveValidBits: return "wave-valid-bits";
    case TNoteKind::WaveChannelMask: return "wave-channel-mask";
    case TNoteKind::WaveDuplicateChunk: return "wave-duplicate-chunk";
    case TNoteKind::WaveFactMissing: return "wave-fact-missing";
    case TNoteKind::WaveCodecFields: return "wave-codec-fields";
    case TNoteKind::WaveExtraSize: return "wave-extra-size";
    case TNoteKind::WaveCueDuplicateId: return "wave-cue-duplicate-id";
    case TNoteKind::WaveCueUnknownId: return "wave-cue-unknown-id";
    case TNoteKind::WaveRegionPastEnd: return "wave-region-past-end";
    case TNoteKind::WaveLoopOrder: return "wave-loop-order";
    case TNoteKind::WaveLoopType: return "wave-loop-type";
    case TNoteKind::WaveSamplerFields: return "wave-sampler-fields";
    case TNoteKind::WaveSamplerSize: return "wave-sampler-size";
    case TNoteKind::WaveInstrumentRange: return "wave-instrument-range";
    case TNoteKind::WaveBextReserved: return "wave-broadcast-reserved";
    case TNoteKind::WaveRecordCount: return "wave-record-count";
    case TNoteKind::AviStreamCount: return "avi-stream-count";
    case TNoteKind::AviTotalFrames: return "avi-total-frames";
    case TNoteKind::AviStreamLength: return "avi-stream-length";
    case TNoteKind::AviIndexTarget: return "avi-index-target";
    case TNoteKind::AviIndexStream: return "avi-index-stream";
    case TNoteKind::AviSuggestedBuffer: return "avi-suggested-buffer";
    case TNoteKind::AviRequiredChunk: return "avi-required-chunk";
    case TNoteKind::AviChunkOrder: return "avi-chunk-order";
    case TNoteKind::AviIndexSize: return "avi-index-size";
    case TNoteKind::AviChunkName: return "avi-chunk-name";
    case TNoteKind::AviRateScale: return "avi-rate-scale";
    case TNoteKind::AviStreamFormat: return "avi-stream-format";
    case TNoteKind::AviSampleSize: return "avi-sample-size";
    case TNoteKind::AviStreamIndex: return "avi-stream-index";
    case TNoteKind::AviVideoProperties: return "avi-video-properties";
    case TNoteKind::AviIndexFlags: return "avi-index-flags";
    case TNoteKind::AviReservedBits: return "avi-reserved-bits";
    case TNoteKind::AviDuplicateChunk: return "avi-duplicate-chunk";
    case TNoteKind::AviIndexMissing: return "avi-index-missing";
    case TNoteKind::AviFrameSize: return "avi-frame-size";
    case TNoteKind::AviAudioRate: return "avi-audio-rate";
    case TNoteKind::AviFrameTime: return "avi-frame-time";
    case TNoteKind::AviSuperIndex: return "avi-super-index";
    case TNoteKind::AviChunkIndex: return "avi-chunk-index";
    case TNoteKind::AviIndexExtent: return "avi-index-extent";
    case TNoteKind::WebpFlags: return "webp-flags";
    case TNoteKind::WebpCanvas: return "webp-canvas";
    case TNoteKind::WebpFrameOutside: return "webp-frame-outside";
    case TNoteKind::WebpChunkOrder: return "webp-chunk-order";
    case TNoteKind::WebpReservedBits: return "webp-reserved-bits";
    case TNoteKind::WebpDuplicateChunk: return "webp-duplicate-chunk";
    case TNoteKind::WebpImageCount: return "webp-image-count";
    case TNoteKind::WebpFrameData: return "webp-frame-data";
    case TNoteKind::WebpFrameSize: return "webp-frame-size";
    case TNoteKind::WebpBitstreamHeader: return "webp-bitstream-header";
    case TNoteKind::WebpAlphaHeader: return "webp-alpha-header";
    case TNoteKind::WebpAlphaWithLossless: return "webp-alpha-with-lossless";
    case TNoteKind::WebpChunkSize: return "webp-chunk-size";
    case TNoteKind::SoundFontRecords: return "soundfont-records";
    case TNoteKind::SoundFontTerminal: return "soundfont-terminal";
    case TNoteKind::SoundFontIndexOrder: return "soundfont-index-order";
    case TNoteKind::SoundFontIndexRange: return "soundfont-index-range";
    case TNoteKind::SoundFontSampleRange: return "soundfont-sample-range";
    case TNoteKind::SoundFontMissing: return "soundfont-missing-chunk";
    case TNoteKind::SoundFontMissingInfo: return "soundfont-missing-info";
    case TNoteKind::SoundFontDuplicate: return "soundfont-duplicate";
    case TNoteKind::SoundFontOrder: return "soundfont-order";
    case TNoteKind::SoundFontVersion: return "soundfont-version";
    case TNoteKind::SoundFontMajor: return "soundfont-version-major";
    case TNoteKind::SoundFontIndexEnd: return "soundfont-index-end";
    case TNoteKind::SoundFontGenOrder: return "soundfont-generator-order";
    case TNoteKind::SoundFontGenIndex: return "soundfont-generator-index";
    case TNoteKind::SoundFontGenRange: return "soundfont-generator-range";
    case TNoteKind::SoundFontGlobalZone: return "soundfont-global-zone";
    case TNoteKind::SoundFontPresetGen: return "soundfont-preset-generator";
    case TNoteKind::SoundFontLoop: return "soundfont-loop";
    case TNoteKind::SoundFontSampleGap: return "soundfont-sample-gap";
    case TNoteKind::SoundFontSampleRate: return "soundfont-sample-rate";
    case TNoteKind::SoundFontSamplePitch: return "soundfont-sample-pitch";
    case TNoteKind::SoundFontSampleType: return "soundfont-sample-type";
    case TNoteKind::SoundFontSampleLink: return "soundfont-sample-link";
    case TNoteKind::SoundFontRomSample: return "soundfont-rom-sample";
    case TNoteKind::SoundFontLowBytes: return "soundfont-low-bytes";
    case TNoteKind::SoundFontOldLowBytes: return "soundfont-low-bytes-version";
    case TNoteKind::SoundFontPresetNumber: return "soundfont-preset-number";
    case TNoteKind::SoundFontEmptyItem: return "soundfont-empty-item";
    case TNoteKind::SoundFontGenDuplicate: return "soundfont-generator-duplicate";
    case TNoteKind::SoundFontModDuplicate: return "soundfont-modulator-duplicate";
    case TNoteKind::SoundFontModLink: return "soundfont-modulator-link";
    case TNoteKind::SoundFontInstGen: return "soundfont-instrument-generator";
    case TNoteKind::SoundFontUnusedGen: return "soundfont-unused-generator";
    case TNoteKind::SoundFontSampleData: return "soundfont-sample-data";
    case TNoteKind::CursorFrameCount: return "cursor-frame-count";
    case TNoteKind::CursorStepCount: return "cursor-step-count";
    case TNoteKind::CursorSequenceFrame: return "cursor-sequence-frame";
    case TNoteKind::CursorHeaderSize: return "cursor-header-size";
    case TNoteKind::CursorFlags: return "cursor-flags";
    case TNoteKind::CursorIconHeader: return "cursor-icon-header";
    case TNoteKind::CursorReservedBits: return "cursor-reserved-bits";
    case TNoteKind::CursorRequiredChunk: return "cursor-required-chunk";
    case TNoteKind::CursorDuplicateChunk: return "cursor-duplicate-chunk";
  }
  // Reached only by a value that is no enumerator, such as a number cast to TNoteKind.
  return "unknown";
}

void TNoteCounts::Clear() {
  Packed.clear();
  // clear alone keeps the capacity; this asks for the memory back.
  Packed.shrink_to_fit();
  Many.clear();
  FileCount = {};
  TotalCount = {};
}

// The lower half of a byte belongs to the even node, the upper half to the odd one: node 5 is in
// byte 2, shifted by 4. The byte must exist already, and bits must fit in four bits or they would
// spill into the neighbour.
void TNoteCounts::SetBits(NodeId node, unsigned bits) {
  std::uint8_t& pair = Packed[node / 2];
  const unsigned shift = node % 2 * 4;
  pair = static_cast<std::uint8_t>((pair & ~(0xFu << shift)) | bits << shift);
}

// Unpacks the node's counts, adds by, and stores them in whichever form they now fit. Two facts
// and one hint are packed as 2 | 1 << 2 = 6; a third fact moves {3, 1} to Many and leaves 3 as the
// marker, and removing it again erases the entry and restores 6. A count must be above 0 before it
// is lowered, as it is unsigned and would wrap.
void TNoteCounts::Change(NodeId node, bool hint, int by) {
  auto apply = [&](TCount& count) {
    std::uint32_t& counted = hint ? count.Hints : count.Facts;
    counted = static_cast<std::uint32_t>(static_cast<std::int64_t>(counted) + by);
  };
  apply(TotalCount);
  // kNoNode must leave here: it is no index, and the resize below would grow the vector to match
  // it.
  if (node == kNoNode) return apply(FileCount);
  // Removals do not shrink the vector, so End can lie well above the last noted node.
  if (node / 2 >= Packed.size()) Packed.resize(node / 2 + 1);
  const unsigned bits = Bits(node);
  TCount count;
  // Three or more hints also set the fact bits to 3, so this one test finds each node kept in
  // Many.
  if ((bits & 3) == kMore)
    count = Many.at(node);
  else
    count = {bits & 3, bits >> 2};
  apply(count);
  if (count.Facts < kMore && count.Hints < kMore) {
    if ((bits & 3) == kMore) Many.erase(node);
    SetBits(node, count.Facts | count.Hints << 2);
  } else {
    Many[node] = count;
    SetBits(node, kMore);
  }
}

TNoteCounts::TCount TNoteCounts::Of(NodeId node) const {
  if (node == kNoNode) return FileCount;
  // Nodes past the vector have had no note counted, which means zero and is not an error.
  if (node / 2 >= Packed.size()) return {};
  const unsigned bits = Bits(node);
  if ((bits & 3) == kMore) return Many.at(node);
  return {bits & 3, bits >> 2};
}

// Whole words of unnoted nodes are passed at once: the next problem of a
// file of a million chunks is found in a few thousand steps.
NodeId TNoteCounts::NextNoted(NodeId after) const {
  // Widened to size_t so that adding 1 or 16 cannot wrap a 32-bit number.
  std::size_t node = after == kNoNode ? 0 : std::size_t{after} + 1;
  const std::size_t end = End();
  while (node < end) {
    // Eight bytes hold sixteen nodes, so a jump needs a multiple of 16 and a full word left; other
    // nodes are tested singly. After node 20, nodes 21 to 31 are read one by one and words are
    // tried from 32.
    if (node % 16 == 0 && node + 16 <= end) {
      std::uint64_t word;
      // memcpy reads the word whatever its alignment, and a test for zero does not depend on byte
      // order.
      std::memcpy(&word, Packed.data() + node / 2, sizeof word);
      if (word == 0) {
        node += 16;
        continue;
      }
    }
    if (Bits(static_cast<NodeId>(node)) != 0) return static_cast<NodeId>(node);
    ++node;
  }
  return kNoNode;
}

std::size_t TNoteCounts::NotedCount() const {
  std::size_t noted = 0;
  // A half counts once, whatever its value: 0x60 adds 1, 0x16 adds 2.
  for (const std::uint8_t pair : Packed) noted += ((pair & 0x0F) != 0 ? 1 : 0) + ((pair & 0xF0) != 0 ? 1 : 0);
  return noted;
}

// Here node is one past the next candidate, so before itself is not returned and 0 ends the
// search. A before beyond End is cut down to it, since nothing there has a note.
NodeId TNoteCounts::PreviousNoted(NodeId before) const {
  std::size_t node = before == kNoNode ? End() : std::min<std::size_t>(before, End());
  while (node > 0) {
    // The word tested covers node - 16 to node - 1: at 48, an empty word skips nodes 47 down to
    // 32.
    if (node % 16 == 0 && node >= 16) {
      std::uint64_t word;
      std::memcpy(&word, Packed.data() + (node - 16) / 2, sizeof word);
      if (word == 0) {
        node -= 16;
        continue;
      }
    }
    --node;
    if (Bits(static_cast<NodeId>(node)) != 0) return static_cast<NodeId>(node);
  }
  return kNoNode;
}

void TWalkNotes::Counted(NodeId node, TNoteKind kind, bool hint) {
  // With PerNode off, notes go to the file's count, so Packed does not grow.
  FCounts.Add(PerNode ? node : kNoNode, hint);
  // Depends on the order of TNoteKind: a new kind placed before MissingPadByte counts as
  // structural, one placed after it does not.
  if (kind <= TNoteKind::MissingPadByte) ++StructureNotes;
}

void TWalkNotes::Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text) {
  // Both ways count the note exactly once, which lets DroppedCount be the total less the notes
  // kept.
  if (!Keeps(node)) return CountDropped(node, kind, hint);
  Counted(node, kind, hint);
  Notes.push_back({node, offset, kind, hint, std::move(text)});
}

// Once the checks have begun, also remembers the node. FChecksDropped stays sorted and free of
// duplicates, so that ChecksDropped can use a binary search.
void TWalkNotes::CountDropped(NodeId node, TNoteKind kind, bool hint) {
  Counted(node, kind, hint);
  if (!Checking || ChecksDroppedMany) return;
  const auto at = std::lower_bound(FChecksDropped.begin(), FChecksDropped.end(), node);
  // Tested before the limit, so a node already listed does not set ChecksDroppedMany when the list
  // is full.
  if (at != FChecksDropped.end() && *at == node) return;
  if (FChecksDropped.size() >= kChecksDroppedKept) {
    ChecksDroppedMany = true;
    return;
  }
  FChecksDropped.insert(at, node);
}

// Both ends are included. With nodes 3 and 9 listed, 4 to 8 finds 9, which is too far, and gives
// false; 4 to 9 gives true. Once the list has overflowed, the answer is true for any range, since
// the nodes left out are not known.
bool TWalkNotes::ChecksDropped(NodeId first, NodeId last) const {
  if (ChecksDroppedMany) return true;
  const auto at = std::lower_bound(FChecksDropped.begin(), FChecksDropped.end(), first);
  return at != FChecksDropped.end() && *at <= last;
}

// Lowers the counts of explained nodes to what their kept notes account for: 5 facts counted with
// 2 kept means 3 removals. The total falls along with them.
void TWalkNotes::RecountFromKept(const std::function<bool(NodeId)>& explained) {
  std::unordered_map<NodeId, TNoteCounts::TCount> kept;
  for (const TNote& note : Notes) (note.Hint ? kept[note.Node].Hints : kept[note.Node].Facts) += 1;
  auto recount = [&](NodeId node) {
    if (!explained(node)) return;
    const TNoteCounts::TCount now = FCounts.Of(node);
    const TNoteCounts::TCount stays = kept.contains(node) ? kept[node] : TNoteCounts::TCount{};
    for (std::uint32_t i = stays.Facts; i < now.Facts; ++i) FCounts.Remove(node, false);
    for (std::uint32_t i = stays.Hints; i < now.Hints; ++i) FCounts.Remove(node, true);
  };
  // The file's own counts belong to no node, so NextNoted does not visit them.
  recount(kNoNode);
  // Counts may drop during the loop, because Packed keeps its size and the search resumes from a
  // node number, not an iterator.
  for (NodeId node = FCounts.NextNoted(kNoNode); node != kNoNode; node = FCounts.NextNoted(node)) recount(node);
}

// Searches from the back, so the last match in the list's present order gets the text; right after
// SortByOffset that is the one with the highest offset. A note that was only counted cannot be
// found. The counts stay as they are, and more is appended without a separator.
bool TWalkNotes::Extend(NodeId node, TNoteKind kind, std::string_view more) {
  const auto last = std::find_if(Notes.rbegin(), Notes.rend(),
                                 [&](const TNote& note) { return note.Node == node && note.Kind == kind; });
  if (last == Notes.rend()) return false;
  last->Text += more;
  return true;
}

void TWalkNotes::SortByOffset() {
  std::stable_sort(Notes.begin(), Notes.end(), [](const TNote& a, const TNote& b) { return a.Offset < b.Offset; });
}

// Also lifts a KeepOnly restriction and ends the checks, so the next walk starts with the default
// limit and keeps notes of any node.
void TWalkNotes::Clear() {
  Notes.clear();
  FCounts.Clear();
  StructureNotes = 0;
  Only.reset();
  Most = kKept;
  Checking = false;
  FChecksDropped.clear();
  ChecksDroppedMany = false;
  Stop.reset();
}

}  // namespace ostrovane
