// An OpenDML AVI's indexes across its forms: each stream's index of indexes
// (indx) against the standard indexes (ix##) it points at, those against the
// chunks they point at in every form's movi list, and the old index (idx1)
// against the first form, which alone it covers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "check/form_checks.h"
#include "decode/avi_headers.h"

namespace ostrovane {

// Stream numbers are two decimal digits of a chunk's identifier.
inline constexpr std::size_t kAviStreams = 100;

// A stream with an OpenDML index, as the AVI checks found it.
struct TIndexedStream {
  std::size_t Number = 0;
  TSeenChunk Index;  // its indx
  const TAviStreamHeader* Header = nullptr;
};

// What a stream's indexes of chunks count over every form: its chunks and
// their bytes. Whole only where every index was read to its end and every
// entry of indx pointed at one.
struct TIndexedTotals {
  std::uint64_t Entries = 0;
  std::uint64_t Bytes = 0;
  std::size_t Indexes = 0;  // the indexes of chunks counted
  bool Whole = false;

  // The stream's length in its own units: chunks, or samples of a fixed size.
  std::uint64_t Length(std::uint32_t sampleSize) const { return sampleSize == 0 ? Entries : Bytes / sampleSize; }
};

using TStreamTotals = std::array<std::optional<TIndexedTotals>, kAviStreams>;

// Reads each stream's indx and every index of chunks it points at, through
// the reader, a block at a time; notes what does not hold; returns what the
// indexes count per stream. All the indexes read together are at most
// budget bytes (the file's size): a hostile file whose entries point at
// the same bytes again and again cannot make the reading more than linear.
TStreamTotals CheckOpenDmlIndexes(TCheckReader& reader, TFindings& findings, std::span<const TIndexedStream> streams,
                                  std::int64_t budget);

// The old index covers the first form: its entries that point past the
// first form's end (formEnd), counted from movi's type where its first entry
// is so counted, else from the file's start.
void CheckOldIndexExtent(TCheckReader& reader, TFindings& findings, const TSeenChunk& index, const TSeenChunk& movi,
                         std::int64_t formEnd);

}  // namespace ostrovane
