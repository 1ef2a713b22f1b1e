// AVI: the main header, the streams' headers, the chunks of movi and the
// index, against each other.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "check/checks_opendml.h"
#include "check/form_checks.h"
#include "decode/avi_headers.h"
#include "decode/decoded_chunk.h"
#include "decode/display_text.h"
#include "decode/wave_format.h"

namespace ostrovane {

namespace {

// Stream numbers are two decimal digits of a chunk's identifier.
constexpr std::size_t kStreams = 100;
constexpr std::int64_t kIndexEntry = kOldIndexEntryBytes;
// The entries whose targets are read: those of one decoder's read.
constexpr std::size_t kTargetsChecked = kDecodeReadLimit / kIndexEntry;

using TStreamHeader = TAviStreamHeader;

// The chunks of one stream list, and whether they came in their order:
// the header first, the format right after it.
struct TStreamList {
  NodeId List = kNoNode;
  std::int64_t ListPos = 0;
  TSeenChunk Header, Format, Index, Properties;
  std::size_t Chunks = 0;
  bool HeaderFirst = false;
  bool FormatNext = false;
};

// Entries of one identifier in a row, as the index is read.
struct TIdentifierRun {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint32_t Id = kNone;       // the four bytes as a number in memory's order
  std::size_t Stream = kStreams;  // none: the entries count towards no stream
  bool Unknown = false;           // a stream the file does not have
  bool Misnamed = false;          // data of a kind its stream does not hold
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
  // Entries whose kind of data does not fit their stream's type.
  std::uint64_t Misnamed = 0;
  std::optional<std::uint64_t> FirstMisnamed;
  std::string FirstMisnamedId;
  std::size_t FirstMisnamedStream = 0;

  void Merge(const TIdentifierRun& run) {
    if (run.Unknown) UnknownStream += run.Entries;
    if (run.Misnamed) Misnamed += run.Entries;
    if (run.Stream >= kStreams) return;
    Entries[run.Stream] += run.Entries;
    Bytes[run.Stream] += run.Bytes;
    Largest[run.Stream] = std::max(Largest[run.Stream], run.Largest);
  }
};

// Streams are numbered from 0, as the chunks' identifiers number them.
std::string StreamName(std::size_t number, const TStreamHeader& header) {
  const std::string_view kind = StreamKind(header.Type);
  return "stream " + std::to_string(number) + " (" + (kind.empty() ? FourCCText(header.Type) : std::string(kind)) + ")";
}

class TAviChecks : public TFormChecks {
 public:
  explicit TAviChecks(const TListedNode& root)
      : Root(root.Id),
        FormType(root.Pos - 4),
        FormEnd(root.Pos + std::max<std::int64_t>(root.FullSize, 0)),
        Walked(FormWalked(root)) {}

  bool Node(const TListedNode& node, const TLineage& lineage) override {
    switch (node.Depth) {
      case 1: return lineage.Parent(node).Id == Root && FormChild(node);
      case 2: return HeaderListChild(node);
      case 3: StreamListChild(node, lineage.Parent(node)); return false;
    }
    return false;
  }

  void Finish(TCheckReader& reader, TFindings& findings) override;

  // An OpenDML AVI goes on in AVIX forms, which its indx entries index:
  // their chunks are read through those, not walked again here.
  bool LaterForm(const TListedNode& root) override {
    if (TypeIs(root, "AVIX")) ++LaterParts;
    return false;
  }

 private:
  // The movi list is not entered: its chunks are known from the index.
  bool FormChild(const TListedNode& node) {
    const std::size_t place = FormPlaces++;
    if (IsList(node, "hdrl")) {
      if (Hdrl != kNoNode) return SeeDuplicate(node, "header list (hdrl)", "the form");
      Hdrl = node.Id;
      HdrlPos = node.Pos - 8;
      HdrlPlace = place;
    }
    if (IsList(node, "movi")) {
      if (Movi.Seen()) return SeeDuplicate(node, "movi list", "the form");
      Movi.SeeFirst(node);
      MoviPlace = place;
    }
    if (IsChunk(node, "idx1")) {
      if (Index.Seen()) return SeeDuplicate(node, "idx1", "the form");
      Index.SeeFirst(node);
      IndexPlace = place;
    }
    return node.Id == Hdrl;
  }
  // A chunk the form holds once, met again: readers take the first.
  bool SeeDuplicate(const TListedNode& node, std::string_view what, std::string_view where) {
    if (Duplicates.size() < TFindings::kPerKind)
      Duplicates.push_back({node.Id, node.Pos - 8,
                            "a second " + std::string(what) + " in " + std::string(where) +
                                ", which holds one: readers take the first"});
    else
      ++MoreDuplicates;
    return false;
  }
  bool HeaderListChild(const TListedNode& node) {
    if (IsChunk(node, "avih")) {
      if (MainHeader.Seen()) SeeDuplicate(node, "main header (avih)", "the header list");
      MainHeader.SeeFirst(node);
      MainHeaderFirst = MainHeaderFirst || HeaderListChunks == 0;
    }
    ++HeaderListChunks;
    if (IsList(node, "strl")) {
      if (StreamLists < kStreams) {
        Streams[StreamLists].List = node.Id;
        Streams[StreamLists].ListPos = node.Pos - 8;
      }
      ++StreamLists;
      StreamList = node.Id;
      return true;
    }
    if (Odml == kNoNode && IsList(node, "odml")) {
      Odml = node.Id;
      OdmlPos = node.Pos - 8;
    }
    return node.Id == Odml;
  }
  void StreamListChild(const TListedNode& node, const TListedNode& parent) {
    if (parent.Id == StreamList && StreamLists <= kStreams) SeeStreamChunk(node, StreamLists - 1);
    if (parent.Id == Odml && IsChunk(node, "dmlh")) {
      if (OpenDmlHeader.Seen()) SeeDuplicate(node, "extended header (dmlh)", "the odml list");
      OpenDmlHeader.SeeFirst(node);
    }
  }
  void SeeStreamChunk(const TListedNode& node, std::size_t number) {
    TStreamList& stream = Streams[number];
    const std::size_t place = stream.Chunks++;
    const std::pair<TSeenChunk*, std::string_view> once[] = {
        {&stream.Header, "strh"}, {&stream.Format, "strf"}, {&stream.Index, "indx"}, {&stream.Properties, "vprp"}};
    for (const auto& [chunk, id] : once) {
      if (!IsChunk(node, id)) continue;
      if (chunk->Seen()) {
        SeeDuplicate(node, id, "the list of stream " + std::to_string(number));
        return;
      }
      chunk->SeeFirst(node);
    }
    if (IsChunk(node, "strh")) stream.HeaderFirst = place == 0;
    if (IsChunk(node, "strf")) stream.FormatNext = stream.Header.Seen() && place == 1 && stream.HeaderFirst;
  }

