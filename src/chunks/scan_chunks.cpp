#include "chunks/scan_chunks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chunks/byte_order.h"
#include "chunks/streamed_tree.h"
#include "platform/io_error.h"

namespace ostrovane {

namespace {

struct TFrame {
  std::int64_t Remaining;
  NodeId Container;
  // A list's data position and size (in full), to check its end against.
  std::int64_t DataPos;
  std::int64_t Size;
  std::int64_t End;    // where the container's size says its data end
  std::int64_t Limit;  // the nearer of that end and the file's
  // Where fewer bytes than a header were left and a header was read all
  // the same: the container's real chunks end there.
  std::int64_t RoomRanOut = -1;
  // The list's mark as the walk ahead found it, where the sink needs it so.
  bool MarkedAhead = false;
};

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string Hex32(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// An identifier as a note quotes it: its bytes where printable, else in hex.
std::string VisibleId(const unsigned char bytes[4]);

std::string HexBytes(const unsigned char bytes[4]) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

std::string VisibleId(const unsigned char bytes[4]) {
  if (IsPrintableIdentifier(bytes)) return std::string(reinterpret_cast<const char*>(bytes), 4);
  return HexBytes(bytes);
}

// The walk ahead of a sink that needs lists' marks before their chunks:
// it keeps only the marks of the lists it meets, in the order they open,
// and drops nodes and notes. Its notes are never cleared, so the walk
// ahead makes the sentences of a few thousand at most, whatever the file.
class TMarksAhead {
 public:
  static constexpr bool kMarksListsAhead = false;
  // A bit a list. Past this many the walk ahead keeps no more marks, and
  // the next list not foreseen is walked ahead again: memory stays flat,
  // and a list's extent is walked ahead at most a dozen times, since 2 GiB
  // hold fewer than this many lists a dozen times over.
  static constexpr std::size_t kMostKept = std::size_t{1} << 24;

  // The walk taken one by one keeps two, so that tests meet both ways of
  // knowing a mark on small files.
  explicit TMarksAhead(TWalkWay way) : MostKept(way == TWalkWay::Runs ? kMostKept : 2) { Dropped.CountNoNodes(); }

  NodeId AddChunk(NodeId, std::int64_t, std::int32_t, const unsigned char*) { return kNoNode; }
  NodeId AddList(NodeId, std::int64_t, std::int32_t, const unsigned char*) {
    if (Marks.size() >= MostKept) return kNoNode;
    Marks.push_back(false);
    return static_cast<NodeId>(Marks.size() - 1);
  }
  void MarkError(NodeId list) {
    if (list != kNoNode) Marks[list] = true;
  }
  void Resolve(NodeId, std::int64_t) const {}
  struct TChunkRun {};
  TChunkRun StartRun(NodeId, std::int64_t) const { return {}; }
  bool AddToRun(TChunkRun&, std::int64_t, std::int32_t, const unsigned char*) const { return true; }
  NodeId EndRun(const TChunkRun&) const { return kNoNode; }
  std::string Name(NodeId) const { return {}; }
  TWalkNotes& Notes() { return Dropped; }
  NodeId NextNode() const { return kNoNode; }

  // The mark of the next list the walk proper opens, if the walk ahead met it.
  std::optional<bool> Take() {
    if (Taken == Marks.size()) return std::nullopt;
    return Marks[Taken++];
  }
  void Restart() {
    Marks.clear();
    Taken = 0;
  }

 private:
  const std::size_t MostKept;
  std::vector<bool> Marks;
  std::size_t Taken = 0;
  TWalkNotes Dropped;
};

// The sink is where the nodes go; it names the containers still open for
// the notes.
template <WalkSink TSink>
class TWalk {
 public:
  TWalk(TUntypedFile& file, TSink& sink, bool msbFirst, TWalkWay way, std::int64_t fileLength, TDeferredSizes* deferred)
      : File(file),
        Tree(sink),
        Notes(sink.Notes()),
        MSBFirst(msbFirst),
        Runs(way == TWalkWay::Runs),
        FileLength(fileLength),
        Deferred(deferred),
        Ahead(way) {}

  TWalkReach Run(std::int64_t remaining, NodeId parent) {
    Push(remaining, parent, File.FilePos(), 0, false);
    while (!Stack.empty()) {
      TFrame& frame = Stack.back();
      // A 64-bit form's chunks are taken one by one: each may defer to ds64.
      if (Runs && Deferred == nullptr && frame.Remaining > 0) ReadSoundRun(frame);
      if (frame.Remaining > 0)
        ReadChunk();
      else
        EndContainer();
    }
    // The walk stands where it went on from the last thing it took: a
    // list's padded end where the list's chunks missed it.
    if (LastHeader < 0) return {};
    return {LastHeader, File.FilePos()};
  }

 private:
  // Builds the sentence only while notes are still kept. A note's offset
  // is a place in the file: what lies beyond its end is placed at its end.
  template <class MakeText>
  void Note(NodeId node, std::int64_t offset, TNoteKind kind, bool hint, MakeText makeText) {
    if (!Notes.Keeps(node))
      Notes.CountDropped(node, kind, hint);
    else
      Notes.Add(node, std::clamp<std::int64_t>(offset, 0, FileLength), kind, hint, makeText());
  }

  void Push(std::int64_t remaining, NodeId container, std::int64_t dataPos, std::int64_t size, bool markedAhead) {
    const std::int64_t end = dataPos + (Stack.empty() ? remaining : size);
    Stack.push_back({remaining, container, dataPos, size, end, std::min(end, FileLength), -1, markedAhead});
  }

  void ReadChunk() {
    TFrame& frame = Stack.back();
    const std::int64_t header = File.FilePos();
    const std::int64_t room = frame.Remaining;
    if (room < 8) frame.RoomRanOut = header;
    unsigned char bytes[8];
    ReadNoting(bytes, 8, header, "chunk header");
    const std::int32_t field = SizeFromBytes(bytes + 4, MSBFirst);
    const std::optional<std::int64_t> full = FullSize(bytes, header, field);
    const std::int64_t size = full.value_or(field);
    const std::int64_t pos = header + 8;
    const NodeId parent = frame.Container;
    if (std::memcmp(bytes, "LIST", 4) == 0) return ReadList(header, room, field, full);
    const NodeId chunk = Tree.AddChunk(parent, pos, field, bytes);
    if (full) Tree.Resolve(chunk, *full);
    if (!IsSound(room, frame.Limit, bytes, pos, size)) NoteChunk(chunk, header, bytes, size, room);
    PassChunk(frame, chunk, header, size);
  }

  // In a 64-bit form, a size field of 0xFFFFFFFF stands for ds64's size.
  std::optional<std::int64_t> FullSize(const unsigned char bytes[4], std::int64_t header, std::int32_t field) {
    if (Deferred == nullptr) return std::nullopt;
    if (static_cast<std::uint32_t>(field) == kDeferredSize) return Deferred->Take(bytes);
    if (std::memcmp(bytes, "data", 4) == 0) Deferred->SeeData(header, field);
    return std::nullopt;
  }

  // A list's type, its node and its frame; its chunks come next.
  void ReadList(std::int64_t header, std::int64_t room, std::int32_t field, std::optional<std::int64_t> full) {
    LastHeader = header;
    const std::int64_t pos = header + 8;
    const std::int64_t size = full.value_or(field);
    unsigned char listType[4];
    ReadNoting(listType, 4, pos, "list type");
    const NodeId list = Tree.AddList(Stack.back().Container, pos, field, listType);
    if (full) Tree.Resolve(list, *full);
    bool markedAhead = false;
    if constexpr (TSink::kMarksListsAhead) {
      markedAhead = MarkAhead(pos, size);
      if (markedAhead) Tree.MarkError(list);
    }
    if (room < 8)
      NoteNoRoom(list, header, room);
    else
      NoteListSize(list, header, size);
    Push(size - 4, list, pos, size, markedAhead);
  }

  // The mark of the list whose type was just read: foreseen by the walk
  // ahead of an outer list, or found by walking this one ahead now. The
  // sizes it takes from ds64 are given back for the walk proper.
  bool MarkAhead(std::int64_t pos, std::int64_t size) {
    if (const std::optional<bool> foreseen = Ahead.Take()) return *foreseen;
    Ahead.Restart();
    const std::int64_t start = File.FilePos();
    std::optional<TDeferredSizes::TMark> taken;
    if (Deferred) taken = Deferred->Mark();
    // Where the file fails inside the list, the walk proper fails at the
    // same header, before the list ends: it needs no mark.
    bool marked = false;
    try {
      TWalk<TMarksAhead>(File, Ahead, MSBFirst, Runs ? TWalkWay::Runs : TWalkWay::OneByOne, FileLength, Deferred)
          .Run(size - 4, kNoNode);
      marked = File.FilePos() != pos + size;
    } catch (const EInOutError&) {
    }
    if (taken) Deferred->Rewind(*taken);
    File.Seek(start);
    return marked;
  }

  // A plain chunk is behind the walk: it moves past the chunk's data. The
  // one way for a chunk taken alone and the last of a run, so that both
  // leave the walk as the other would.
  void PassChunk(TFrame& frame, NodeId chunk, std::int64_t header, std::int64_t size) {
    LastHeader = header;
    LastChunk = chunk;
    LastChunkPos = header + 8;
    LastChunkSize = size;
    Advance(frame, header + 8, size, Padded(size));
  }

  // Room for its header in its container, a printable identifier, data
  // within the container and the file: nothing to note.
  static bool IsSound(std::int64_t room, std::int64_t limit, const unsigned char bytes[4], std::int64_t pos,
                      std::int64_t size) {
    return FitsInPlace(room, limit, pos, size) && IsPrintableIdentifier(bytes);
  }
  static bool FitsInPlace(std::int64_t room, std::int64_t limit, std::int64_t pos, std::int64_t size) {
    return room >= 8 && size >= 0 && pos + size <= limit;
  }

  // A writer that left out the pad byte after an odd-sized chunk puts the
  // next header one byte earlier than the walk looks for it: where the
  // chunk before was odd-sized and right before, an unprintable identifier
  // may be such a header.
  static bool MayFollowMissingPad(std::int64_t header, std::int64_t previousHeader, std::int64_t previousPos,
                                  std::int64_t previousSize) {
    const bool oddBefore = previousSize > 0 && (previousSize & 1) != 0;
    return previousHeader < header - 1 && oddBefore && previousPos + previousSize + 1 == header;
  }

  // Where the notes are full, a chunk whose only fault is its identifier
  // costs the walk nothing more than a sound one: its note is only counted,
  // as ReadChunk would count it (a chunk of a run fits its place, so it
  // gets no hint of lost alignment), once the run has taken it. Not where
  // a pad byte may be missing, which ReadChunk looks into.
  bool TakeUncountedInRun(NodeId chunk, std::int64_t header, std::int64_t previousHeader, std::int64_t previousPos,
                          std::int64_t previousSize) const {
    return !Notes.Keeps(chunk) && !MayFollowMissingPad(header, previousHeader, previousPos, previousSize);
  }

  // Chunk after chunk whose headers the file's block already holds, while
  // each is a sound plain chunk: the way of nearly every chunk, taken in
  // place and with the walk's state in locals until the run ends. Anything
  // else is left to ReadChunk, which reads the same header again; what the
  // two do with a sound chunk is the same.
  void ReadSoundRun(TFrame& frame) {
    // A run starts only at a printable identifier, or where notes are only
    // counted: where chunk after chunk is damaged while notes are kept,
    // each goes straight to ReadChunk.
    const std::span<const unsigned char> block = File.Buffered();
    if (block.size() < 8 || (!IsPrintableIdentifier(block.data()) && Notes.Keeps(Tree.NextNode()))) return;
    if (MSBFirst)
      ReadSoundRunIn<true>(frame);
    else
      ReadSoundRunIn<false>(frame);
  }

  // The byte order fixed for the run, so that the loop does not ask it;
  // a function of its own, so that the loop keeps its state in registers.
  template <bool kMSBFirst>
  [[gnu::noinline]] void ReadSoundRunIn(TFrame& frame) {
    const std::span<const unsigned char> block = File.Buffered();
    const std::int64_t start = File.FilePos();
    // Offsets from start; the last header the block holds whole.
    const std::int64_t lastHeader = static_cast<std::int64_t>(block.size()) - 8;
    const std::int64_t remaining = frame.Remaining;
    const std::int64_t limit = frame.Limit;
    // The run's nodes are numbered on from the sink's next.
    NodeId next = Tree.NextNode();
    auto run = Tree.StartRun(frame.Container, limit);
    std::int64_t at = 0;
    std::int64_t last = -1;
    while (at <= lastHeader) {
      const unsigned char* bytes = block.data() + at;
      const std::int32_t size = SizeFromBytes(bytes + 4, kMSBFirst);
      const std::int64_t pos = start + at + 8;
      if (std::memcmp(bytes, "LIST", 4) == 0 || !FitsInPlace(remaining - at, limit, pos, size)) break;
      const bool printable = IsPrintableIdentifier(bytes);
      if (!printable && !TakeUncounted<kMSBFirst>(next, block, start, at, last)) break;
      if (!Tree.AddToRun(run, pos, size, bytes)) break;
      if (!printable) Notes.CountDropped(next, TNoteKind::Unprintable, false);
      if (next != kNoNode) ++next;
      last = at;
      // A sound chunk's end lies past its header: this is Advance's move
      // (Padded, for a size known not to be negative).
      at += 8 + ((std::int64_t{size} + 1) & ~std::int64_t{1});
    }
    const NodeId lastNode = Tree.EndRun(run);
    if (last < 0) return;
    // The chunks before the last are behind the walk as one stretch.
    frame.Remaining -= last;
    PassChunk(frame, lastNode, start + last, SizeFromBytes(block.data() + last + 4, kMSBFirst));
  }

  // TakeUncountedInRun for the chunk at offset at of the run, the chunk
  // before being the run's last, or the walk's before the run.
  template <bool kMSBFirst>
  bool TakeUncounted(NodeId chunk, std::span<const unsigned char> block, std::int64_t start, std::int64_t at,
                     std::int64_t last) const {
    if (last < 0) return TakeUncountedInRun(chunk, start + at, LastHeader, LastChunkPos, LastChunkSize);
    return TakeUncountedInRun(chunk, start + at, start + last, start + last + 8,
                              SizeFromBytes(block.data() + last + 4, kMSBFirst));
  }

  // A list's contents are walked: check that they end where its size says.
  void EndContainer() {
    const TFrame done = Stack.back();
    Stack.pop_back();
    if (Stack.empty()) return;  // the container the caller asked for
    std::int64_t advance = done.Size;
    const std::int64_t ended = done.RoomRanOut >= 0 ? done.RoomRanOut : File.FilePos();
    const bool marked = File.FilePos() != done.DataPos + done.Size;
    if constexpr (TSink::kMarksListsAhead) {
      if (marked != done.MarkedAhead) throw std::logic_error("a list's mark was foreseen wrongly");
    }
    if (marked) {
      if constexpr (!TSink::kMarksListsAhead) Tree.MarkError(done.Container);
      // A negative size has its own note: it, not the chunks, ended the list.
      if (done.Size >= 0) NoteListEnd(done.Container, ended, done.DataPos + done.Size);
      advance = Padded(done.Size);
    }
    Advance(Stack.back(), done.DataPos, done.Size, advance);
  }

  // Header starts strictly increase, so the walk ends for any size field:
  // where a container ends at or before the last header read (a nested list
  // ran past its parent's end), the walk goes on right after that header.
  void Advance(TFrame& frame, std::int64_t pos, std::int64_t size, std::int64_t advance) {
    if (size < 0) {
      frame.Remaining = 0;
      return;
    }
    std::int64_t next = pos + advance;
    if (next <= LastHeader) next = LastHeader + 8;
    if (next != File.FilePos()) File.Seek(next);
    frame.Remaining -= 8 + (next - pos);
  }

  void ReadNoting(unsigned char* into, std::size_t count, std::int64_t at, const char* what) {
    try {
      File.BlockRead(into, count);
    } catch (const EInOutError& error) {
      if (error.ErrorCode == kReadBeyondEndOfFile) NoteFileEnds(at, what, count);
      throw;
    }
  }

  // Before the walk passes the chunk: the last header and plain chunk are
  // still the ones before it.
  void NoteChunk(NodeId chunk, std::int64_t header, const unsigned char bytes[8], std::int64_t size,
                 std::int64_t room) {
    if (room < 8) return NoteNoRoom(chunk, header, room);
    if (!IsPrintableIdentifier(bytes)) {
      const std::int64_t end = header + 8 + size;
      const bool fits = size >= 0 && end <= Stack.back().Limit;
      NoteUnprintable(chunk, header, bytes, fits);
    }
    NoteChunkSize(chunk, header, size);
    if (MayFollowMissingPad(header, LastHeader, LastChunkPos, LastChunkSize)) NoteMissingPad(chunk, header);
  }

  // A header read where fewer than 8 bytes of its container were left
  // reaches across the container's end: it is no real chunk.
  void NoteNoRoom(NodeId node, std::int64_t header, std::int64_t room) {
    const NodeId container = Stack.back().Container;
    Note(node, header, TNoteKind::NoRoomForHeader, false, [&] {
      return "only " + Bytes(room) + " of " + Tree.Name(container) +
             " were left, too few for a chunk header: this header was read across its end and is no real chunk";
    });
  }

  // The walk stops at a read past the end of the file. Where the chunk
  // before ran past it, that chunk's note already says why, and now also
  // where the walk stops; a form that expects more says so in the file's
  // own note, so only a list that does gets one here.
  void NoteFileEnds(std::int64_t at, const char* what, std::size_t length) {
    const TFrame& frame = Stack.back();
    if (at < FileLength) {
      Note(frame.Container, at, TNoteKind::FileEndsInHeader, false, [&] {
        return "the file ends inside a " + std::string(what) + ": only " + Bytes(FileLength - at) + " of its " +
               std::to_string(length) + " are there";
      });
      return;
    }
    const std::string stop =
        "the next " + std::string(what) + " would start at offset " + std::to_string(at) + ", where the walk stops";
    // That chunk's note was made, kept or only counted: whether it was kept
    // must not decide whether another note is made.
    if (at > FileLength && LastChunk != kNoNode && LastChunkPos + LastChunkSize > FileLength) {
      Notes.Extend(LastChunk, TNoteKind::PastFile, ", and " + stop);
      return;
    }
    if (Stack.size() == 1) return;
    Note(frame.Container, FileLength, TNoteKind::PastFile, false, [&] {
      return "its size reaches " + Bytes(frame.End - FileLength) + " past the end of the file" +
             (at == FileLength ? ", which ends where its next " + std::string(what) + " should start" : "; " + stop);
    });
  }

  void NoteListSize(NodeId list, std::int64_t header, std::int64_t size) {
    if (size >= 4) return;
    if (size < 0) return NoteNegativeSize(list, header, size);
    Note(list, header + 4, TNoteKind::ListTooSmall, false, [&] {
      return "the list's size " + std::to_string(size) +
             " is below 4, too small even for its list type, which is read again as the next identifier";
    });
  }

  void NoteChunkSize(NodeId chunk, std::int64_t header, std::int64_t size) {
    if (size < 0) return NoteNegativeSize(chunk, header, size);
    const std::int64_t end = header + 8 + size;
    const TFrame& frame = Stack.back();
    // A container that ends where the file does: one overrun, one note.
    const bool withFile = frame.End == FileLength && end > FileLength;
    if (end > frame.End && !withFile) NotePastContainer(chunk, end, frame);
    if (end <= FileLength) return;
    Note(chunk, FileLength, TNoteKind::PastFile, false, [&] {
      return "its data reach " + Bytes(end - FileLength) + " past the end of " +
             (withFile ? ContainerName(frame) + " and of the file" : std::string("the file"));
    });
    if (IsUnknownLength(size)) NoteUnknownLength(chunk, header, size);
  }

  std::string ContainerName(const TFrame& frame) const {
    return Stack.size() == 1 ? std::string("the form") : Tree.Name(frame.Container);
  }

  void NotePastContainer(NodeId chunk, std::int64_t end, const TFrame& frame) {
    const TNoteKind kind = Stack.size() == 1 ? TNoteKind::PastForm : TNoteKind::PastList;
    Note(chunk, frame.End, kind, false,
         [&] { return "its data reach " + Bytes(end - frame.End) + " past the end of " + ContainerName(frame); });
  }

  // Only a size field read as negative: it fits in 32 bits.
  void NoteNegativeSize(NodeId node, std::int64_t header, std::int64_t size) {
    const auto field = static_cast<std::int32_t>(size);
    // In a 64-bit form, 0xFFFFFFFF defers to ds64, which gave no size here.
    const bool deferred = Deferred != nullptr && static_cast<std::uint32_t>(field) == kDeferredSize;
    Note(node, header + 4, TNoteKind::NegativeSize, false, [&] {
      return "size field " + Hex32(field) +
             (deferred ? " defers to ds64, which gives no size for this chunk" : " reads as " + std::to_string(field)) +
             ": nothing after it can be placed, so the walk of " + Tree.Name(Stack.back().Container) + " ends here";
    });
    if (IsUnknownLength(field) && !deferred) NoteUnknownLength(node, header, field);
  }

  void NoteUnknownLength(NodeId node, std::int64_t header, std::int32_t size) {
    Note(node, header + 4, TNoteKind::UnknownLength, true,
         [&] { return Hex32(size) + " is what programs that write to a pipe put where the length was not yet known"; });
  }

  void NoteListEnd(NodeId list, std::int64_t ended, std::int64_t declared) {
    Note(list, declared, TNoteKind::ListEnd, false, [&] {
      const bool early = ended < declared;
      return "its chunks end " + Bytes(early ? declared - ended : ended - declared) + (early ? " before" : " after") +
             " its declared end";
    });
  }

  // A chunk whose size fits its place is one a writer named oddly (some
  // write a zero identifier): only one that does not fit suggests the walk
  // is reading where no header is.
  void NoteUnprintable(NodeId chunk, std::int64_t header, const unsigned char bytes[4], bool fits) {
    Note(chunk, header, TNoteKind::Unprintable, false,
         [&] { return "its identifier " + HexBytes(bytes) + " is not printable text"; });
    if (!fits)
      Note(chunk, header, TNoteKind::Unprintable, true,
           [] { return std::string("the walk has probably lost the chunks' alignment here"); });
  }

  // Right after an odd-sized chunk, a header that is not sound where the
  // header one byte earlier reads as a plausible chunk (a printable
  // identifier, a size that fits the container) is that chunk's pad byte
  // missing: the hint goes on the odd-sized chunk, at the missing byte.
  void NoteMissingPad(NodeId chunk, std::int64_t header) {
    unsigned char before[12] = {};
    const std::size_t got = File.ReadAt(header - 1, before, sizeof before);
    const bool list = std::memcmp(before, "LIST", 4) == 0;
    if (got < (list ? 12u : 8u) || !IsPrintableIdentifier(before)) return;
    const std::int32_t size = SizeFromBytes(before + 4, MSBFirst);
    if (size < (list ? 4 : 0) || header - 1 + 8 + std::int64_t{size} > Stack.back().End) return;
    const unsigned char* type = list ? before + 8 : before;
    const std::string name = NodeName(list ? TNodeKind::List : TNodeKind::Plain, type);
    const std::int64_t shown = list ? std::int64_t{size} - 4 : size;
    const NodeId odd = LastChunk != kNoNode ? LastChunk : chunk;
    Note(odd, header - 1, TNoteKind::MissingPadByte, true, [&] {
      return "the pad byte that should follow this chunk's odd-sized data, at offset " + std::to_string(header - 1) +
             ", seems to be missing: the bytes there, one byte before where the walk looks for the next header, " +
             "read as " + name + " of " + Bytes(shown) + ", which fits its container";
    });
  }

  TUntypedFile& File;
  TSink& Tree;
  TWalkNotes& Notes;
  const bool MSBFirst;
  const bool Runs;
  const std::int64_t FileLength;
  TDeferredSizes* const Deferred;
  std::vector<TFrame> Stack;
  std::int64_t LastHeader = std::numeric_limits<std::int64_t>::min() / 2;
  // The last plain chunk: a pad byte may be missing after it. Its node is
  // known where it was read on its own, not in a run.
  NodeId LastChunk = kNoNode;
  std::int64_t LastChunkPos = -1;
  std::int64_t LastChunkSize = 0;
  TMarksAhead Ahead;
};

}  // namespace

bool IsUnknownLength(std::int32_t size) {
  const auto bits = static_cast<std::uint32_t>(size);
  return bits >= 0xFFFFF000u || (bits >= 0x7FFFF000u && bits <= 0x7FFFFFFFu);
}

template <WalkSink TSink>
TWalkReach ScanChunks(TUntypedFile& file, std::int64_t remaining, NodeId parent, TSink& sink, bool msbFirst,
                      TWalkWay way, TDeferredSizes* deferred) {
  return TWalk<TSink>(file, sink, msbFirst, way, file.FileSize(), deferred).Run(remaining, parent);
}

template TWalkReach ScanChunks(TUntypedFile&, std::int64_t, NodeId, TChunkTree&, bool, TWalkWay, TDeferredSizes*);
template TWalkReach ScanChunks(TUntypedFile&, std::int64_t, NodeId, TStreamedTree&, bool, TWalkWay, TDeferredSizes*);

std::optional<std::int64_t> TFormHeader::End() const {
  if (FullSize) return Start + 8 + *FullSize;
  if (SizeField < 0) return std::nullopt;
  return Start + 8 + std::int64_t{SizeField};
}

namespace {

// A form size that defers to a ds64 the form does not begin with.
bool DeferredWithoutDs64(const TFormHeader& form) {
  return form.Wide && !form.FullSize && static_cast<std::uint32_t>(form.SizeField) == kDeferredSize;
}

void NoteFormSize(TWalkNotes& notes, const TFormHeader& form) {
  if (form.FullSize) return;
  const std::int32_t formSize = form.SizeField;
  const std::int64_t field = form.Start + 4;
  if (DeferredWithoutDs64(form)) {
    notes.Add(form.Root, field, TNoteKind::DeferredSize, false,
              "the form's size field 0xFFFFFFFF defers to ds64, but no ds64 chunk at the form's start gives a size "
              "the walk can follow: nothing is walked");
    return;
  }
  const auto contentSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(formSize) - 4u);
  if (formSize == 0)
    notes.Add(form.Root, field, TNoteKind::ZeroSizeForm, false,
              "the form's size is 0: it should count its form type and chunks, so no chunk is walked");
  else if (contentSize < 0)
    notes.Add(form.Root, field, TNoteKind::NegativeSize, false,
              "the form's size field " + Hex32(formSize) + " reads as " + std::to_string(formSize) + ", which leaves " +
                  std::to_string(contentSize) + " bytes after the form type: nothing is walked");
  if (IsUnknownLength(formSize))
    notes.Add(form.Root, field, TNoteKind::UnknownLength, true,
              Hex32(formSize) + " is what programs that write to a pipe put where the length was not yet known");
}

// The four sizes from 0x80000000 read as negative, yet 4 less for the form
// type wraps round to nearly 2 GiB: the walk takes that as the length of the
// form's chunks, and on a smaller file it fails at the file's end.
void NoteWrappedFormSize(TWalkNotes& notes, const TFormHeader& form, std::int64_t fileLength) {
  const std::int32_t formSize = form.SizeField;
  const auto contentSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(formSize) - 4u);
  if (contentSize < 0 || DeferredWithoutDs64(form)) return;
  const std::int64_t end = form.Start + 12 + std::int64_t{contentSize};
  notes.Add(form.Root, form.Start + 4, TNoteKind::NegativeSize, false,
            "the form's size field " + Hex32(formSize) + " reads as " + std::to_string(formSize) +
                ", and 4 less for the form type wraps round to " + std::to_string(contentSize) +
                ": the chunks are walked as if the form held that many bytes" +
                (end > fileLength ? ", " + Bytes(end - fileLength) + " more than the file holds" : ""));
}

bool IsFormAt(const unsigned char head[12], const char* identifier) {
  return std::memcmp(head, identifier, 4) == 0 && IsPrintableIdentifier(head + 8);
}

// What starts the bytes after the form: another form, zeros, or unknown data.
std::string WhatFollows(TUntypedFile& file, std::int64_t at, std::int64_t count) {
  unsigned char head[64] = {};
  const auto length = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof head));
  file.Seek(at);
  file.BlockRead(head, length);
  if (length >= 12 && (IsFormAt(head, "RIFF") || IsFormAt(head, "RIFX")))
    return "another form starts there, " + std::string(reinterpret_cast<char*>(head), 4) + ":" +
           std::string(reinterpret_cast<char*>(head + 8), 4) + ", which is not walked";
  for (std::size_t i = 0; i < length; ++i)
    if (head[i] != 0) return "they hold unknown data";
  return static_cast<std::int64_t>(length) == count ? "they are zeros" : "they start with zeros";
}

