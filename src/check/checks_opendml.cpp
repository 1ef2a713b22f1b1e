/*
 * Follows the OpenDML indexes of an AVI from a stream's indx down to the chunk headers they point
 * at, counting entries and bytes on the way. One TOpenDmlReader serves all the streams and its
 * Budget is shared, so what an early stream reads is gone for the later ones. Stream picks the
 * kind of indx; ChunkIndexHeader must accept an index before ChunkIndex counts its entries. Faults
 * of entries are gathered and noted once per index, at the first place. The check of idx1 stands
 * apart, with a budget of its own, and shares only the block reading in ReadEntries.
 */
#include "check/checks_opendml.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "decode/decoded_chunk.h"
#include "decode/display_text.h"

namespace ostrovane {

namespace {

// The entries of one index of chunks whose targets are read: as many as
// idx1's first read holds.
constexpr std::size_t kTargetsChecked = kDecodeReadLimit / kOldIndexEntryBytes;
// The entries of an index of indexes followed to their standard indexes:
// a form each, far more than any file holds; past them a stream's indexes
// are not counted whole.
constexpr std::uint64_t kSuperEntriesFollowed = 4096;

// Entries of entryBytes each, count of them from pos, read a block at a
// time and handed to take with their number; the bytes read count against
// the budget. Returns how many were read: fewer where the file or the
// budget ends.
template <class TTake>
std::uint64_t ReadEntries(TCheckReader& reader, std::int64_t pos, std::size_t entryBytes, std::uint64_t count,
                          std::int64_t& budget, TTake take) {
  // A block holds whole entries only, so none is split between two reads. The division needs
  // entryBytes to be above 0 and no larger than kDecodeReadLimit.
  const std::size_t perBlock = static_cast<std::size_t>(kDecodeReadLimit) / entryBytes;
  std::vector<unsigned char> block(perBlock * entryBytes);
  std::uint64_t done = 0;
  // The budget is tested between blocks, not within one, so the last block may take it below 0.
  // Callers therefore test for 0 or less.
  while (done < count && budget > 0) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(perBlock, count - done));
    // Dividing by entryBytes drops a part of an entry left at the file's end: 20 bytes read of
    // 8-byte entries give 2.
    const std::size_t got =
        reader.ReadInto(pos + static_cast<std::int64_t>(done * entryBytes), {block.data(), wanted * entryBytes}) /
        entryBytes;
    budget -= static_cast<std::int64_t>(got * entryBytes);
    // The pointer leads into the block, which the next round overwrites, so take must parse the
    // entry during the call and not keep the address.
    for (std::size_t i = 0; i < got; ++i) take(done + i, block.data() + i * entryBytes);
    done += got;
    if (got < wanted) break;
  }
  return done;
}

// The stream's digits of a chunk identifier, as two characters.
bool SameStream(std::string_view id, std::string_view other) {
  // The first number must exist. Without that test two identifiers that both lack a stream number
  // would compare equal, as two empty optionals do.
  const auto number = StreamNumberOf(id);
  return number && number == StreamNumberOf(other);
}

// One index of chunks (a standard or field index): what it counts, and
// where its entries point.
struct TChunkIndexRead {
  std::uint64_t Entries = 0;
  std::uint64_t Bytes = 0;
  // Says that every entry in use was read, not that the entries point at the right chunks.
  bool Whole = false;
};

class TOpenDmlReader {
 public:
  TOpenDmlReader(TCheckReader& reader, TFindings& findings, std::int64_t budget)
      : Reader(reader), Findings(findings), Budget(budget) {}

  std::optional<TIndexedTotals> Stream(const TIndexedStream& stream);

 private:
  std::optional<TIndexedTotals> SuperIndex(const TIndexedStream& stream, const TOpenDmlIndexHeader& header);
  std::optional<TOpenDmlIndexHeader> ChunkIndexHeader(const TIndexedStream& stream, std::int64_t pos,
                                                      std::int64_t dataSize, const std::string& which);
  TChunkIndexRead ChunkIndex(const TIndexedStream& stream, std::int64_t pos, std::int64_t dataSize,
                             const TOpenDmlIndexHeader& header, const std::string& which);

