/*
 * Chooses the decoder for a chunk from its kind, form, parent list and identifier, and runs it.
 * The table is searched in order and the first match wins, so entries for any identifier have to
 * stand after the exact ones they would hide, and the text fallback last. TDecoderIndex narrows
 * the search by identifier without changing that order. BytesWanted tells a caller how much to
 * read; DecodeWith takes those bytes, runs the decoder and then adds the notes on what was
 * missing.
 */
#include "decode/decoder_table.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/avi_headers.h"
#include "decode/decoders.h"

namespace ostrovane {

namespace {

// ShortfallNote tells entries by this limit: one that has it gets a note when the chunk is longer,
// one with a smaller limit does not.
constexpr std::int32_t kAll = kDecodeReadLimit;
// Texts are shown by their start: a few kilobytes is more than a line holds.
constexpr std::int32_t kTextStart = 4096;
// Short names that keep the table's rows on one line each.
constexpr auto kChunk = TNodeKind::Plain;
constexpr auto kList = TNodeKind::List;

// clang-format off
constexpr TDecoderEntry kTable[] = {
    {kAny, kAny, kAny, TNodeKind::Root, DecodeForm, 0, kNeedsNothing},

    {"WAVE", "", "fmt ", kChunk, DecodeWaveFormat, kAll, kNeedsNothing},
    {"WAVE", "", "fact", kChunk, DecodeFact, kAll, kNeedsFormat},
    {"WAVE", "", "cue ", kChunk, DecodeCue, kAll, kNeedsNothing},
    {"WAVE", "", "smpl", kChunk, DecodeSampler, kAll, kNeedsNothing},
    {"WAVE", "", "inst", kChunk, DecodeInstrument, kAll, kNeedsNothing},
    {"WAVE", "", "bext", kChunk, DecodeBroadcast, kAll, kNeedsFormat},
    {"WAVE", "", "PEAK", kChunk, DecodePeak, kAll, kNeedsFormat},
    {"WAVE", "", "acid", kChunk, DecodeAcid, kAll, kNeedsNothing},
    {"WAVE", "", "ds64", kChunk, DecodeDataSize64, kAll, kNeedsNothing},
    {"WAVE", "", "levl", kChunk, DecodePeakEnvelope, 120, kNeedsNothing},
    {"WAVE", "", "data", kChunk, DecodeSoundData, 0, kNeedsFormat},
    {"WAVE", "", "adtl", kList, DecodeAssociatedDataList, 0, kNeedsChildren},
    {"WAVE", "adtl", "labl", kChunk, DecodeLabel, kAll, kNeedsNothing},
    {"WAVE", "adtl", "note", kChunk, DecodeLabel, kAll, kNeedsNothing},
    {"WAVE", "adtl", "ltxt", kChunk, DecodeLabelledText, kAll, kNeedsNothing},

    {"AVI ", "hdrl", "avih", kChunk, DecodeAviHeader, kAll, kNeedsNothing},
    {"AVI ", "strl", "strh", kChunk, DecodeStreamHeader, kAll, kNeedsStreamFormat},
    {"AVI ", "strl", "strf", kChunk, DecodeStreamFormat, kAll, kNeedsStreamType},
    {"AVI ", "strl", "strn", kChunk, DecodePlainText, kTextStart, kNeedsNothing},
    {"AVI ", "strl", "vprp", kChunk, DecodeVideoProperties, kAll, kNeedsNothing},
    {"AVI ", "strl", "indx", kChunk, DecodeOpenDmlIndex, kAll, kNeedsPlaces},
    {"AVI ", "movi", kChunkIndexes, kChunk, DecodeOpenDmlIndex, kAll, kNeedsPlaces},
    {"AVI ", "odml", "dmlh", kChunk, DecodeOpenDmlHeader, kAll, kNeedsNothing},
    {"AVI ", "", "idx1", kChunk, DecodeOldIndex, kAll, kNeedsNothing},

    {"WEBP", "", "VP8X", kChunk, DecodeWebpExtended, kAll, kNeedsNothing},
    {"WEBP", "", "ANIM", kChunk, DecodeWebpAnimation, kAll, kNeedsNothing},
    {"WEBP", "", "ANMF", kChunk, DecodeWebpFrame, kAll, kNeedsNothing},
    {"WEBP", "", "VP8 ", kChunk, DecodeVp8, kAll, kNeedsNothing},
    {"WEBP", "", "VP8L", kChunk, DecodeVp8Lossless, kAll, kNeedsNothing},
    {"WEBP", "", "ALPH", kChunk, DecodeWebpAlpha, kAll, kNeedsNothing},
    {"WEBP", "", "ICCP", kChunk, DecodeIccProfile, kAll, kNeedsNothing},
    {"WEBP", "", "EXIF", kChunk, DecodeExif, kAll, kNeedsNothing},
    {"WEBP", "", "XMP ", kChunk, DecodeXmlText, kTextStart, kNeedsNothing},

    {"sfbk", "INFO", "ifil", kChunk, DecodeSoundFontVersion, kAll, kNeedsNothing},
    {"sfbk", "INFO", "iver", kChunk, DecodeSoundFontVersion, kAll, kNeedsNothing},
    {"sfbk", "sdta", "smpl", kChunk, DecodeSoundFontSamples, 0, kNeedsNothing},
    {"sfbk", "sdta", "sm24", kChunk, DecodeSoundFontSamples, 0, kNeedsNothing},
    {"sfbk", "", "pdta", kList, DecodePresetDataList, 0, kNeedsChildren},
    {"sfbk", "pdta", "phdr", kChunk, DecodePresetHeaders, kAll, kNeedsNothing},
    {"sfbk", "pdta", "inst", kChunk, DecodeInstrumentHeaders, kAll, kNeedsNothing},
    {"sfbk", "pdta", "shdr", kChunk, DecodeSampleHeaders, kAll, kNeedsNothing},
    {"sfbk", "pdta", kAny, kChunk, DecodeSoundFontRecords, 0, kNeedsNothing},

    {"ACON", "", "anih", kChunk, DecodeAniHeader, kAll, kNeedsNothing},
    {"ACON", "", "rate", kChunk, DecodeAniRates, kAll, kNeedsNothing},
    {"ACON", "", "seq ", kChunk, DecodeAniSequence, kAll, kNeedsNothing},
    {"ACON", "", "fram", kList, DecodeIconList, 0, kNeedsChildren},
    {"ACON", "fram", "icon", kChunk, DecodeIcon, 22, kNeedsNothing},

    {kAny, kAny, "INFO", kList, DecodeInfoList, kAll, kNeedsNothing},
    {kAny, "INFO", kAny, kChunk, DecodeInfoText, kTextStart, kNeedsNothing},
    {kAny, kAny, "iXML", kChunk, DecodeXmlText, kTextStart, kNeedsNothing},
    {kAny, kAny, "axml", kChunk, DecodeXmlText, kTextStart, kNeedsNothing},
    {kAny, kAny, "_PMX", kChunk, DecodeXmlText, kTextStart, kNeedsNothing},
    {kAny, kAny, "JUNK", kChunk, DecodePadding, 0, kNeedsNothing},
    {kAny, kAny, "junk", kChunk, DecodePadding, 0, kNeedsNothing},
    {kAny, kAny, "PAD ", kChunk, DecodePadding, 0, kNeedsNothing},
    {kAny, kAny, "FLLR", kChunk, DecodePadding, 0, kNeedsNothing},
    {kAny, kAny, kAny, kChunk, DecodeTextIfText, kTextStart, kNeedsBytes},
};
// clang-format on

// Compared in place: a listing with summaries looks up a million nodes.
bool Matches(std::string_view pattern, std::string_view value) {
  // kAny works as a wildcard through its length: it matches a value of another length, while one
  // of the same length is compared byte by byte.
  if (pattern.size() != value.size()) return pattern == kAny;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != value[i]) return false;
  return true;
}

// The root test comes first, so a root is never looked up as a list or a plain chunk.
TNodeKind KindOf(const TDecodeContext& context) {
  if (context.IsRoot) return TNodeKind::Root;
  return context.IsList ? TNodeKind::List : TNodeKind::Plain;
}

// ResolvedSize wins where it is set, as ChunkSize then holds only the field's placeholder. A
// list's size counts its 4-byte type, so a list of size 26 has 22 bytes of data. The result is
// negative for a list whose size is below 4; BytesWanted raises that to 0.
std::int64_t DataSize(const TDecodeContext& context) {
  const std::int64_t size = context.ResolvedSize.value_or(context.ChunkSize);
  return context.IsList ? size - 4 : size;
}

// An identifier of four bytes as one number; others name no entry of their own.
std::optional<std::uint32_t> IdKey(std::string_view id) {
  // A plain identifier cut at a NUL is shorter than four bytes and ends here.
  if (id.size() != 4) return std::nullopt;
  std::uint32_t key = 0;
  // The first byte ends up highest: "fmt " gives 0x666D7420. Without the cast, a byte of 0x80 or
  // more would be sign-extended where char is signed and would overwrite the bytes before it.
  for (const char byte : id) key = key << 8 | static_cast<unsigned char>(byte);
  return key;
}

// The entries an identifier can meet, in the table's order: those of that
// identifier and those of any. A listing with summaries looks up a million
// nodes, most of them of no identifier the table names.
class TDecoderIndex {
 public:
  // Stores pointers into kTable, which is static, so they stay valid for the whole run.
  TDecoderIndex() {
    for (const TDecoderEntry& entry : kTable) {
      // Collects the entries for identifiers the table does not name: the root's, the one for
      // other pdta records, the one for INFO texts and the text fallback.
      if (entry.Id == kAny) AnyId.push_back(&entry);
      if (const auto key = IdKey(entry.Id)) Keys.push_back(*key);
    }
    // Sorted for the binary search in For. An identifier used by several entries, such as "smpl"
    // in WAVE and sfbk, is kept once.
    std::sort(Keys.begin(), Keys.end());
    Keys.erase(std::unique(Keys.begin(), Keys.end()), Keys.end());
    // Walks the whole table again for each key, so that exact and wildcard entries stay in table
    // order and the first match is the one a plain search would find.
    for (const std::uint32_t key : Keys) {
      Candidates.emplace_back();
      for (const TDecoderEntry& entry : kTable)
        if (entry.Id == kAny || IdKey(entry.Id) == key) Candidates.back().push_back(&entry);
    }
  }