  std::optional<TStreamHeader> ReadStreamHeader(TCheckReader& reader, std::size_t number);
  TIndexCounts CountIndex(TCheckReader& reader);
  template <bool MSBFirst>
  void CountEntries(std::span<const unsigned char> entries, std::uint64_t first, TIndexCounts& counts) const;
  TIdentifierRun StartRun(const unsigned char* entry, std::uint64_t place, TIndexCounts& counts) const;
  bool PointsAtItsChunk(TCheckReader& reader, const TOldIndexEntry& entry);
  void CheckPresence(TFindings& findings);
  void CheckStreamCount(const TAviMainHeader& main, TFindings& findings);
  // index: the index's counts where they cover what the headers count.
  void CheckFrames(TCheckReader& reader, const TAviMainHeader& main, const TIndexCounts* index, bool moreParts,
                   TFindings& findings);
  void CheckOpenDmlFrames(TCheckReader& reader, std::size_t video, TFindings& findings);
  TStreamTotals CheckOpenDml(TCheckReader& reader, TFindings& findings);
  void CheckIndexedLengths(const TStreamTotals& totals, TFindings& findings);
  void CheckLengths(const TIndexCounts& index, TFindings& findings);
  void CheckIndexSize(TFindings& findings);
  void CheckIndexTargets(TCheckReader& reader, TFindings& findings);
  void CheckUnknownStreams(const TIndexCounts& index, TFindings& findings);
  void CheckMisnamed(const TIndexCounts& index, TFindings& findings);
  void CheckBuffers(const TIndexCounts& index, TFindings& findings);
  void CheckRates(TFindings& findings);
  void CheckFormats(TCheckReader& reader, TFindings& findings);
  void CheckVideoFormat(const TStreamList& stream, TCheckReader& reader, TFindings& findings);
  void CheckAudioFormat(std::size_t number, TCheckReader& reader, TFindings& findings);
  void CheckStreamIndexes(TCheckReader& reader, TFindings& findings);
  void CheckStreamIndex(std::size_t number, TCheckReader& reader, TFindings& findings);
  void CheckVideoProperties(TCheckReader& reader, TFindings& findings);
  void CheckReserved(const TAviMainHeader& main, const TCheckBytes& mainBytes, TFindings& findings);
  void CheckDuplicates(TFindings& findings);
  void CheckFormOrder(TFindings& findings);
  void CheckIndexFlag(const TAviMainHeader& main, bool walked, TFindings& findings);
  void CheckPictureSize(const TAviMainHeader& main, TCheckReader& reader, TFindings& findings);
  void CheckColourTable(const TSeenChunk& strf, const TBitmapHeader& header, TFindings& findings);
  void CheckAudioRate(std::size_t number, const TWaveFormat& format, TFindings& findings);
  void CheckFrameTime(const TAviMainHeader& main, std::size_t video, TFindings& findings);