  TCheckReader& Reader;
  TFindings& Findings;
  // Bytes of chunk index entries that may still be read. ReadEntries lowers it through a
  // reference, across all indexes and streams.
  std::int64_t Budget;
};

// An empty result means that nothing could be counted for the stream, which is different from
// totals that are merely not whole.
std::optional<TIndexedTotals> TOpenDmlReader::Stream(const TIndexedStream& stream) {
  const TSeenChunk& indx = stream.Index;
  const TCheckBytes bytes =
      Reader.Read(indx.Pos, std::min<std::int64_t>(indx.DataSize(), static_cast<std::int64_t>(kIndexHeaderBytes)));
  const auto header = ParseOpenDmlIndexHeader(bytes.Span(), Reader.MSBFirst());
  // What is wrong with indx's own header is said by the stream's checks.
  if (!header || StreamNumberOf(header->ChunkId) != std::optional<std::size_t>(stream.Number) ||
      header->EntriesInUse > OpenDmlIndexRoom(indx.DataSize(), header->LongsPerEntry))
    return std::nullopt;
  // An index of indexes with another entry size fails here and then the type test below, so it
  // ends without totals.
  if (header->Type == kIndexOfIndexes && header->LongsPerEntry == kSuperIndexLongs) return SuperIndex(stream, *header);
  // A small file's indx may index the chunks itself.
  if (header->Type != kIndexOfChunks) return std::nullopt;
  // Here indx plays both parts: its own data is vetted and counted as the one index of chunks,
  // hence the 1 in the totals.
  const auto chunks = ChunkIndexHeader(stream, indx.Pos, indx.DataSize(), "indx");
  if (!chunks) return std::nullopt;
  const TChunkIndexRead read = ChunkIndex(stream, indx.Pos, indx.DataSize(), *chunks, "indx");
  return TIndexedTotals{read.Entries, read.Bytes, 1, read.Whole};
}

