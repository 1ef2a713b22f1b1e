/*
 * Parses the sizes a ds64 chunk carries and hands them out to the chunks that defer to them.
 * ParseDataSize64 copies the fixed fields and the table into a TDataSize64, which TDeferredSizes
 * takes over and indexes by identifier. A take from the table changes Taken, TakenOfRun and Log
 * together, and Rewind relies on that to undo takes from the newest back.
 */
#include "chunks/data_size64.h"

#include <algorithm>
#include <cstring>

#include "chunks/node_label.h"

namespace ostrovane {

namespace {

// The caller makes sure that at + length stays within bytes. The bytes 10 00 00 00 give 16 in
// little-endian order and 0x10000000 in big-endian.
std::uint64_t Number(std::span<const unsigned char> bytes, std::size_t at, std::size_t length, bool msbFirst) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value = msbFirst ? value << 8 | bytes[at + i] : value | std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

}  // namespace

std::optional<TDataSize64> ParseDataSize64(std::span<const unsigned char> bytes, bool msbFirst) {
  if (bytes.size() < kDataSize64Bytes) return std::nullopt;
  TDataSize64 ds64;
  ds64.RiffSize = Number(bytes, 0, 8, msbFirst);
  ds64.DataSize = Number(bytes, 8, 8, msbFirst);
  ds64.SampleCount = Number(bytes, 16, 8, msbFirst);
  ds64.TableLength = static_cast<std::uint32_t>(Number(bytes, 24, 4, msbFirst));
  // As many entries as the bytes hold, never more than the count says:
  // the count never sizes memory by itself.
  const std::size_t held = (bytes.size() - kDataSize64Bytes) / kSizeEntryBytes;
  // With 50 bytes and a count of 3, (50 - 28) / 12 leaves 1 entry, and the last 10 bytes go
  // unread.
  const std::size_t entries = std::min<std::size_t>(held, ds64.TableLength);
  ds64.Table.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = kDataSize64Bytes + i * kSizeEntryBytes;
    TSizeEntry entry;
    std::memcpy(entry.Id.data(), bytes.data() + at, 4);
    entry.Size = Number(bytes, at + 4, 8, msbFirst);
    entry.Offset = static_cast<std::int64_t>(at);
    ds64.Table.push_back(entry);
  }
  return ds64;
}

// Compared unsigned, so that a size beyond the signed range is refused here and cannot turn
// negative in the casts that follow.
bool FollowableSize(std::uint64_t size) { return size < static_cast<std::uint64_t>(kPositionLimit); }

// Taken is sized from the member Ds64, declared before it and so already filled; the parameter has
// been moved from by then.
TDeferredSizes::TDeferredSizes(TDataSize64 ds64, std::uint32_t node, std::int64_t dataPos)
    : Ds64(std::move(ds64)), FNode(node), FDataPos(dataPos), Taken(Ds64.Table.size(), false) {
  ByIdentifier.resize(Ds64.Table.size());
  for (std::size_t i = 0; i < ByIdentifier.size(); ++i) ByIdentifier[i] = static_cast<std::uint32_t>(i);
  // Stable, because entries that share an identifier must be handed out in table order.
  std::stable_sort(ByIdentifier.begin(), ByIdentifier.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return Ds64.Table[a].Id < Ds64.Table[b].Id; });
  TakenOfRun.assign(ByIdentifier.size(), 0);
}

std::optional<std::int64_t> TDeferredSizes::Take(const unsigned char id[4]) {
  const std::optional<std::int64_t> size = TakeFor(id);
  FMissed = FMissed || !size;
  return size;
}

std::optional<std::int64_t> TDeferredSizes::TakeFor(const unsigned char id[4]) {
  // The first data chunk uses up DataSize even if that size cannot be followed; later ones look in
  // the table.
  if (std::memcmp(id, "data", 4) == 0 && !FDataTaken) {
    FDataTaken = true;
    if (!FollowableSize(Ds64.DataSize)) return std::nullopt;
    return static_cast<std::int64_t>(Ds64.DataSize);
  }
  std::array<unsigned char, 4> key{};
  std::memcpy(key.data(), id, 4);
  const auto first =
      std::lower_bound(ByIdentifier.begin(), ByIdentifier.end(), key,
                       [this](std::uint32_t entry, const auto& wanted) { return Ds64.Table[entry].Id < wanted; });
  if (first == ByIdentifier.end() || Ds64.Table[*first].Id != key) return std::nullopt;
  // The count of those taken is kept at the run's first place.
  const auto run = static_cast<std::size_t>(first - ByIdentifier.begin());
  // For a table of LIST, junk, LIST, ByIdentifier is 0, 2, 1: the first LIST takes entry 0, the
  // second entry 2, and a third lands on junk and gets nothing.
  const std::size_t next = run + TakenOfRun[run];
  if (next >= ByIdentifier.size() || Ds64.Table[ByIdentifier[next]].Id != key) return std::nullopt;
  ++TakenOfRun[run];
  Log.push_back(static_cast<std::uint32_t>(run));
  const std::uint32_t entry = ByIdentifier[next];
  Taken[entry] = true;
  // Tested after the entry is marked, so an entry too large to follow is still spent and the next
  // chunk gets the one after it.
  if (!FollowableSize(Ds64.Table[entry].Size)) return std::nullopt;
  return static_cast<std::int64_t>(Ds64.Table[entry].Size);
}

void TDeferredSizes::Rewind(const TMark& mark) {
  FDataTaken = mark.DataTaken;
  while (Log.size() > mark.Taken) {
    const std::uint32_t run = Log.back();
    Log.pop_back();
    // The lowered count is the offset of the newest take: with two taken from run 0 it drops to 1,
    // and the entry at place 1 is freed.
    Taken[ByIdentifier[run + --TakenOfRun[run]]] = false;
  }
}

void TDeferredSizes::SeeData(std::int64_t header, std::int32_t size) {
  if (!FDataSeen) FDataSeen = std::make_pair(header, size);
}

}  // namespace ostrovane