  const NodeId Root;
  const std::int64_t FormType;
  const std::int64_t FormEnd;
  const bool Walked;
  // The form's chunks in order: the header list, movi and idx1 by place.
  std::size_t FormPlaces = 0;
  std::size_t HdrlPlace = 0, MoviPlace = 0, IndexPlace = 0;
  struct TDuplicate {
    NodeId Node;
    std::int64_t Pos;
    std::string Text;
  };
  std::vector<TDuplicate> Duplicates;
  std::size_t MoreDuplicates = 0;
  NodeId Hdrl = kNoNode;
  std::int64_t HdrlPos = 0;
  NodeId Odml = kNoNode;
  std::int64_t OdmlPos = 0;
  NodeId StreamList = kNoNode;
  std::size_t StreamLists = 0;
  std::size_t HeaderListChunks = 0;
  // The AVIX forms after this one.
  std::size_t LaterParts = 0;
  // What the OpenDML indexes count of each stream over every form.
  TStreamTotals Indexed;
  bool MainHeaderFirst = false;
  TSeenChunk MainHeader;
  TSeenChunk OpenDmlHeader;
  TSeenChunk Movi;
  TSeenChunk Index;
  std::array<TStreamList, kStreams> Streams;
  std::array<std::optional<TStreamHeader>, kStreams> Headers;
  // An audio stream's sample size where it disagrees with its format: the
  // header's length is not counted in it, so that one wrong field is said once.
  std::array<bool, kStreams> SampleSizeWrong{};
};

std::optional<TStreamHeader> TAviChecks::ReadStreamHeader(TCheckReader& reader, std::size_t number) {
  const TSeenChunk& seen = Streams[number].Header;
  if (!seen.Seen()) return std::nullopt;
  const TCheckBytes bytes = reader.Read(
      seen.Pos, std::min<std::int64_t>(seen.DataSize(), static_cast<std::int64_t>(kAviStreamHeaderWithFrameBytes)));
  return ParseAviStreamHeader(bytes.Span(), reader.MSBFirst());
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
  const std::string_view id(reinterpret_cast<const char*>(entry), 4);
  const auto number = StreamNumberOf(id);
  if (!number || id.substr(0, 2) == "ix") return run;
  if (*number >= StreamLists) {
    run.Unknown = true;
    if (!counts.FirstUnknown) {
      counts.FirstUnknown = place;
      counts.FirstUnknownId = FourCCText(id);
    }
    return run;
  }
  if (*number < kStreams && Headers[*number] && !ChunkTypeFitsStream(id, Headers[*number]->Type)) {
    run.Misnamed = true;
    if (!counts.FirstMisnamed) {
      counts.FirstMisnamed = place;
      counts.FirstMisnamedId = FourCCText(id);
      counts.FirstMisnamedStream = *number;
    }
  }
  // A palette change is no frame and no sample.
  if (entry[2] != 'p' || entry[3] != 'c') run.Stream = *number;
  return run;
}

// The header list begins with avih; each stream list holds its header,
// then its format; the form holds the header list and the movi list.
void TAviChecks::CheckPresence(TFindings& findings) {
  if (!Movi.Seen())
    findings.Fact(Root, FormType, TNoteKind::AviRequiredChunk, "the AVI form holds no movi list: it has no data");
  if (Hdrl == kNoNode)
    return findings.Fact(Root, FormType, TNoteKind::AviRequiredChunk,
                         "the AVI form holds no header list (hdrl), which says what its streams are");
  if (!MainHeader.Seen())
    findings.Fact(Hdrl, HdrlPos, TNoteKind::AviRequiredChunk, "the header list (hdrl) holds no main header (avih)");
  else if (!MainHeaderFirst)
    findings.Fact(MainHeader.Node, MainHeader.Pos - 8, TNoteKind::AviChunkOrder,
                  "avih is not the first chunk of the header list (hdrl)");
  if (Odml != kNoNode && !OpenDmlHeader.Seen())
    findings.Fact(Odml, OdmlPos, TNoteKind::AviRequiredChunk,
                  "the extended header list (odml) holds no extended header (dmlh)");
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number) {
    const TStreamList& stream = Streams[number];
    const std::string which = "the list of stream " + std::to_string(number) + " (strl)";
    if (!stream.Header.Seen() || !stream.Format.Seen()) {
      findings.Fact(stream.List, stream.ListPos, TNoteKind::AviRequiredChunk,
                    which + " holds no " + (stream.Header.Seen() ? "format (strf)" : "header (strh)"));
      continue;
    }
    if (!stream.HeaderFirst || !stream.FormatNext)
      findings.Fact(stream.Format.Node, stream.Format.Pos - 8, TNoteKind::AviChunkOrder,
                    which + " does not begin with its header (strh) and then its format (strf)");
  }
}

void TAviChecks::CheckStreamCount(const TAviMainHeader& main, TFindings& findings) {
  if (main.Streams == StreamLists) return;
  findings.Fact(MainHeader.Node, MainHeader.Pos + kMainStreamsField, TNoteKind::AviStreamCount,
                "avih says " + Count(main.Streams, "stream", "streams") + " but the header list (hdrl) holds " +
                    Count(StreamLists, "stream list", "stream lists") + " (strl)");
}

// Some writers total in dmlh the chunks of every stream counted in chunks
// (those without a fixed sample size), not only the video's frames. Where
// the indexes of every form count the streams whole, dmlh is held against
// them; otherwise against the streams' headers.
void TAviChecks::CheckOpenDmlFrames(TCheckReader& reader, std::size_t video, TFindings& findings) {
  const TCheckBytes bytes = reader.Read(OpenDmlHeader.Pos, std::min<std::int64_t>(OpenDmlHeader.DataSize(), 4));
  const auto all = ParseOpenDmlFrames(bytes.Span(), reader.MSBFirst());
  if (!all) return;
  const bool indexed = std::all_of(Headers.begin(), Headers.end(), [&](const auto& header) {
    const std::size_t number = static_cast<std::size_t>(&header - Headers.data());
    return !header || (Indexed[number] && Indexed[number]->Whole);
  });
  const auto length = [&](std::size_t number) -> std::uint64_t {
    return indexed ? Indexed[number]->Entries : Headers[number]->Length;
  };
  if (*all == length(video)) return;
  std::uint64_t chunks = 0;
  for (std::size_t number = 0; number < kStreams; ++number)
    if (Headers[number] && Headers[number]->SampleSize == 0) chunks += length(number);
  if (*all == chunks) return;
  const std::string name = StreamName(video, *Headers[video]);
  findings.Fact(OpenDmlHeader.Node, OpenDmlHeader.Pos, TNoteKind::AviTotalFrames,
                "dmlh says " + Count(*all, "frame", "frames") + " in all but " +
                    (indexed ? "the standard indexes of " + name + " hold " + Count(length(video), "entry", "entries") +
                                   " over every form"
                             : "the header of " + name + " gives its length as " + std::to_string(length(video))));
}

// Each stream's OpenDML index against the standard indexes it points at
// and theirs against the chunks; what they count of each stream.
TStreamTotals TAviChecks::CheckOpenDml(TCheckReader& reader, TFindings& findings) {
  std::vector<TIndexedStream> streams;
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number)
    if (Streams[number].Index.Seen())
      streams.push_back({number, Streams[number].Index, Headers[number] ? &*Headers[number] : nullptr});
  if (streams.empty()) return {};
  return CheckOpenDmlIndexes(reader, findings, streams, reader.FileSize());
}

// A stream's length against what its indexes count over every form, in
// chunks or in samples of its sample size.
void TAviChecks::CheckIndexedLengths(const TStreamTotals& totals, TFindings& findings) {
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number) {
    if (!Headers[number] || !totals[number] || !totals[number]->Whole || SampleSizeWrong[number]) continue;
    const TStreamHeader& header = *Headers[number];
    const TIndexedTotals& indexed = *totals[number];
    if (indexed.Length(header.SampleSize) == header.Length) continue;
    const TSeenChunk& strh = Streams[number].Header;
    findings.Fact(strh.Node, strh.Pos + kStreamLengthField, TNoteKind::AviStreamLength,
                  "the header of " + StreamName(number, header) + " gives its length as " +
                      std::to_string(header.Length) + " but its " +
                      Count(indexed.Indexes, "OpenDML index", "OpenDML indexes") + " hold " +
                      Count(indexed.Entries, "entry", "entries") +
                      (header.SampleSize != 0 ? ", " + std::to_string(indexed.Length(header.SampleSize)) +
                                                    " samples of " + Count(header.SampleSize, "byte", "bytes")
                                              : ""));
  }
}

