// AVI: the main header, the streams' headers, the chunks of movi and the
// index, against each other.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "check/form_checks.h"
#include "decode/decoded_chunk.h"
#include "decode/display_text.h"

namespace ostrovane {

namespace {

// Stream numbers are two decimal digits of a chunk's identifier.
constexpr std::size_t kStreams = 100;
constexpr std::int64_t kIndexEntry = 16;
// The entries whose targets are read: those of one decoder's read.
constexpr std::size_t kTargetsChecked = kDecodeReadLimit / kIndexEntry;

struct TStreamHeader {
  std::string Type;
  std::uint32_t Length = 0;
  std::uint32_t SuggestedBuffer = 0;
  std::uint32_t SampleSize = 0;
};

// Entries of one identifier in a row, as the index is read.
struct TIdentifierRun {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint32_t Id = kNone;       // the four bytes as a number in memory's order
  std::size_t Stream = kStreams;  // none: the entries count towards no stream
  bool Unknown = false;           // a stream the file does not have
  std::uint64_t Entries = 0;
  std::uint64_t Bytes = 0;
  std::uint32_t Largest = 0;

  void Add(std::uint32_t size) {
    ++Entries;
    Bytes += size;
    Largest = std::max(Largest, size);
  }
};

// What the index says of each stream, counted over all its entries.
struct TIndexCounts {
  std::array<std::uint64_t, kStreams> Entries{};
  std::array<std::uint64_t, kStreams> Bytes{};
  std::array<std::uint32_t, kStreams> Largest{};
  std::uint64_t Total = 0;
  // The file ends inside the index: what it counts is not the whole of it.
  bool Cut = false;
  std::uint64_t UnknownStream = 0;
  std::optional<std::uint64_t> FirstUnknown;
  std::string FirstUnknownId;

  void Merge(const TIdentifierRun& run) {
    if (run.Unknown) UnknownStream += run.Entries;
    if (run.Stream >= kStreams) return;
    Entries[run.Stream] += run.Entries;
    Bytes[run.Stream] += run.Bytes;
    Largest[run.Stream] = std::max(Largest[run.Stream], run.Largest);
  }
};

struct TIndexEntry {
  std::string Id;
  std::uint32_t Offset = 0;
  std::uint32_t Size = 0;
};

std::string StreamName(std::size_t number, const TStreamHeader& header) {
  std::string kind = header.Type == "vids"   ? "video"
                     : header.Type == "auds" ? "audio"
                     : header.Type == "txts" ? "text"
                                             : FourCCText(header.Type);
  return "stream " + std::to_string(number) + " (" + kind + ")";
}

class TAviChecks : public TFormChecks {
 public:
  explicit TAviChecks(const TListedNode& root) : FormEnd(root.Pos + std::max(root.Size, 0)) {}

  bool Node(const TListedNode& node, const TLineage& lineage) override {
    switch (node.Depth) {
      case 1: return FormChild(node);
      case 2: return HeaderListChild(node);
      case 3: StreamListChild(node, lineage.Parent(node)); return false;
    }
    return false;
  }

  void Finish(TCheckReader& reader, TFindings& findings) override;

 private:
  // The movi list is not entered: its chunks are known from the index.
  bool FormChild(const TListedNode& node) {
    if (Hdrl == kNoNode && IsList(node, "hdrl")) Hdrl = node.Id;
    if (IsList(node, "movi")) Movi.SeeFirst(node);
    if (IsChunk(node, "idx1")) Index.SeeFirst(node);
    return node.Id == Hdrl;
  }
  bool HeaderListChild(const TListedNode& node) {
    if (IsChunk(node, "avih")) MainHeader.SeeFirst(node);
    if (IsList(node, "strl")) {
      ++StreamLists;
      StreamList = node.Id;
      return true;
    }
    if (Odml == kNoNode && IsList(node, "odml")) Odml = node.Id;
    return node.Id == Odml;
  }
  void StreamListChild(const TListedNode& node, const TListedNode& parent) {
    if (parent.Id == StreamList && StreamLists <= kStreams && IsChunk(node, "strh"))
      StreamHeaders[StreamLists - 1].SeeFirst(node);
    if (parent.Id == Odml && IsChunk(node, "dmlh")) OpenDmlHeader.SeeFirst(node);
  }

