// The decoders of each family of files; decoder_table.cpp places them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "decode/field_reader.h"

namespace ostrovane {

// Any form: the form itself, INFO lists and their texts, padding, XML
// texts, and chunks that are plain text.
void DecodeForm(TFieldReader& reader);
void DecodeInfoList(TFieldReader& reader);
void DecodeInfoText(TFieldReader& reader);
void DecodePadding(TFieldReader& reader);
void DecodeXmlText(TFieldReader& reader);
void DecodePlainText(TFieldReader& reader);
void DecodeTextIfText(TFieldReader& reader);

// WAVE.
void DecodeWaveFormat(TFieldReader& reader);
void DecodeFact(TFieldReader& reader);
void DecodeCue(TFieldReader& reader);
void DecodeSampler(TFieldReader& reader);
void DecodeInstrument(TFieldReader& reader);
void DecodeBroadcast(TFieldReader& reader);
void DecodePeak(TFieldReader& reader);
void DecodeAcid(TFieldReader& reader);
void DecodeDataSize64(TFieldReader& reader);
void DecodePeakEnvelope(TFieldReader& reader);
void DecodeSoundData(TFieldReader& reader);
void DecodeLabel(TFieldReader& reader);
void DecodeLabelledText(TFieldReader& reader);
void DecodeAssociatedDataList(TFieldReader& reader);

// AVI.
void DecodeAviHeader(TFieldReader& reader);
void DecodeStreamHeader(TFieldReader& reader);
void DecodeStreamFormat(TFieldReader& reader);
void DecodeOpenDmlHeader(TFieldReader& reader);
void DecodeVideoProperties(TFieldReader& reader);
void DecodeOldIndex(TFieldReader& reader);
void DecodeOpenDmlIndex(TFieldReader& reader);

// WebP.
void DecodeWebpExtended(TFieldReader& reader);
void DecodeWebpAnimation(TFieldReader& reader);
void DecodeWebpFrame(TFieldReader& reader);
void DecodeVp8(TFieldReader& reader);
void DecodeVp8Lossless(TFieldReader& reader);
void DecodeWebpAlpha(TFieldReader& reader);
void DecodeIccProfile(TFieldReader& reader);
void DecodeExif(TFieldReader& reader);

// SoundFont.
void DecodeSoundFontVersion(TFieldReader& reader);
void DecodePresetHeaders(TFieldReader& reader);
void DecodeInstrumentHeaders(TFieldReader& reader);
void DecodeSampleHeaders(TFieldReader& reader);
void DecodeSoundFontRecords(TFieldReader& reader);
void DecodeSoundFontSamples(TFieldReader& reader);
void DecodePresetDataList(TFieldReader& reader);

// Animated cursors.
void DecodeAniHeader(TFieldReader& reader);
void DecodeAniRates(TFieldReader& reader);
void DecodeAniSequence(TFieldReader& reader);
void DecodeIconList(TFieldReader& reader);
void DecodeIcon(TFieldReader& reader);

// Shared by the families: the wave format fields (fmt, an AVI audio strf).
void ReadWaveFormat(TFieldReader& reader);
// "1 thing" or "2 things".
std::string Counted(std::uint64_t count, std::string_view singular, std::string_view plural);
// The name of an INFO text's identifier in a form, or "": a SoundFont
// bank gives some identifiers meanings of its own.
std::string_view InfoName(std::string_view form, std::string_view id);

}  // namespace ostrovane