void TAviChecks::CheckFrames(TCheckReader& reader, const TAviMainHeader& main, const TIndexCounts* index,
                             bool moreParts, TFindings& findings) {
  std::size_t video = 0;
  while (video < kStreams && !(Headers[video] && Headers[video]->Type == "vids")) ++video;
  if (video == kStreams) return;
  const std::uint32_t total = main.TotalFrames;
  const std::uint32_t length = Headers[video]->Length;
  const std::string name = StreamName(video, *Headers[video]);
  const auto indexSays = [&](std::string_view of) {
    return " the index (idx1) has " + Count(index->Entries[video], "entry", "entries") + " for " + std::string(of);
  };
  // In an OpenDML file, avih counts the frames of the first part, which its
  // index covers, and dmlh those of all parts. A writer may count in avih
  // the frame that opens the next part, as it closes the first.
  if (OpenDmlHeader.Seen()) {
    CheckOpenDmlFrames(reader, video, findings);
    const std::uint64_t indexed = index ? index->Entries[video] : total;
    if (indexed != total && !(moreParts && indexed + 1 == total))
      findings.Fact(MainHeader.Node, MainHeader.Pos + kMainFramesField, TNoteKind::AviTotalFrames,
                    "avih says " + Count(total, "frame", "frames") + " but" + indexSays(name));
    return;
  }
  if (total == length) return;
  std::string text = "avih says " + Count(total, "frame", "frames") + " but the header of " + name +
                     " gives its length as " + std::to_string(length);
  // An index that agrees with either is said by the stream's own note, if at all.
  if (index && index->Entries[video] != length && index->Entries[video] != total) text += " and" + indexSays("it");
  findings.Fact(MainHeader.Node, MainHeader.Pos + kMainFramesField, TNoteKind::AviTotalFrames, std::move(text));
}

void TAviChecks::CheckLengths(const TIndexCounts& index, TFindings& findings) {
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number) {
    if (!Headers[number]) continue;
    const TStreamHeader& header = *Headers[number];
    const TSeenChunk& strh = Streams[number].Header;
    const std::string name = StreamName(number, header);
    if (SampleSizeWrong[number]) continue;
    // A stream of samples of a fixed size counts samples; any other, chunks.
    if (header.SampleSize == 0) {
      if (index.Entries[number] == header.Length) continue;
      findings.Fact(strh.Node, strh.Pos + kStreamLengthField, TNoteKind::AviStreamLength,
                    "the header of " + name + " gives its length as " + std::to_string(header.Length) +
                        " but the index (idx1) has " + Count(index.Entries[number], "entry", "entries") + " for it");
      continue;
    }
    const std::uint64_t samples = index.Bytes[number] / header.SampleSize;
    if (samples == header.Length) continue;
    findings.Fact(strh.Node, strh.Pos + kStreamLengthField, TNoteKind::AviStreamLength,
                  "the header of " + name + " gives its length as " + std::to_string(header.Length) +
                      " samples but its " + Count(index.Entries[number], "index entry", "index entries") +
                      " (idx1) hold " + std::to_string(index.Bytes[number]) + " bytes, " + std::to_string(samples) +
                      " samples of " + Count(header.SampleSize, "byte", "bytes"));
  }
}

