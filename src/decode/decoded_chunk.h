// What a chunk's bytes mean: named fields with their place in the file, and
// a one-line summary. Plain C++; every text is display-safe UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/wave_format.h"

namespace ostrovane {

// At most this much of a chunk is read to decode it, in one read.
inline constexpr std::int32_t kDecodeReadLimit = 64 * 1024;

struct TField {
  std::string Name;
  // Absolute file offset and length of the bytes the value was read from.
  // A value worked out from elsewhere (other chunks, the tree, the file's
  // length) has no bytes: size 0 at the offset of what it describes.
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  std::string Value;  // one line, never empty
  // Worked out rather than read: a read field can be 0 bytes long too.
  bool Derived = false;
};

struct TDecodedChunk {
  std::string Summary;  // one line; empty when nothing is known of the chunk
  std::vector<TField> Fields;
  // What could not be decoded and why: a chunk cut short, a read limit.
  std::vector<std::string> Notes;
  // The file ends inside the bytes the decode wanted. The first note then
  // says so, and where the reading stopped: one note for the fact, which a
  // reader that already says the chunk runs past the file's end may drop.
  bool CutShort = false;

  bool Empty() const { return Summary.empty() && Fields.empty() && Notes.empty(); }
};

// A chunk inside a list, for the decoders that count a list's chunks.
struct TChildChunk {
  std::string Id;  // four bytes as stored
  std::int64_t Pos = 0;
  std::int32_t Size = 0;
};

// A chunk the walk met, as an index's decoder names what an entry points at.
struct TPlacedChunk {
  std::string Label;  // as the tree shows it: "ix00 3136 bytes", "LIST:movi 1075513460 bytes"
  std::int64_t Header = 0;
  std::size_t Form = 0;  // the form that holds it, counted from 1 in file order
  std::string FormName;  // that form's root: "RIFF:AVIX"
};

// What stands where in the walked file, for the decoders of indexes that
// point into it (an OpenDML AVI's, which point into its later forms too).
class TChunkPlaces {
 public:
  virtual ~TChunkPlaces() = default;
  // The chunk whose header starts at header, if the walk met one there.
  virtual std::optional<TPlacedChunk> ChunkAt(std::int64_t header) const = 0;
  // The list of this type, directly in its form, whose data hold offset.
  virtual std::optional<TPlacedChunk> ListHolding(std::int64_t offset, std::string_view type) const = 0;
};

// How many items of a long list get fields of their own: the first few
// hundred, as a tooltip shows a chunk in short, or every one the bytes
// read hold, as the details and --fields show it whole.
enum class TListing : std::uint8_t { Capped, Whole };

// Where the decoded bytes sit and what surrounds them. Identifiers and
// types are the four bytes as stored.
struct TDecodeContext {
  std::string FormType;    // the root's form type
  std::string ParentType;  // the list type of the parent list; empty directly in the form
  std::string Id;          // the chunk's identifier, or the list type of a list
  bool IsList = false;
  bool IsRoot = false;
  bool MSBFirst = false;       // RIFX: numbers are big-endian
  std::int64_t Pos = 0;        // file offset of the first decoded byte
  std::int32_t ChunkSize = 0;  // the size field, for a list counting its type
  // In a 64-bit form, the size in full that ds64 gives where the field
  // reads 0xFFFFFFFF, in the same sense as ChunkSize.
  std::optional<std::int64_t> ResolvedSize;
  // Found when the decoder asks for them (see TDecoderEntry::Needs). For
  // an AVI stream's header, its strf read as a wave format.
  std::optional<TWaveFormat> Format;
  std::optional<std::uint32_t> FactFrames;  // with the format: the fact chunk's sample frames
  // With the format, in a 64-bit form: ds64's sample count, which a fact
  // count of 0xFFFFFFFF defers to.
  std::optional<std::uint64_t> SampleCount64;
  // The file's length, when the file was opened: what a decoder that reads
  // nothing (a data chunk) counts of the chunk is what the file holds.
  std::optional<std::int64_t> FileSize;
  std::string StreamType;  // AVI: fccType of the stream header before a strf
  TListing Listing = TListing::Capped;
  std::vector<TChildChunk> Children;
  std::size_t ChildCount = 0;  // all of them; Children holds at most kChildLimit
  // Found when asked for (kNeedsPlaces); none where no tree is at hand.
  const TChunkPlaces* Places = nullptr;
};

inline constexpr std::size_t kChildLimit = 4096;

}  // namespace ostrovane
