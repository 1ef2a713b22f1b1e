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