bool TAviChecks::PointsAtItsChunk(TCheckReader& reader, const TOldIndexEntry& entry) {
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

void TAviChecks::CheckIndexSize(TFindings& findings) {
  const std::int64_t rest = Index.DataSize() % kIndexEntry;
  if (rest == 0) return;
  // At the size field that is not whole entries: the part entry's bytes may
  // lie past the end of the file.
  findings.Fact(
      Index.Node, Index.Pos - 4, TNoteKind::AviIndexSize,
      "idx1 holds " + Count(static_cast<std::uint64_t>(Index.DataSize()), "byte", "bytes") +
          ", not a whole number of 16-byte entries: " + Count(OldIndexEntries(Index.DataSize()), "entry", "entries") +
          " and " + Count(static_cast<std::uint64_t>(rest), "byte", "bytes"));
}

void TAviChecks::CheckIndexTargets(TCheckReader& reader, TFindings& findings) {
  const TCheckBytes entries =
      reader.Read(Index.Pos, std::min<std::int64_t>(Index.DataSize(), kTargetsChecked * kIndexEntry));
  const std::size_t checked = entries.Size() / kIndexEntry;
  std::size_t astray = 0;
  std::optional<std::size_t> first;
  std::string firstId;
  TOldIndexEntry firstEntry;
  TFirstFault flags;
  TFirstFault reserved;
  for (std::size_t i = 0; i < checked; ++i) {
    const TOldIndexEntry entry = ParseOldIndexEntry(entries.Span().data() + i * kIndexEntry, reader.MSBFirst());
    // The list flag marks the entries of rec lists, and only those.
    if (((entry.Flags & kIndexList) != 0) != (entry.Id == "rec "))
      flags.Add(Index.Pos + static_cast<std::int64_t>(i * kIndexEntry) + 4, [&] {
        return "entry " + std::to_string(i + 1) + " names " + FourCCText(entry.Id) +
               ((entry.Flags & kIndexList) != 0 ? " but is flagged as a rec list" : " but is not flagged as a list");
      });
    if ((entry.Flags & ~kIndexFlagsNamed) != 0)
      reserved.Add(Index.Pos + static_cast<std::int64_t>(i * kIndexEntry) + 4, [&] {
        return "entry " + std::to_string(i + 1) + " sets flags " + Hex(entry.Flags & ~kIndexFlagsNamed, 8) +
               " that no flag names";
      });
    if (PointsAtItsChunk(reader, entry)) continue;
    if (astray++ == 0) {
      first = i;
      firstEntry = entry;
      firstId = std::string(entry.Id);
    }
  }
  if (flags.Count > 0)
    findings.Fact(Index.Node, flags.Offset, TNoteKind::AviIndexFlags, flags.Said("entries", "are flagged so"));
  if (reserved.Count > 0)
    findings.Hint(Index.Node, reserved.Offset, TNoteKind::AviReservedBits, reserved.Said("entries", "set such flags"));
  if (!first) return;
  const std::string of = static_cast<std::uint64_t>(checked) == OldIndexEntries(Index.DataSize())
                             ? Count(checked, "entry", "entries")
                             : "the first " + Count(checked, "entry", "entries");
  findings.Fact(Index.Node, Index.Pos + static_cast<std::int64_t>(*first * kIndexEntry) + 8, TNoteKind::AviIndexTarget,
                std::to_string(astray) + " of " + of + " point where no chunk with their identifier and size starts, " +
                    "counted from the movi list or from the file's start; the first, entry " +
                    std::to_string(*first + 1) + ", names " + FourCCText(firstId) + " of " +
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

void TAviChecks::CheckMisnamed(const TIndexCounts& index, TFindings& findings) {
  if (index.Misnamed == 0) return;
  const std::size_t number = index.FirstMisnamedStream;
  findings.Fact(Index.Node, Index.Pos + static_cast<std::int64_t>(*index.FirstMisnamed * kIndexEntry),
                TNoteKind::AviChunkName,
                Count(index.Misnamed, "entry names", "entries name") + " data of a kind their stream does not hold; " +
                    "the first, entry " + std::to_string(*index.FirstMisnamed + 1) + ", names " +
                    index.FirstMisnamedId + " for " + StreamName(number, *Headers[number]));
}

void TAviChecks::CheckBuffers(const TIndexCounts& index, TFindings& findings) {
  for (std::size_t number = 0; number < kStreams; ++number) {
    const std::optional<TStreamHeader>& header = Headers[number];
    const std::uint32_t largest = index.Largest[number];
    // No suggestion at all is no wrong one.
    if (!header || header->SuggestedBuffer == 0 || header->SuggestedBuffer >= largest) continue;
    const TSeenChunk& strh = Streams[number].Header;
    findings.Hint(strh.Node, strh.Pos + kStreamBufferField, TNoteKind::AviSuggestedBuffer,
                  "the header of " + StreamName(number, *header) + " suggests a buffer of " +
                      Count(header->SuggestedBuffer, "byte", "bytes") +
                      " but its largest chunk, by the index (idx1), " + "holds " + std::to_string(largest) +
                      "; a player that trusts it reads that chunk in pieces or " + "not at all");
  }
}

// The rate over the scale is the stream's units a second: a scale of 0
// makes no rate, and a rate of 0 a stream that never plays.
void TAviChecks::CheckRates(TFindings& findings) {
  for (std::size_t number = 0; number < kStreams; ++number) {
    if (!Headers[number] || (Headers[number]->Scale != 0 && Headers[number]->Rate != 0)) continue;
    const TSeenChunk& strh = Streams[number].Header;
    const bool noScale = Headers[number]->Scale == 0;
    findings.Fact(strh.Node, strh.Pos + (noScale ? kStreamScaleField : kStreamRateField), TNoteKind::AviRateScale,
                  "the header of " + StreamName(number, *Headers[number]) + " gives " +
                      (noScale ? "a scale of 0, which divides its rate" : "a rate of 0") +
                      ": it says nothing of how fast the stream plays");
  }
}

void TAviChecks::CheckFormats(TCheckReader& reader, TFindings& findings) {
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number) {
    if (!Headers[number] || !Streams[number].Format.Seen()) continue;
    if (Headers[number]->Type == "vids") CheckVideoFormat(Streams[number], reader, findings);
    if (Headers[number]->Type == "auds") CheckAudioFormat(number, reader, findings);
  }
}

// A video stream's format is a bitmap header, which gives its own size.
void TAviChecks::CheckVideoFormat(const TStreamList& stream, TCheckReader& reader, TFindings& findings) {
  const TSeenChunk& strf = stream.Format;
  const TCheckBytes bytes =
      reader.Read(strf.Pos, std::min<std::int64_t>(strf.DataSize(), static_cast<std::int64_t>(kBitmapHeaderBytes)));
  const auto header = ParseBitmapHeader(bytes.Span(), reader.MSBFirst());
  if (!header) {
    findings.Fact(strf.Node, strf.Pos, TNoteKind::AviStreamFormat,
                  "the format of a video stream holds " + Count(strf.DataSize(), "byte", "bytes") +
                      ", too few for a bitmap header's " + std::to_string(kBitmapHeaderBytes));
    return;
  }
  if (header->Planes != 1)
    findings.Fact(strf.Node, strf.Pos + kBitmapPlanesField, TNoteKind::AviStreamFormat,
                  "the bitmap header gives " + Count(header->Planes, "plane", "planes") + ", where a bitmap has 1");
  if (header->HeaderSize < kBitmapHeaderBytes || header->HeaderSize > strf.DataSize())
    return findings.Fact(strf.Node, strf.Pos, TNoteKind::AviStreamFormat,
                         "the bitmap header gives its size as " + std::to_string(header->HeaderSize) +
                             " where its chunk holds " + std::to_string(strf.DataSize()) +
                             " bytes and the header itself " + std::to_string(kBitmapHeaderBytes));
  CheckColourTable(strf, *header, findings);
}

// The colour table follows the header: as many colours as it says it uses,
// or, for a picture of indices without that count, one for each index.
void TAviChecks::CheckColourTable(const TSeenChunk& strf, const TBitmapHeader& header, TFindings& findings) {
  const bool implied = header.ColoursUsed == 0 && HasColourTable(header);
  const std::uint64_t colours = implied ? std::uint64_t{1} << header.BitsPerPixel : header.ColoursUsed;
  const std::uint64_t room = static_cast<std::uint64_t>(strf.DataSize() - header.HeaderSize) / 4;
  if (colours <= room) return;
  findings.Fact(strf.Node, strf.Pos + kBitmapColoursField, TNoteKind::AviStreamFormat,
                (implied ? "pictures of " + std::to_string(header.BitsPerPixel) + " bits a pixel index " +
                               Count(colours, "colour", "colours")
                         : "the bitmap header says it uses " + Count(colours, "colour", "colours")) +
                    ", but strf holds a colour table of " + std::to_string(room) + " after the header");
}

// An audio stream's format is a wave format, under the rules it has in a
// WAVE file; the stream's sample size is its block.
void TAviChecks::CheckAudioFormat(std::size_t number, TCheckReader& reader, TFindings& findings) {
  const TSeenChunk& strf = Streams[number].Format;
  const TCheckBytes bytes =
      reader.Read(strf.Pos, std::min<std::int64_t>(strf.DataSize(), static_cast<std::int64_t>(kWaveFormatBytes)));
  const auto format = ParseWaveFormat(bytes.Span(), reader.MSBFirst());
  // The oldest formats stop before the bits a sample, after 14 bytes: too
  // few to check, not too few to read.
  constexpr std::int64_t kOldestFormat = 14;
  if (!format) {
    if (strf.DataSize() < kOldestFormat)
      findings.Fact(strf.Node, strf.Pos, TNoteKind::AviStreamFormat,
                    "the format of an audio stream holds " + Count(strf.DataSize(), "byte", "bytes") +
                        ", too few for a wave format's " + std::to_string(kOldestFormat));
    return;
  }
  CheckWaveFormat(strf, *format, "strf", findings);
  CheckAudioRate(number, *format, findings);
  const std::uint32_t sampleSize = Headers[number]->SampleSize;
  // 0 is a stream of chunks of any size, as compressed audio has; a block
  // align that the format's own rules find wrong is said by them.
  const std::uint32_t frame = std::uint32_t{format->Channels} * ((format->BitsPerSample + 7u) / 8u);
  if (format->IsLinear() && frame != 0 && format->BlockAlign != frame) return;
  if (sampleSize == 0 || sampleSize == format->BlockAlign) return;
  SampleSizeWrong[number] = true;
  const TSeenChunk& strh = Streams[number].Header;
  findings.Hint(strh.Node, strh.Pos + kStreamSampleSizeField, TNoteKind::AviSampleSize,
                "the header of " + StreamName(number, *Headers[number]) + " gives a sample size of " +
                    Count(sampleSize, "byte", "bytes") + " but its format's block align is " +
                    std::to_string(format->BlockAlign) + ": a player counts its length in the wrong units");
}

void TAviChecks::CheckStreamIndexes(TCheckReader& reader, TFindings& findings) {
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number)
    if (Streams[number].Index.Seen()) CheckStreamIndex(number, reader, findings);
}

// A stream's OpenDML index: an index of indexes of 4-long entries or one
// of chunks of 2-long entries, its entries in use within the chunk, the
// chunks it indexes the stream's own.
void TAviChecks::CheckStreamIndex(std::size_t number, TCheckReader& reader, TFindings& findings) {
  const TSeenChunk& indx = Streams[number].Index;
  const TCheckBytes bytes =
      reader.Read(indx.Pos, std::min<std::int64_t>(indx.DataSize(), static_cast<std::int64_t>(kIndexHeaderBytes)));
  const auto header = ParseOpenDmlIndexHeader(bytes.Span(), reader.MSBFirst());
  if (!header) return;
  const auto fact = [&](std::int64_t field, std::string text) {
    findings.Fact(indx.Node, indx.Pos + field, TNoteKind::AviStreamIndex, std::move(text));
  };
  if (header->Type != kIndexOfIndexes && header->Type != kIndexOfChunks)
    return fact(kIndexTypeField, "indx gives index type " + std::to_string(header->Type) +
                                     ", neither an index of indexes (0) nor one of chunks (1)");
  if (header->SubType != 0 && header->SubType != kIndexTwoFields)
    return fact(kIndexSubTypeField, "indx gives index sub-type " + std::to_string(header->SubType) +
                                        ", neither 0 nor an index of fields (1)");
  const bool fields = header->SubType == kIndexTwoFields;
  const std::uint16_t longs = header->Type == kIndexOfIndexes ? kSuperIndexLongs
                              : fields                        ? kFieldIndexLongs
                                                              : kChunkIndexLongs;
  if (header->LongsPerEntry != longs)
    return fact(kIndexLongsField, "indx gives entries of " + std::to_string(header->LongsPerEntry) +
                                      " longs, where an index of " +
                                      (header->Type == kIndexOfIndexes ? "indexes"
                                       : fields                        ? "fields"
                                                                       : "chunks") +
                                      " has entries of " + std::to_string(longs));
  const std::uint64_t room = (static_cast<std::uint64_t>(indx.DataSize()) - kIndexHeaderBytes) / (longs * 4u);
  if (header->EntriesInUse > room)
    fact(kIndexEntriesField, "indx says " + Count(header->EntriesInUse, "entry is", "entries are") +
                                 " in use but holds room for " + std::to_string(room));
  const std::string_view id = header->ChunkId;
  const auto named = StreamNumberOf(id);
  if (named == number && ChunkTypeFitsStream(id, Headers[number] ? Headers[number]->Type : "")) return;
  fact(kIndexChunkIdField,
       "indx of stream " + std::to_string(number) + " indexes " + FourCCText(id) + ", which is not that stream's data");
}

// vprp describes as many fields as it says each frame has.
void TAviChecks::CheckVideoProperties(TCheckReader& reader, TFindings& findings) {
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number) {
    const TSeenChunk& vprp = Streams[number].Properties;
    if (!vprp.Seen()) continue;
    const TCheckBytes bytes = reader.Read(
        vprp.Pos, std::min<std::int64_t>(vprp.DataSize(), static_cast<std::int64_t>(kVideoPropertiesBytes)));
    const auto properties = ParseVideoProperties(bytes.Span(), reader.MSBFirst());
    if (!properties) continue;
    const std::uint64_t room = (static_cast<std::uint64_t>(vprp.DataSize()) - kVideoPropertiesBytes) / kVideoFieldBytes;
    if (properties->FieldsPerFrame <= room) continue;
    findings.Fact(vprp.Node, vprp.Pos + kVideoFieldsField, TNoteKind::AviVideoProperties,
                  "vprp says " + Count(properties->FieldsPerFrame, "field", "fields") + " a frame but describes " +
                      std::to_string(room));
  }
}