// Each entry in use points at a standard index of the stream, whose size
// with its header it gives, and says how long the stream lasts in it.
std::optional<TIndexedTotals> TOpenDmlReader::SuperIndex(const TIndexedStream& stream,
                                                         const TOpenDmlIndexHeader& header) {
  const TSeenChunk& indx = stream.Index;
  const std::uint64_t inUse = std::min<std::uint64_t>(header.EntriesInUse, OpenDmlIndexRoom(indx.DataSize(), 4));
  std::vector<TSuperIndexEntry> entries;
  // The entries of indx itself are paid from this separate budget, its own size, and leave the
  // shared one to the indexes they point at.
  std::int64_t ownBudget = indx.DataSize();
  const std::uint64_t followed = std::min(inUse, kSuperEntriesFollowed);
  ReadEntries(Reader, indx.Pos + static_cast<std::int64_t>(kIndexHeaderBytes), kSuperIndexEntryBytes, followed,
              ownBudget, [&](std::uint64_t, const unsigned char* entry) {
                entries.push_back(ParseSuperIndexEntry(entry, Reader.MSBFirst()));
              });
  // Whole starts as true only if every entry in use was read. With 5000 in use only 4096 are
  // followed, so the totals are marked as partial from the start.
  TIndexedTotals totals{0, 0, 0, entries.size() == inUse};
  TFirstFault astray, duration;
  std::unordered_set<std::uint64_t> pointedAt;
  const std::string of = "indx of stream " + std::to_string(stream.Number);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TSuperIndexEntry& entry = entries[i];
    const std::int64_t field = indx.Pos + static_cast<std::int64_t>(kIndexHeaderBytes + i * kSuperIndexEntryBytes);
    // The offset is an unsigned 64-bit number from the file. It is held against the limit before
    // the cast, since a huge value would turn negative as a signed position.
    const auto found = entry.Offset <= static_cast<std::uint64_t>(kPositionLimit)
                           ? Reader.HeaderAt(static_cast<std::int64_t>(entry.Offset))
                           : std::nullopt;
    // The entry's size includes the 8 bytes of the chunk header, so a found size of 1000 needs
    // 1008 here. The insert comes last on purpose: an offset is remembered only when everything
    // else fits, and a second entry with the same offset then fails, which keeps its chunks from
    // being counted twice.
    const bool fits = found && IsChunkIndexId(found->Id) && SameStream(found->Id, header.ChunkId) &&
                      std::uint64_t{found->Size} + 8 == entry.Size && pointedAt.insert(entry.Offset).second;
    if (!fits) {
      totals.Whole = false;
      astray.Add(field, [&] {
        return of + ": entry " + std::to_string(i + 1) + " points at offset " + std::to_string(entry.Offset) +
               ", where no standard index (ix" + header.ChunkId.substr(0, 2) + ") of " +
               Count(entry.Size, "byte", "bytes") + " with its header starts, or one an earlier entry points at";
      });
      continue;
    }
    // Skips the identifier and size, because the two methods below expect the position of the
    // index's data.
    const auto pos = static_cast<std::int64_t>(entry.Offset) + 8;
    const std::string which = "the standard index at offset " + std::to_string(entry.Offset);
    const auto chunks = ChunkIndexHeader(stream, pos, found->Size, which);
    // A refused header has been noted already and a spent budget is no fault of the file, so
    // neither counts as astray; the totals just stop being whole.
    if (!chunks || Budget <= 0) {
      totals.Whole = false;
      continue;
    }
    const TChunkIndexRead read = ChunkIndex(stream, pos, found->Size, *chunks, which);
    totals.Entries += read.Entries;
    totals.Bytes += read.Bytes;
    ++totals.Indexes;
    totals.Whole = totals.Whole && read.Whole;
    // Chunks, or samples of a fixed size: a writer may count either.
    const std::uint32_t sampleSize = stream.Header ? stream.Header->SampleSize : 0;
    // With samples of 4 bytes, an index of 10 entries and 40000 bytes may give its duration as 10
    // or as 10000. A sample size of 0 leaves only the first reading and also keeps the division
    // from being reached.
    const bool lasts = entry.Duration == read.Entries || (sampleSize != 0 && entry.Duration == read.Bytes / sampleSize);
    // An index read only in part has too low a count to judge the duration by. The duration lies
    // 12 bytes into the entry, after the 8-byte offset and the 4-byte size.
    if (read.Whole && !lasts)
      duration.Add(field + 12, [&] {
        return of + ": entry " + std::to_string(i + 1) + " gives a duration of " + std::to_string(entry.Duration) +
               " but " + which + " holds " + Count(read.Entries, "entry", "entries") +
               (sampleSize != 0 ? " of " + std::to_string(read.Bytes / sampleSize) + " samples" : "");
      });
  }
  if (astray.Count > 0)
    Findings.Fact(indx.Node, astray.Offset, TNoteKind::AviSuperIndex, astray.Said("entries", "do so"));
  if (duration.Count > 0)
    Findings.Fact(indx.Node, duration.Offset, TNoteKind::AviSuperIndex, duration.Said("entries", "do so"));
  return totals;
}