  // The list is narrowed by identifier only; kind, form and parent are still to be checked.
  const std::vector<const TDecoderEntry*>& For(std::string_view id) const {
    const auto key = IdKey(id);
    if (!key) return AnyId;
    const auto found = std::lower_bound(Keys.begin(), Keys.end(), *key);
    // lower_bound gives the first key not below the one sought, which may be a different key or
    // the end.
    if (found == Keys.end() || *found != *key) return AnyId;
    // Candidates has one list per key, at the same position.
    return Candidates[static_cast<std::size_t>(found - Keys.begin())];
  }

 private:
  std::vector<std::uint32_t> Keys;  // sorted; Candidates in the same order
  std::vector<std::vector<const TDecoderEntry*>> Candidates;
  std::vector<const TDecoderEntry*> AnyId;
};

}  // namespace

// A view of the static table, valid for the whole run.
std::span<const TDecoderEntry> DecoderTable() { return kTable; }

const TDecoderEntry* FindDecoder(TNodeKind kind, std::string_view form, std::string_view parent, std::string_view id) {
  // Built once, on the first call, and only read after that.
  static const TDecoderIndex index;
  // An OpenDML AVI's later parts hold the chunks of its first form, and
  // its standard indexes (ix##, by stream) are one kind of chunk.
  if (form == "AVIX") form = "AVI ";
  // Done before the lookup, because the index knows the shared identifier and not "ix00" or
  // "ix01". kChunkIndexes has to be four bytes long itself, or IdKey would refuse it and its entry
  // would not be found.
  if (parent == "movi" && IsChunkIndexId(id)) id = kChunkIndexes;
  // The identifier already fits, so it is not compared again. Order decides: "phdr" in pdta meets
  // its own entry before the one for any pdta record.
  for (const TDecoderEntry* entry : index.For(id))
    if (entry->Kind == kind && Matches(entry->Form, form) && Matches(entry->Parent, parent)) return entry;
  // Reached, for one, by a list whose type has no entry, such as movi: the wildcard entries for
  // any identifier are for roots and plain chunks.
  return nullptr;
}