// Flags no flag names and numbers kept for later are zero as writers leave
// them; a reader of a later revision may read them otherwise.
void TAviChecks::CheckReserved(const TAviMainHeader& main, const TCheckBytes& mainBytes, TFindings& findings) {
  if ((main.Flags & ~kAviFlagsNamed) != 0)
    findings.Hint(MainHeader.Node, MainHeader.Pos + kMainFlagsField, TNoteKind::AviReservedBits,
                  "avih's flags set " + Hex(main.Flags & ~kAviFlagsNamed, 8) + ", which no flag names");
  const std::string_view reserved = mainBytes.Text(kAviMainHeaderBytes, kAviMainHeaderReserved);
  if (reserved.find_first_not_of('\0') != std::string_view::npos)
    findings.Hint(MainHeader.Node, MainHeader.Pos + static_cast<std::int64_t>(kAviMainHeaderBytes),
                  TNoteKind::AviReservedBits, "avih's four reserved numbers are not 0");
  for (std::size_t number = 0; number < kStreams; ++number) {
    if (!Headers[number] || (Headers[number]->Flags & ~kStreamFlagsNamed) == 0) continue;
    const TSeenChunk& strh = Streams[number].Header;
    findings.Hint(strh.Node, strh.Pos + kStreamFlagsField, TNoteKind::AviReservedBits,
                  "the header of " + StreamName(number, *Headers[number]) + " sets flags " +
                      Hex(Headers[number]->Flags & ~kStreamFlagsNamed, 8) + ", which no flag names");
  }
}

