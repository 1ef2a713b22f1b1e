// The decoders by where a chunk stands: form type, the parent list's type
// and the chunk's identifier. Adding a kind of chunk is one entry here and
// one function.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "chunks/node_label.h"
#include "decode/decoded_chunk.h"
#include "decode/field_reader.h"

namespace ostrovane {

using TDecoder = void (*)(TFieldReader& reader);

// What a decoder needs beyond the chunk's own bytes; found only when asked.
enum TNeeds : unsigned {
  kNeedsNothing = 0,
  kNeedsFormat = 1,         // the wave format of the form's (or the stream's) fmt, and its fact
  kNeedsStreamType = 2,     // AVI: the stream header's type before a strf
  kNeedsChildren = 4,       // a list's chunks, from the tree
  kNeedsBytes = 8,          // nothing is said of a chunk without data: it is not decoded
  kNeedsStreamFormat = 16,  // AVI: the wave format of the strf after an audio stream's header
  kNeedsPlaces = 32,        // what stands where in the file: the chunks an index points at
};

inline constexpr std::string_view kAny = "*";
// The identifier that stands for an OpenDML index of chunks of any stream
// ("ix00", "ix01", ...) in the table.
inline constexpr std::string_view kChunkIndexes = "ix##";

struct TDecoderEntry {
  std::string_view Form;    // kAny for every form
  std::string_view Parent;  // kAny anywhere; "" directly in the form
  std::string_view Id;      // the chunk's identifier, a list's type, kAny for all
  TNodeKind Kind;
  TDecoder Decode;
  std::int32_t ReadLimit;  // bytes read at most; 0 reads nothing
  unsigned Needs;
};

// Most specific first: the first entry that matches decodes.
std::span<const TDecoderEntry> DecoderTable();
const TDecoderEntry* FindDecoder(const TDecodeContext& context);
// The same by where the chunk stands, without a context.
const TDecoderEntry* FindDecoder(TNodeKind kind, std::string_view form, std::string_view parent, std::string_view id);

// How much of the chunk's data the entry reads: its size, up to the read limit.
std::int64_t BytesWanted(const TDecoderEntry& entry, const TDecodeContext& context);

// Decodes the bytes at context.Pos by the entry that matches the context;
// an empty result when none does. Never fails: what the bytes lack is one
// note, which says why they lack it: the file ends (CutShort), the read
// limit, or the chunk's own size.
TDecodedChunk DecodeBytes(const TDecodeContext& context, std::span<const unsigned char> bytes);
// The same with a given entry, whatever the context's identifiers.
TDecodedChunk DecodeWith(const TDecoderEntry& entry, const TDecodeContext& context,
                         std::span<const unsigned char> bytes);

}  // namespace ostrovane