  std::optional<TStreamHeader> ReadStreamHeader(TCheckReader& reader, std::size_t number);
  bool MorePartsFollow(TCheckReader& reader);
  TIndexCounts CountIndex(TCheckReader& reader);
  template <bool MSBFirst>
  void CountEntries(std::span<const unsigned char> entries, std::uint64_t first, TIndexCounts& counts) const;
  TIdentifierRun StartRun(const unsigned char* entry, std::uint64_t place, TIndexCounts& counts) const;
  bool PointsAtItsChunk(TCheckReader& reader, const TIndexEntry& entry);
  void CheckStreamCount(const TCheckBytes& main, TFindings& findings);
  // index: the index's counts where they cover what the headers count.
  void CheckFrames(TCheckReader& reader, const TCheckBytes& main, const TIndexCounts* index, TFindings& findings);
  void CheckLengths(const TIndexCounts& index, TFindings& findings);
  void CheckIndexTargets(TCheckReader& reader, TFindings& findings);
  void CheckUnknownStreams(const TIndexCounts& index, TFindings& findings);
  void CheckBuffers(const TIndexCounts& index, TFindings& findings);

  const std::int64_t FormEnd;
  NodeId Hdrl = kNoNode;
  NodeId Odml = kNoNode;
  NodeId StreamList = kNoNode;
  std::size_t StreamLists = 0;
  TSeenChunk MainHeader;
  TSeenChunk OpenDmlHeader;
  TSeenChunk Movi;
  TSeenChunk Index;
  std::array<TSeenChunk, kStreams> StreamHeaders;
  std::array<std::optional<TStreamHeader>, kStreams> Headers;
};

std::optional<TStreamHeader> TAviChecks::ReadStreamHeader(TCheckReader& reader, std::size_t number) {
  const TSeenChunk& seen = StreamHeaders[number];
  if (!seen.Seen()) return std::nullopt;
  const TCheckBytes bytes = reader.Read(seen.Pos, std::min<std::int64_t>(seen.DataSize(), 48));
  const auto length = bytes.U32(32);
  const auto buffer = bytes.U32(36);
  const auto sampleSize = bytes.U32(44);
  if (!length || !buffer || !sampleSize) return std::nullopt;
  return TStreamHeader{std::string(bytes.Text(0, 4)), *length, *buffer, *sampleSize};
}

// An OpenDML file goes on in AVIX forms after this one, which its index
// does not cover.
bool TAviChecks::MorePartsFollow(TCheckReader& reader) {
  const TCheckBytes next = reader.Read(FormEnd + (FormEnd & 1), 12);
  return next.Text(0, 4) == "RIFF" && next.Text(8, 4) == "AVIX";
}

// Every entry, read a decoder's read at a time into one buffer: memory
// stays the same whatever the index's size, and an index of a million
// entries costs a millisecond or two.
TIndexCounts TAviChecks::CountIndex(TCheckReader& reader) {
  TIndexCounts counts;
  std::vector<unsigned char> block(kDecodeReadLimit);
  const std::int64_t wanted = Index.DataSize() / kIndexEntry * kIndexEntry;
  for (std::int64_t done = 0; done < wanted;) {
    const std::size_t asked = static_cast<std::size_t>(std::min<std::int64_t>(kDecodeReadLimit, wanted - done));
    const std::size_t got = reader.ReadInto(Index.Pos + done, {block.data(), asked});
    const std::uint64_t first = static_cast<std::uint64_t>(done / kIndexEntry);
    if (reader.MSBFirst())
      CountEntries<true>({block.data(), got}, first, counts);
    else
      CountEntries<false>({block.data(), got}, first, counts);
    done += static_cast<std::int64_t>(got);
    if (got < asked) {
      counts.Cut = true;
      break;
    }
  }
  return counts;
}

// The hot loop of a large index. An index mostly names a few identifiers
// in turn ("00dc", "01wb"): the sums of the two met last are kept as they
// go, found by comparing the entry's identifier whole, and the rest of the
// work is done only when another identifier comes.
template <bool MSBFirst>
void TAviChecks::CountEntries(std::span<const unsigned char> entries, std::uint64_t first, TIndexCounts& counts) const {
  const std::size_t whole = entries.size() / kIndexEntry;
  counts.Total += whole;
  TIdentifierRun recent, before;
  for (std::size_t i = 0; i < whole; ++i) {
    const unsigned char* entry = entries.data() + i * kIndexEntry;
    std::uint32_t id;
    std::memcpy(&id, entry, 4);
    const std::uint32_t size = NumberAt(entry + 12, 4, MSBFirst);
    if (id == recent.Id) {
      recent.Add(size);
    } else if (id == before.Id) {
      before.Add(size);
    } else {
      counts.Merge(before);
      before = recent;
      recent = StartRun(entry, first + i, counts);
      recent.Add(size);
    }
  }
  counts.Merge(recent);
  counts.Merge(before);
}

// A run of entries of one identifier, and the stream it counts towards.
TIdentifierRun TAviChecks::StartRun(const unsigned char* entry, std::uint64_t place, TIndexCounts& counts) const {
  TIdentifierRun run;
  std::memcpy(&run.Id, entry, 4);
  const unsigned tens = entry[0] - unsigned{'0'};
  const unsigned ones = entry[1] - unsigned{'0'};
  if (tens > 9 || ones > 9) return run;
  const std::size_t number = tens * 10 + ones;
  if (number >= StreamLists) {
    run.Unknown = true;
    if (!counts.FirstUnknown) {
      counts.FirstUnknown = place;
      counts.FirstUnknownId = FourCCText({reinterpret_cast<const char*>(entry), 4});
    }
    return run;
  }
  // A palette change is no frame and no sample.
  if (entry[2] != 'p' || entry[3] != 'c') run.Stream = number;
  return run;
}

void TAviChecks::CheckStreamCount(const TCheckBytes& main, TFindings& findings) {
  const auto streams = main.U32(24);
  if (!streams || *streams == StreamLists) return;
  findings.Fact(MainHeader.Node, MainHeader.Pos + 24, TNoteKind::AviStreamCount,
                "avih says " + Count(*streams, "stream", "streams") + " but the header list (hdrl) holds " +
                    Count(StreamLists, "stream list", "stream lists") + " (strl)");
}

void TAviChecks::CheckFrames(TCheckReader& reader, const TCheckBytes& main, const TIndexCounts* index,
                             TFindings& findings) {
  std::size_t video = 0;
  while (video < kStreams && !(Headers[video] && Headers[video]->Type == "vids")) ++video;
  const auto total = main.U32(16);
  if (video == kStreams || !total) return;
  const std::uint32_t length = Headers[video]->Length;
  const std::string name = StreamName(video, *Headers[video]);
  const auto indexSays = [&](std::string_view of) {
    return " the index (idx1) has " + Count(index->Entries[video], "entry", "entries") + " for " + std::string(of);
  };
  // In an OpenDML file, avih counts the frames of the first part, which its
  // index covers, and dmlh those of all parts.
  if (OpenDmlHeader.Seen()) {
    const auto all = reader.Read(OpenDmlHeader.Pos, std::min<std::int64_t>(OpenDmlHeader.DataSize(), 4)).U32(0);
    if (all && *all != length)
      findings.Fact(OpenDmlHeader.Node, OpenDmlHeader.Pos, TNoteKind::AviTotalFrames,
                    "dmlh says " + Count(*all, "frame", "frames") + " in all but the header of " + name +
                        " gives its length as " + std::to_string(length));
    if (index && index->Entries[video] != *total)
      findings.Fact(MainHeader.Node, MainHeader.Pos + 16, TNoteKind::AviTotalFrames,
                    "avih says " + Count(*total, "frame", "frames") + " but" + indexSays(name));
    return;
  }
  if (*total == length) return;
  std::string text = "avih says " + Count(*total, "frame", "frames") + " but the header of " + name +
                     " gives its length as " + std::to_string(length);
  // An index that agrees with either is said by the stream's own note, if at all.
  if (index && index->Entries[video] != length && index->Entries[video] != *total) text += " and" + indexSays("it");
  findings.Fact(MainHeader.Node, MainHeader.Pos + 16, TNoteKind::AviTotalFrames, std::move(text));
}

void TAviChecks::CheckLengths(const TIndexCounts& index, TFindings& findings) {
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number) {
    if (!Headers[number]) continue;
    const TStreamHeader& header = *Headers[number];
    const TSeenChunk& strh = StreamHeaders[number];
    const std::string name = StreamName(number, header);
    // A stream of samples of a fixed size counts samples; any other, chunks.
    if (header.SampleSize == 0) {
      if (index.Entries[number] == header.Length) continue;
      findings.Fact(strh.Node, strh.Pos + 32, TNoteKind::AviStreamLength,
                    "the header of " + name + " gives its length as " + std::to_string(header.Length) +
                        " but the index (idx1) has " + Count(index.Entries[number], "entry", "entries") + " for it");
      continue;
    }
    const std::uint64_t samples = index.Bytes[number] / header.SampleSize;
    if (samples == header.Length) continue;
    findings.Fact(strh.Node, strh.Pos + 32, TNoteKind::AviStreamLength,
                  "the header of " + name + " gives its length as " + std::to_string(header.Length) +
                      " samples but its " + Count(index.Entries[number], "index entry", "index entries") +
                      " (idx1) hold " + std::to_string(index.Bytes[number]) + " bytes, " + std::to_string(samples) +
                      " samples of " + Count(header.SampleSize, "byte", "bytes"));
  }
}

bool TAviChecks::PointsAtItsChunk(TCheckReader& reader, const TIndexEntry& entry) {
  // Writers count the offset from the movi list's type or from the file's
  // start; players take either.
  for (const std::int64_t base : {Movi.Seen() ? Movi.Pos : std::int64_t{-1}, std::int64_t{0}}) {
    if (base < 0) continue;
    const std::int64_t at = base + entry.Offset;
    if (entry.Id == "rec ") {
      const TCheckBytes list = reader.Read(at, 12);
      if (list.Text(0, 4) == "LIST" && list.Text(8, 4) == "rec ") return true;
      continue;
    }
    const auto header = reader.HeaderAt(at);
    if (header && header->Id == entry.Id && header->Size == entry.Size) return true;
  }
  return false;
}

void TAviChecks::CheckIndexTargets(TCheckReader& reader, TFindings& findings) {
  const TCheckBytes entries =
      reader.Read(Index.Pos, std::min<std::int64_t>(Index.DataSize(), kTargetsChecked * kIndexEntry));
  const std::size_t checked = entries.Size() / kIndexEntry;
  std::size_t astray = 0;
  std::optional<std::size_t> first;
  TIndexEntry firstEntry;
  for (std::size_t i = 0; i < checked; ++i) {
    const std::size_t at = i * kIndexEntry;
    const TIndexEntry entry{std::string(entries.Text(at, 4)), *entries.U32(at + 8), *entries.U32(at + 12)};
    if (PointsAtItsChunk(reader, entry)) continue;
    if (astray++ == 0) {
      first = i;
      firstEntry = entry;
    }
  }
  if (!first) return;
  const std::string of = static_cast<std::int64_t>(checked) == Index.DataSize() / static_cast<std::int64_t>(kIndexEntry)
                             ? Count(checked, "entry", "entries")
                             : "the first " + Count(checked, "entry", "entries");
  findings.Fact(Index.Node, Index.Pos + static_cast<std::int64_t>(*first * kIndexEntry) + 8, TNoteKind::AviIndexTarget,
                std::to_string(astray) + " of " + of + " point where no chunk with their identifier and size starts, " +
                    "counted from the movi list or from the file's start; the first, entry " +
                    std::to_string(*first + 1) + ", names " + FourCCText(firstEntry.Id) + " of " +
                    Count(firstEntry.Size, "byte", "bytes") + " at " + std::to_string(firstEntry.Offset));
}

void TAviChecks::CheckUnknownStreams(const TIndexCounts& index, TFindings& findings) {
  if (index.UnknownStream == 0) return;
  findings.Fact(
      Index.Node, Index.Pos + static_cast<std::int64_t>(*index.FirstUnknown * kIndexEntry), TNoteKind::AviIndexStream,
      Count(index.UnknownStream, "entry names a stream", "entries name streams") + " the file does not have (it has " +
          Count(StreamLists, "stream", "streams") + "); the first, entry " + std::to_string(*index.FirstUnknown + 1) +
          ", names " + index.FirstUnknownId);
}

void TAviChecks::CheckBuffers(const TIndexCounts& index, TFindings& findings) {
  for (std::size_t number = 0; number < kStreams; ++number) {
    const std::optional<TStreamHeader>& header = Headers[number];
    const std::uint32_t largest = index.Largest[number];
    // No suggestion at all is no wrong one.
    if (!header || header->SuggestedBuffer == 0 || header->SuggestedBuffer >= largest) continue;
    const TSeenChunk& strh = StreamHeaders[number];
    findings.Hint(strh.Node, strh.Pos + 36, TNoteKind::AviSuggestedBuffer,
                  "the header of " + StreamName(number, *header) + " suggests a buffer of " +
                      Count(header->SuggestedBuffer, "byte", "bytes") +
                      " but its largest chunk, by the index (idx1), " + "holds " + std::to_string(largest) +
                      "; a player that trusts it reads that chunk in pieces or " + "not at all");
  }
}

void TAviChecks::Finish(TCheckReader& reader, TFindings& findings) {
  for (std::size_t number = 0; number < kStreams; ++number) Headers[number] = ReadStreamHeader(reader, number);
  const TCheckBytes main = MainHeader.Seen()
                               ? reader.Read(MainHeader.Pos, std::min<std::int64_t>(MainHeader.DataSize(), 28))
                               : TCheckBytes({}, reader.MSBFirst());
  // Counting needs every stream list, which only a walk to the end has met.
  if (MainHeader.Seen() && findings.WalkEnded()) CheckStreamCount(main, findings);
  std::optional<TIndexCounts> counts;
  if (Index.Seen()) counts = CountIndex(reader);
  // An index the file cuts short counts less than there is, and one that
  // covers only the first part of an OpenDML file says nothing of a
  // stream's whole length.
  const bool whole = counts && !counts->Cut;
  const bool wholeFile = whole && !MorePartsFollow(reader);
  if (MainHeader.Seen())
    CheckFrames(reader, main, wholeFile || (whole && OpenDmlHeader.Seen()) ? &*counts : nullptr, findings);
  if (wholeFile) CheckLengths(*counts, findings);
  if (Index.Seen()) CheckIndexTargets(reader, findings);
  if (counts) {
    CheckUnknownStreams(*counts, findings);
    CheckBuffers(*counts, findings);
  }
}

}  // namespace

std::unique_ptr<TFormChecks> AviChecks(const TListedNode& root) { return std::make_unique<TAviChecks>(root); }

}  // namespace ostrovane
