// ds64, the chunk in which the 64-bit members of the family (RF64, BW64)
// keep the sizes their 32-bit size fields cannot hold: the form's, data's,
// the sample count, and a table for any other chunk. A size field that
// reads 0xFFFFFFFF in such a form stands for the full size given here. Read
// once, here, for the walk, the decoder and the notes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostrovane {

// The three sizes and the table's length; then the table, 12 bytes an entry.
inline constexpr std::size_t kDataSize64Bytes = 28;
inline constexpr std::size_t kSizeEntryBytes = 12;
// Offsets of the fields a note points at.
inline constexpr std::int64_t kDs64RiffSizeField = 0;
inline constexpr std::int64_t kDs64DataSizeField = 8;
inline constexpr std::int64_t kDs64SampleCountField = 16;
inline constexpr std::int64_t kDs64TableLengthField = 24;

// The size field that defers to ds64.
inline constexpr std::uint32_t kDeferredSize = 0xFFFFFFFFu;

struct TSizeEntry {
  std::array<unsigned char, 4> Id{};
  std::uint64_t Size = 0;
  std::int64_t Offset = 0;  // of the entry, from the start of ds64's data
};

struct TDataSize64 {
  std::uint64_t RiffSize = 0;
  std::uint64_t DataSize = 0;
  std::uint64_t SampleCount = 0;
  std::uint32_t TableLength = 0;
  // The entries the bytes hold, at most TableLength of them.
  std::vector<TSizeEntry> Table;
};

// Nothing when the bytes end before the table's length. Numbers in the
// file's byte order (the 64-bit forms are little-endian).
std::optional<TDataSize64> ParseDataSize64(std::span<const unsigned char> bytes, bool msbFirst);

// A size from ds64 that a walk can follow: positions are kept below 2^48.
bool FollowableSize(std::uint64_t size);

// The sizes of one form's ds64 as the walk hands them out: data's once, the
// table's entries in turn to the chunks of their identifier, each once. It
// remembers what was taken, for the notes on what was not.
class TDeferredSizes {
 public:
  // ds64's node, and its data at dataPos, as parsed.
  TDeferredSizes(TDataSize64 ds64, std::uint32_t node, std::int64_t dataPos);

  const TDataSize64& Parsed() const { return Ds64; }
  // The node the notes on ds64 go on, once the walk has met it.
  std::uint32_t Node() const { return FNode; }
  void SetNode(std::uint32_t node) { FNode = node; }
  std::int64_t DataPos() const { return FDataPos; }

  // The size in full of a chunk of this identifier whose size field reads
  // 0xFFFFFFFF; nothing where ds64 gives none, or one no walk can follow.
  std::optional<std::int64_t> Take(const unsigned char id[4]);
  // A data chunk whose size field gives its size itself: ds64's data size
  // is measured against it.
  void SeeData(std::int64_t header, std::int32_t size);

  // Where the takes stand, for a walk that goes ahead and must leave them
  // as it found them: Rewind undoes every take since.
  struct TMark {
    bool DataTaken;
    std::size_t Taken;
  };
  TMark Mark() const { return {FDataTaken, Log.size()}; }
  void Rewind(const TMark& mark);

  // What ds64 says that no chunk took: data's size where no data chunk
  // deferred to it, and table entries no chunk of theirs met.
  bool DataTaken() const { return FDataTaken; }
  std::optional<std::pair<std::int64_t, std::int32_t>> DataSeen() const { return FDataSeen; }
  bool EntryTaken(std::size_t entry) const { return Taken[entry]; }
  // A chunk deferred to ds64 for a size it does not give: the walk of its
  // container ended there, and the chunks after it were not met.
  bool Missed() const { return FMissed; }

 private:
  std::optional<std::int64_t> TakeFor(const unsigned char id[4]);

  TDataSize64 Ds64;
  std::uint32_t FNode;
  std::int64_t FDataPos;
  std::vector<bool> Taken;
  // The table's entries by identifier, each identifier's in table order,
  // and how many of each the walk has taken: a file can defer to the table
  // at every chunk, and each is found in a few steps.
  std::vector<std::uint32_t> ByIdentifier;
  std::vector<std::uint32_t> TakenOfRun;
  // The takes from the table in order, by the run's first place: at most
  // one per entry.
  std::vector<std::uint32_t> Log;
  bool FDataTaken = false;
  bool FMissed = false;
  // The header and size field of the first data chunk that gave its own size.
  std::optional<std::pair<std::int64_t, std::int32_t>> FDataSeen;
};

}  // namespace ostrovane