// Where the form's padded end is, if its size gives it one: never before
// the end of its form type, so that form starts strictly increase.
std::optional<std::int64_t> PaddedEnd(const TFormHeader& form) {
  if (!form.FullSize && form.SizeField < 0) return std::nullopt;
  return std::max(form.Start + 8 + Padded(form.Size()), form.Start + 12);
}

}  // namespace

void NoteFormAgainstFile(TUntypedFile& file, TWalkNotes& notes, const TFormHeader& form, bool nextFormWalked,
                         std::int64_t walkEnd) {
  NoteFormSize(notes, form);
  const std::int64_t length = file.FileSize();
  // A size read as negative measures nothing against the file: its own
  // note says that nothing is walked, or how far the walk was sent.
  const std::optional<std::int64_t> end = form.End();
  if (!end) return NoteWrappedFormSize(notes, form, length);
  if (*end > length) {
    notes.Add(form.Root, length, TNoteKind::FormShort, false,
              "the form's size says " + Bytes(*end - length) + " more than the file holds");
    return;
  }
  const std::int64_t after = std::min(std::max(form.Start + 8 + Padded(form.Size()), walkEnd), length);
  if (after >= length || nextFormWalked) return;
  // What follows the last form is the file's.
  notes.Add(kNoNode, after, TNoteKind::TrailingData, false,
            Bytes(length - after) + " after the form were not walked; " + WhatFollows(file, after, length - after));
}