// A linear stream of fixed-size samples plays a block a unit of its rate,
// and for linear sound a block is a frame: the rate is the sample rate.
void TAviChecks::CheckAudioRate(std::size_t number, const TWaveFormat& format, TFindings& findings) {
  const TStreamHeader& header = *Headers[number];
  if (!format.IsLinear() || header.SampleSize == 0 || header.Scale == 0 || header.Rate == 0 || format.SampleRate == 0 ||
      SampleSizeWrong[number] || header.SampleSize != format.BlockAlign)
    return;
  if (std::uint64_t{header.Rate} == std::uint64_t{header.Scale} * format.SampleRate) return;
  const TSeenChunk& strh = Streams[number].Header;
  findings.Hint(strh.Node, strh.Pos + kStreamRateField, TNoteKind::AviAudioRate,
                "the header of " + StreamName(number, header) + " gives a rate of " + std::to_string(header.Rate) +
                    " over a scale of " + std::to_string(header.Scale) + " blocks a second, where its format's " +
                    std::to_string(format.SampleRate) + " Hz makes one block a frame: a player that goes by the " +
                    "header plays it at another speed");
}

void TAviChecks::CheckDuplicates(TFindings& findings) {
  for (const TDuplicate& duplicate : Duplicates)
    findings.Fact(duplicate.Node, duplicate.Pos, TNoteKind::AviDuplicateChunk, duplicate.Text);
  for (std::size_t more = 0; more < MoreDuplicates; ++more)
    findings.Fact(Root, FormType, TNoteKind::AviDuplicateChunk, {});
}

// The headers come before the data they describe, and the index after the
// data it indexes.
void TAviChecks::CheckFormOrder(TFindings& findings) {
  if (Hdrl != kNoNode && Movi.Seen() && MoviPlace < HdrlPlace)
    findings.Fact(Hdrl, HdrlPos, TNoteKind::AviChunkOrder,
                  "the header list (hdrl) comes after the movi list: a reader that streams the file meets the data "
                  "before it knows the streams");
  if (Index.Seen() && Movi.Seen() && IndexPlace < MoviPlace)
    findings.Fact(Index.Node, Index.Pos - 8, TNoteKind::AviChunkOrder,
                  "idx1 comes before the movi list whose chunks it indexes, where readers look for it after");
}

// The flag says whether the file has an index: idx1, or a stream's OpenDML index.
void TAviChecks::CheckIndexFlag(const TAviMainHeader& main, bool walked, TFindings& findings) {
  bool indexed = Index.Seen();
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number)
    indexed = indexed || Streams[number].Index.Seen();
  const bool flagged = (main.Flags & kAviHasIndex) != 0;
  if (flagged && !indexed && walked)
    findings.Fact(MainHeader.Node, MainHeader.Pos + kMainFlagsField, TNoteKind::AviIndexMissing,
                  "avih's flags say the file has an index, but it holds neither idx1 nor a stream's indx");
  if (!flagged && indexed)
    findings.Hint(MainHeader.Node, MainHeader.Pos + kMainFlagsField, TNoteKind::AviIndexMissing,
                  "the file holds an index, but avih's flags do not say so: a player that goes by the flags "
                  "reads the file without it");
}