// Goes by the context's strings, where DecodeChunk looks up by views of the tree's bytes; both end
// in the same search.
const TDecoderEntry* FindDecoder(const TDecodeContext& context) {
  return FindDecoder(KindOf(context), context.FormType, context.ParentType, context.Id);
}

// A 16-byte fmt gives 16, a 10,000-byte INFO text 4096, a data chunk 0 whatever its size. The
// lower bound of 0 catches negative sizes, so the result can be cast to an unsigned size.
std::int64_t BytesWanted(const TDecoderEntry& entry, const TDecodeContext& context) {
  return std::clamp<std::int64_t>(DataSize(context), 0, entry.ReadLimit);
}

namespace {

// Where the reading stopped, after the reason: ", before Sample rate".
std::string Stop(const TFieldReader& reader) { return reader.StoppedAt().empty() ? "" : ", " + reader.StoppedAt(); }

// The one note on what the decode lacks and why.
std::optional<std::string> ShortfallNote(const TDecoderEntry& entry, const TDecodeContext& context, std::size_t read,
                                         const TFieldReader& reader) {
  // The cases run from the outermost cause inwards, and the first that holds gives the only note.
  // For a 100,000-byte chunk with the 65,536 limit, a file that holds 50,000 of them gives the
  // first note, and one that holds 70,000 the second.
  const std::int64_t size = DataSize(context);
  if (static_cast<std::int64_t>(read) < BytesWanted(entry, context))
    return "The file ends " + std::to_string(read) + " bytes into the chunk's " + std::to_string(size) + Stop(reader) +
           ".";
  // Entries that read less by design (a header, the start of a text) say so in their fields.
  if (entry.ReadLimit == kDecodeReadLimit && size > entry.ReadLimit)
    return "Only the first " + std::to_string(read) + " of the chunk's " + std::to_string(size) + " bytes were read" +
           Stop(reader) + ".";
  // All the wanted bytes were there, yet the decoder ran out: the chunk itself is too short for
  // its fields.
  if (!reader.StoppedAt().empty()) return "The chunk ends " + reader.StoppedAt() + ".";
  return std::nullopt;
}

}  // namespace