// An index of chunks of the stream's own chunks, of the entry size of its
// sub-type, with no more entries in use than it has room for.
std::optional<TOpenDmlIndexHeader> TOpenDmlReader::ChunkIndexHeader(const TIndexedStream& stream, std::int64_t pos,
                                                                    std::int64_t dataSize, const std::string& which) {
  // The first three faults end in an empty result, because without them settled the entries cannot
  // be read. The last two are only noted and the header is still returned.
  const TCheckBytes bytes =
      Reader.Read(pos, std::min<std::int64_t>(dataSize, static_cast<std::int64_t>(kIndexHeaderBytes)));
  const auto header = ParseOpenDmlIndexHeader(bytes.Span(), Reader.MSBFirst());
  const TSeenChunk& indx = stream.Index;
  // The offset lies in the index that is at fault, but the note hangs on the node of indx, the
  // only node known here even for a standard index elsewhere in the file.
  const auto fault = [&](std::int64_t field, const std::string& text) {
    Findings.Fact(indx.Node, pos + field, TNoteKind::AviChunkIndex,
                  which + " of stream " + std::to_string(stream.Number) + " " + text);
  };
  if (!header || dataSize < static_cast<std::int64_t>(kIndexHeaderBytes)) {
    // A negative size is shown as 0, since the cast to unsigned would make it an enormous number.
    fault(0, "holds " + Count(static_cast<std::uint64_t>(std::max<std::int64_t>(dataSize, 0)), "byte", "bytes") +
                 ", too few for an index's header of " + std::to_string(kIndexHeaderBytes));
    return std::nullopt;
  }
  if (header->Type != kIndexOfChunks) {
    fault(kIndexTypeField, "gives index type " + std::to_string(header->Type) + ", not an index of chunks (1)");
    return std::nullopt;
  }
  const std::uint16_t longs = header->SubType == kIndexTwoFields ? kFieldIndexLongs : kChunkIndexLongs;
  // Must hold before any entry is read: ChunkIndex takes its step from LongsPerEntry, and a wrong
  // step would read every entry after the first from the wrong place.
  if (header->LongsPerEntry != longs) {
    fault(kIndexLongsField, "gives entries of " + std::to_string(header->LongsPerEntry) + " longs, where its " +
                                (longs == kFieldIndexLongs ? "field index" : "standard index") + " has entries of " +
                                std::to_string(longs));
    return std::nullopt;
  }
  if (StreamNumberOf(header->ChunkId) != std::optional<std::size_t>(stream.Number))
    fault(kIndexChunkIdField, "indexes " + FourCCText(header->ChunkId) + ", which is not that stream's data");
  const std::uint64_t room = OpenDmlIndexRoom(dataSize, longs);
  // Reading goes on after this note because ChunkIndex cuts the number of entries down to the same
  // room.
  if (header->EntriesInUse > room)
    fault(kIndexEntriesField, "says " + Count(header->EntriesInUse, "entry is", "entries are") +
                                  " in use but holds room for " + std::to_string(room));
  return header;
}

// Every entry in use is counted; the first ones' targets are read: a
// header of the index's stream and of the entry's size, 8 bytes before the
// data the entry points at.
TChunkIndexRead TOpenDmlReader::ChunkIndex(const TIndexedStream& stream, std::int64_t pos, std::int64_t dataSize,
                                           const TOpenDmlIndexHeader& header, const std::string& which) {
  // An index without a base offset has its entries counted from the start of the file.
  const std::uint64_t base = header.BaseOffset.value_or(0);
  const std::size_t entryBytes = std::size_t{header.LongsPerEntry} * 4;
  const std::uint64_t inUse =
      std::min<std::uint64_t>(header.EntriesInUse, OpenDmlIndexRoom(dataSize, header.LongsPerEntry));
  TChunkIndexRead read;
  TFirstFault astray;
  std::vector<std::pair<std::uint64_t, TChunkIndexEntry>> targets;
  // Passes the shared Budget, so a long index may use it up. Got is then below inUse and the
  // counts cover only the part that was read.
  const std::uint64_t got = ReadEntries(Reader, pos + static_cast<std::int64_t>(kIndexHeaderBytes), entryBytes, inUse,
                                        Budget, [&](std::uint64_t number, const unsigned char* bytes) {
                                          const TChunkIndexEntry entry = ParseChunkIndexEntry(bytes, Reader.MSBFirst());
                                          ++read.Entries;
                                          read.Bytes += entry.Size;
                                          // Only the targets are limited; the counts above go on
                                          // to the last entry read.
                                          if (number < kTargetsChecked) targets.emplace_back(number, entry);
                                        });
  read.Whole = got == inUse;
  for (const auto& target : targets) {
    const std::uint64_t number = target.first;
    const TChunkIndexEntry& entry = target.second;
    const std::uint64_t data = base + entry.Offset;
    // The test for 8 keeps the header's position from falling below 0. With a base of 4096 and an
    // offset of 520 the data is at 4616 and its header is looked for at 4608.
    const auto found = data >= 8 && data <= static_cast<std::uint64_t>(kPositionLimit)
                           ? Reader.HeaderAt(static_cast<std::int64_t>(data) - 8)
                           : std::nullopt;
    // Compared with the stream that this index names in its header, so an index of another stream
    // is noted once for that and not again for each of its entries.
    if (found && SameStream(found->Id, header.ChunkId) && found->Size == entry.Size) continue;
    astray.Add(pos + static_cast<std::int64_t>(kIndexHeaderBytes + number * entryBytes), [&] {
      return which + " of stream " + std::to_string(stream.Number) + ": its entry " + std::to_string(number + 1) +
             " points at data at offset " + std::to_string(data) + ", but no chunk of that stream of " +
             Count(entry.Size, "byte", "bytes") + " has its header 8 bytes before";
    });
  }
  if (astray.Count > 0) {
    // If only some of the entries in use had their targets read, the note says how many, so that
    // its count is not taken for the whole index.
    const std::string of =
        targets.size() == inUse ? "entries" : "of the first " + std::to_string(targets.size()) + " entries";
    Findings.Fact(stream.Index.Node, astray.Offset, TNoteKind::AviChunkIndex, astray.Said(of, "do so"));
  }
  return read;
}

}  // namespace