// avih gives the picture's size, and each stream where it is drawn in it.
// Only a file of one video stream is compared: with more, the picture is
// the writer's choice.
void TAviChecks::CheckPictureSize(const TAviMainHeader& main, TCheckReader& reader, TFindings& findings) {
  std::size_t videos = 0, video = 0;
  for (std::size_t number = 0; number < std::min(StreamLists, kStreams); ++number)
    if (Headers[number] && Headers[number]->Type == "vids") video = number, ++videos;
  if (videos != 1) return;
  const TSeenChunk& strf = Streams[video].Format;
  if (strf.Seen()) {
    const auto bitmap = ParseBitmapHeader(
        reader.Read(strf.Pos, std::min<std::int64_t>(strf.DataSize(), kBitmapHeaderBytes)).Span(), reader.MSBFirst());
    const std::uint64_t height = bitmap ? static_cast<std::uint64_t>(std::abs(std::int64_t{bitmap->Height})) : 0;
    if (bitmap && bitmap->Width > 0 &&
        (main.Width != static_cast<std::uint32_t>(bitmap->Width) || main.Height != height))
      findings.Hint(MainHeader.Node, MainHeader.Pos + kMainWidthField, TNoteKind::AviFrameSize,
                    "avih gives a picture of " + std::to_string(main.Width) + "x" + std::to_string(main.Height) +
                        " but the video stream's bitmap header " + std::to_string(bitmap->Width) + "x" +
                        std::to_string(height) + ": a player that sizes its window by avih scales the picture");
  }
  CheckFrameTime(main, video, findings);
  const auto& frame = Headers[video]->Frame;
  if (!frame) return;
  const bool inside = frame->Left >= 0 && frame->Top >= 0 && frame->Left <= frame->Right &&
                      frame->Top <= frame->Bottom && static_cast<std::uint32_t>(frame->Right) <= main.Width &&
                      static_cast<std::uint32_t>(frame->Bottom) <= main.Height;
  if (inside) return;
  const TSeenChunk& strh = Streams[video].Header;
  findings.Hint(strh.Node, strh.Pos + kStreamFrameField, TNoteKind::AviFrameSize,
                "the header of " + StreamName(video, *Headers[video]) + " draws it from " +
                    std::to_string(frame->Left) + "," + std::to_string(frame->Top) + " to " +
                    std::to_string(frame->Right) + "," + std::to_string(frame->Bottom) +
                    ", outside avih's picture of " + std::to_string(main.Width) + "x" + std::to_string(main.Height));
}

// avih's time between frames against the video stream's rate, to the
// microsecond writers round it to.
void TAviChecks::CheckFrameTime(const TAviMainHeader& main, std::size_t video, TFindings& findings) {
  const TStreamHeader& header = *Headers[video];
  if (main.MicrosPerFrame == 0 || header.Scale == 0 || header.Rate == 0) return;
  const double micros = 1e6 * header.Scale / header.Rate;
  if (std::abs(micros - main.MicrosPerFrame) <= 1) return;
  findings.Hint(MainHeader.Node, MainHeader.Pos, TNoteKind::AviFrameTime,
                "avih gives " + std::to_string(main.MicrosPerFrame) + " microseconds a frame but " +
                    StreamName(video, header) + " plays " + Real(1e6 / micros) +
                    " frames a second: a player that times the file by avih plays it at another speed");
}

void TAviChecks::Finish(TCheckReader& reader, TFindings& findings) {
  for (std::size_t number = 0; number < kStreams; ++number) Headers[number] = ReadStreamHeader(reader, number);
  const TCheckBytes mainBytes =
      MainHeader.Seen()
          ? reader.Read(MainHeader.Pos,
                        std::min<std::int64_t>(MainHeader.DataSize(),
                                               static_cast<std::int64_t>(kAviMainHeaderBytes + kAviMainHeaderReserved)))
          : TCheckBytes({}, reader.MSBFirst());
  const auto main = ParseAviMainHeader(mainBytes.Span(), reader.MSBFirst());
  // Counting needs every stream list, which only a walk to the end has met.
  const bool walked = findings.WalkedWhole() && Walked && FormEnd <= reader.FileSize();
  if (walked) CheckPresence(findings);
  CheckDuplicates(findings);
  CheckFormOrder(findings);
  if (main) {
    CheckIndexFlag(*main, walked, findings);
    CheckPictureSize(*main, reader, findings);
  }
  if (main && findings.WalkedWhole()) CheckStreamCount(*main, findings);
  CheckVideoProperties(reader, findings);
  if (main) CheckReserved(*main, mainBytes, findings);
  CheckRates(findings);
  CheckFormats(reader, findings);
  CheckStreamIndexes(reader, findings);
  Indexed = CheckOpenDml(reader, findings);
  std::optional<TIndexCounts> counts;
  if (Index.Seen()) counts = CountIndex(reader);
  // An index the file cuts short counts less than there is, and one that
  // covers only the first part of an OpenDML file says nothing of a
  // stream's whole length: its OpenDML indexes do.
  const bool whole = counts && !counts->Cut;
  const bool moreParts = LaterParts > 0;
  const bool wholeFile = whole && !moreParts;
  if (main)
    CheckFrames(reader, *main, wholeFile || (whole && OpenDmlHeader.Seen()) ? &*counts : nullptr, moreParts, findings);
  // Entries of streams the file lacks are a stream's chunks misnumbered:
  // their note says so, and the streams' lengths are not held against them.
  if (wholeFile && counts->UnknownStream == 0)
    CheckLengths(*counts, findings);
  else if (findings.WalkEnded())
    CheckIndexedLengths(Indexed, findings);
  if (Index.Seen()) {
    CheckIndexSize(findings);
    CheckIndexTargets(reader, findings);
    if (moreParts) CheckOldIndexExtent(reader, findings, Index, Movi, FormEnd);
  }
  if (counts) {
    CheckUnknownStreams(*counts, findings);
    CheckMisnamed(*counts, findings);
    CheckBuffers(*counts, findings);
  }
}

}  // namespace

std::unique_ptr<TFormChecks> AviChecks(const TListedNode& root) { return std::make_unique<TAviChecks>(root); }

}  // namespace ostrovane