// The bytes have to start at context.Pos. Fewer of them than BytesWanted are taken to mean that
// the file ends there, so a caller that reads less for another reason would get a wrong note.
TDecodedChunk DecodeWith(const TDecoderEntry& entry, const TDecodeContext& context,
                         std::span<const unsigned char> bytes) {
  TDecodedChunk decoded;
  TFieldReader reader(context, bytes, decoded);
  // Fills decoded through the reader. It runs before the notes are made, since only then is
  // StoppedAt known.
  entry.Decode(reader);
  // Keeps the flag if the decoder has already set it.
  decoded.CutShort = decoded.CutShort || bytes.size() < static_cast<std::size_t>(BytesWanted(entry, context));
  // First, so that a chunk cut short has the note that says so in one known place.
  if (auto note = ShortfallNote(entry, context, bytes.size(), reader))
    decoded.Notes.insert(decoded.Notes.begin(), std::move(*note));
  // Set apart from the shortfall note, as the limit here is on chunks counted and not on bytes
  // read: 4096 children of 5000 give "The first 4096 of the list's 5000 chunks are counted."
  if ((entry.Needs & kNeedsChildren) && context.ChildCount > context.Children.size())
    decoded.Notes.push_back("The first " + std::to_string(context.Children.size()) + " of the list's " +
                            std::to_string(context.ChildCount) + " chunks are counted.");
  return decoded;
}

// For a caller that has the context and the bytes at hand and no tree. Whatever the decoder needs
// of other chunks has to be in the context already; nothing is looked up here. Without a matching
// entry the result is empty.
TDecodedChunk DecodeBytes(const TDecodeContext& context, std::span<const unsigned char> bytes) {
  const TDecoderEntry* entry = FindDecoder(context);
  return entry ? DecodeWith(*entry, context, bytes) : TDecodedChunk{};
}

}  // namespace ostrovane