std::optional<std::int64_t> NextFormStart(TUntypedFile& file, const TFormHeader& form, bool msbFirst,
                                          const TWalkReach& reach) {
  const std::optional<std::int64_t> next = PaddedEnd(form);
  if (!next || *next > file.FileSize() - 12 || reach.LastHeader + 8 > *next) return std::nullopt;
  unsigned char head[12];
  if (file.ReadAt(*next, head, sizeof head) < sizeof head) return std::nullopt;
  if (!IsFormAt(head, msbFirst ? "RIFX" : "RIFF")) return std::nullopt;
  return next;
}

void NoteDeferredSizes(const TDeferredSizes& sizes, TWalkNotes& notes, const TFormHeader& form, bool walkEnded) {
  const TDataSize64& ds64 = sizes.Parsed();
  const std::int64_t at = sizes.DataPos();
  const NodeId node = sizes.Node();
  if (!form.FullSize && static_cast<std::uint64_t>(static_cast<std::uint32_t>(form.SizeField)) != ds64.RiffSize &&
      !DeferredWithoutDs64(form))
    notes.Add(node, at + kDs64RiffSizeField, TNoteKind::DeferredSize, false,
              "ds64 gives the form's size as " + std::to_string(ds64.RiffSize) + " but the form's size field says " +
                  std::to_string(static_cast<std::uint32_t>(form.SizeField)));
  if (const auto data = sizes.DataSeen();
      data && !sizes.DataTaken() && static_cast<std::uint32_t>(data->second) != ds64.DataSize)
    notes.Add(node, at + kDs64DataSizeField, TNoteKind::DeferredSize, false,
              "ds64 gives data's size as " + std::to_string(ds64.DataSize) + " but data's size field, at offset " +
                  std::to_string(data->first + 4) + ", says " +
                  std::to_string(static_cast<std::uint32_t>(data->second)));
  if (!walkEnded || sizes.Missed()) return;
  std::size_t unused = 0;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < ds64.Table.size(); ++i) {
    if (sizes.EntryTaken(i)) continue;
    if (unused++ == 0) first = i;
  }
  if (!first) return;
  const TSizeEntry& entry = ds64.Table[*first];
  notes.Add(node, at + entry.Offset, TNoteKind::DeferredSize, true,
            "ds64's table gives the size of a chunk \"" + VisibleId(entry.Id.data()) + "\" (" +
                std::to_string(entry.Size) + " bytes) but no such chunk of the form has a size field of 0xFFFFFFFF" +
                (unused > 1 ? "; " + std::to_string(unused) + " entries say so" : ""));
}

}  // namespace ostrovane