// Streams without an indx, and numbers from kAviStreams up, which would fall outside the array,
// keep an empty place in the result.
TStreamTotals CheckOpenDmlIndexes(TCheckReader& reader, TFindings& findings, std::span<const TIndexedStream> streams,
                                  std::int64_t budget) {
  TStreamTotals totals;
  TOpenDmlReader indexes(reader, findings, budget);
  for (const TIndexedStream& stream : streams)
    if (stream.Number < kAviStreams && stream.Index.Seen()) totals[stream.Number] = indexes.Stream(stream);
  return totals;
}

void CheckOldIndexExtent(TCheckReader& reader, TFindings& findings, const TSeenChunk& index, const TSeenChunk& movi,
                         std::int64_t formEnd) {
  const std::uint64_t entries = OldIndexEntries(index.DataSize());
  if (entries == 0) return;
  // As large as the chunk itself, which covers all its entries, so only the file's end can cut
  // this reading short.
  std::int64_t budget = index.DataSize();
  std::int64_t base = 0;
  std::uint64_t past = 0;
  std::optional<std::uint64_t> first;
  std::int64_t firstTarget = 0;
  ReadEntries(reader, index.Pos, kOldIndexEntryBytes, entries, budget,
              [&](std::uint64_t number, const unsigned char* bytes) {
                // Relies on ReadEntries handing over the entries in order: entry 0 settles base,
                // and every later one is counted from it. With movi at 2040 and a first offset of
                // 4, base becomes 2040 and that entry points at 2044.
                const TOldIndexEntry entry = ParseOldIndexEntry(bytes, reader.MSBFirst());
                // Players count from movi's type when the first entry lies before it.
                if (number == 0 && movi.Seen() && entry.Offset < movi.Pos) base = movi.Pos;
                // An entry that points exactly at the form's end is already past it, since the
                // form's last byte lies one before.
                if (base + std::int64_t{entry.Offset} < formEnd) return;
                // Every entry past the end is counted, but only the first one's number and target
                // are kept for the note.
                if (past++ == 0) {
                  first = number;
                  firstTarget = base + std::int64_t{entry.Offset};
                }
              });
  if (!first) return;
  // The note points at the entry's offset field, which follows its 4-byte identifier and 4-byte
  // flags.
  findings.Fact(index.Node, index.Pos + static_cast<std::int64_t>(*first * kOldIndexEntryBytes) + 8,
                TNoteKind::AviIndexExtent,
                Count(past, "idx1 entry points", "idx1 entries point") + " past the end of the first form, at offset " +
                    std::to_string(formEnd) + ", which alone idx1 covers; the later forms are indexed by indx. The " +
                    "first, entry " + std::to_string(*first + 1) + ", points at offset " + std::to_string(firstTarget));
}

}  // namespace ostrovane
