#include "chunks/walk_notes.h"

#include <algorithm>
#include <utility>

namespace ostrovane {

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
    case TNoteKind::AviStreamCount: return "avi-stream-count";
    case TNoteKind::AviTotalFrames: return "avi-total-frames";
    case TNoteKind::AviStreamLength: return "avi-stream-length";
    case TNoteKind::AviIndexTarget: return "avi-index-target";
    case TNoteKind::AviIndexStream: return "avi-index-stream";
    case TNoteKind::AviSuggestedBuffer: return "avi-suggested-buffer";
    case TNoteKind::WebpFlags: return "webp-flags";
    case TNoteKind::WebpCanvas: return "webp-canvas";
    case TNoteKind::WebpFrameOutside: return "webp-frame-outside";
    case TNoteKind::WebpChunkOrder: return "webp-chunk-order";
    case TNoteKind::SoundFontRecords: return "soundfont-records";
    case TNoteKind::SoundFontTerminal: return "soundfont-terminal";
    case TNoteKind::SoundFontIndexOrder: return "soundfont-index-order";
    case TNoteKind::SoundFontIndexRange: return "soundfont-index-range";
    case TNoteKind::SoundFontSampleRange: return "soundfont-sample-range";
    case TNoteKind::CursorFrameCount: return "cursor-frame-count";
    case TNoteKind::CursorStepCount: return "cursor-step-count";
    case TNoteKind::CursorSequenceFrame: return "cursor-sequence-frame";
  }
  return "unknown";
}

void TWalkNotes::Add(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, std::string text) {
  if (Full()) {
    ++Dropped;
    return;
  }
  Notes.push_back({node, offset, kind, hint, std::move(text)});
}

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

void TWalkNotes::Clear() {
  Notes.clear();
  Dropped = 0;
  Stop.reset();
}

}  // namespace ostrovane
