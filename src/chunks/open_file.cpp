#include "chunks/open_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "chunks/byte_order.h"
#include "chunks/scan_chunks.h"
#include "platform/io_error.h"
#include "platform/untyped_file.h"

namespace ostrovane {

std::string NameCopy(const std::string& name) {
  // Count characters, not bytes: UTF-8 continuation bytes start no character.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    bool starts = (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80;
    if (starts && ++characters > 255) return name.substr(0, i);
  }
  return name;
}

const char* ByteOrderCaption(bool msbFirst) { return msbFirst ? kNetworkByteOrder : kIntelByteOrder; }

std::optional<std::string> ForeignFileKind(std::span<const unsigned char> head) {
  const auto starts = [&](std::size_t at, std::string_view bytes) {
    return head.size() >= at + bytes.size() && std::memcmp(head.data() + at, bytes.data(), bytes.size()) == 0;
  };
  // Wave64's chunks are named by GUIDs, its first "riff" and then 2E 91 CF 11.
  if (starts(0, std::string_view("riff\x2E\x91\xCF\x11", 8))) return "a Sony Wave64 file";
  if (starts(0, "FORM") && starts(8, "AIFF")) return "an AIFF file (IFF FORM)";
  if (starts(0, "FORM") && starts(8, "AIFC")) return "an AIFF-C file (IFF FORM)";
  if (starts(0, "FORM")) return "an IFF file (FORM)";
  if (starts(0, "OggS")) return "an Ogg file";
  if (starts(0, "fLaC")) return "a FLAC file";
  if (starts(0, "ID3")) return "an MP3 file with an ID3 tag";
  if (starts(4, "ftyp")) return "an ISO media file (MP4, QuickTime and their kin)";
  return std::nullopt;
}

std::optional<std::string> ForeignFileKind(const std::string& name) {
  TUntypedFile file;
  if (file.OpenUnlocked(name) != 0) return std::nullopt;
  unsigned char head[16];
  const std::size_t got = file.ReadAt(0, head, sizeof head);
  return ForeignFileKind({head, got});
}

namespace {

bool IsFormIdentifier(const unsigned char identifier[4]) {
  return std::memcmp(identifier, "RIFF", 4) == 0 || std::memcmp(identifier, "RIFX", 4) == 0 || IsWideForm(identifier);
}

// After a failed read, the form's notes are added if the file still lets
// them be read; the first failure is the one reported.
void NoteFormIfReadable(TUntypedFile& file, TWalkNotes& notes, const TFormHeader& form, std::int64_t walkEnd) {
  try {
    NoteFormAgainstFile(file, notes, form, false, walkEnd);
  } catch (const EInOutError&) {
  }
}

// Called while the exception that ended the walk is handled: a failed
// read leaves the file where the read began, which is where the walk stopped.
void NoteStop(const TUntypedFile& file, TWalkNotes& notes) {
  try {
    throw;
  } catch (const EInOutError& error) {
    notes.SetStop(file.FilePos(), error.Message);
  } catch (...) {
  }
}

TChunkTree& StartWalk(TOpenTarget& target, const TFileOrigin& origin) { return target.ReplaceTree(origin); }
TStreamedTree& StartWalk(TStreamTarget& target, const TFileOrigin& origin) { return target.StartWalk(origin); }
void EndWalk(TChunkTree& tree) { tree.BuildChildIndex(); }
void EndWalk(TStreamedTree& tree) { tree.Finish(); }

// ds64 is read as a decoder reads a chunk: at most this much of it.
constexpr std::size_t kDs64ReadLimit = 64 * 1024;

// A 64-bit form's ds64, which must be its first chunk, read before the
// walk, and the notes on it, which go on its node once the walk has met it.
struct TDs64Read {
  std::optional<TDeferredSizes> Sizes;
  std::vector<std::pair<std::int64_t, std::string>> Notes;
};

// Reads ds64 at the form's first chunk, and sets the form's size in full
// from it where the size field defers to it. Reads at offsets: the walk
// starts where it would without ds64.
// ds64 is there, but its form size cannot be the form's: 0 or less than
// the form type is what a writer leaves until it closes the file.
std::string DeferredFormSizeText(std::uint64_t riffSize) {
  if (riffSize < 4)
    return "ds64 gives the form's size as " + std::to_string(riffSize) +
           ", less than the 4 bytes of its form type: a size never written, so no chunk is walked";
  return "ds64 gives the form's size as " + std::to_string(riffSize) + ", more than a walk can follow";
}

TDs64Read ReadDeferredSizes(const TUntypedFile& file, TFormHeader& form) {
  TDs64Read read;
  const std::int64_t header = form.Start + 12;
  unsigned char head[8];
  if (file.ReadAt(header, head, sizeof head) < sizeof head || std::memcmp(head, "ds64", 4) != 0) return read;
  const std::int32_t size = SizeFromBytes(head + 4, false);
  const std::size_t wanted = size < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(size), kDs64ReadLimit);
  std::vector<unsigned char> bytes(wanted);
  bytes.resize(file.ReadAt(header + 8, bytes.data(), wanted));
  std::optional<TDataSize64> ds64 = ParseDataSize64(bytes, false);
  if (!ds64) {
    read.Notes.emplace_back(header + 4, "ds64 holds " + std::to_string(bytes.size()) +
                                            (bytes.size() == 1 ? " byte" : " bytes") + ", too few for the " +
                                            std::to_string(kDataSize64Bytes) +
                                            " of its three sizes and its table's length: no size is taken from it");
    return read;
  }
  const std::uint64_t room = size < 0 || static_cast<std::size_t>(size) < kDataSize64Bytes
                                 ? 0
                                 : (static_cast<std::uint64_t>(size) - kDataSize64Bytes) / kSizeEntryBytes;
  if (ds64->TableLength > room)
    read.Notes.emplace_back(header + 8 + kDs64TableLengthField,
                            "ds64 says its table holds " + std::to_string(ds64->TableLength) +
                                " entries but has room for " + std::to_string(room));
  if (static_cast<std::uint32_t>(form.SizeField) == kDeferredSize) {
    if (ds64->RiffSize >= 4 && FollowableSize(ds64->RiffSize))
      form.FullSize = static_cast<std::int64_t>(ds64->RiffSize);
    else
      read.Notes.emplace_back(header + 8, DeferredFormSizeText(ds64->RiffSize));
  }
  read.Sizes.emplace(std::move(*ds64), kNoNode, header + 8);
  return read;
}

// The notes on ds64 go on its node, the form's first, where the walk met
// it; otherwise on the form.
template <class TTree>
void NoteDs64Read(TTree& tree, TDs64Read& read, NodeId root, const TFormHeader& form) {
  const NodeId node = tree.Count() > std::size_t{root} + 1 ? root + 1 : form.Root;
  for (auto& [offset, text] : read.Notes)
    tree.Notes().Add(node, offset, TNoteKind::DeferredSize, false, std::move(text));
  read.Notes.clear();
  if (read.Sizes) read.Sizes->SetNode(node);
}

// One form: its root, its chunks, and what its size says against the
// file. Returns where the next form starts, if one follows to be walked.
// The form's notes are added once: walked.Noted is set just before. Where
// the walk fails, walked.End is where it stopped.
struct TFormWalked {
  bool Noted = false;
  std::int64_t End = 0;
};

template <class TTree>
std::optional<std::int64_t> WalkForm(TUntypedFile& file, TTree& tree, TFormHeader& form,
                                     const unsigned char identifier[4], const unsigned char formType[4], bool msbFirst,
                                     TWalkWay way, TFormWalked& walked) {
  // The content size wraps as the 32-bit header arithmetic does: a form
  // size of -2147483648 gives 2147483644.
  const auto contentSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(form.SizeField) - 4u);
  // A later form's notes are its root's; the first form's are the file's.
  const auto root = static_cast<NodeId>(tree.Count());
  if (root != 0) form.Root = root;
  TDs64Read ds64;
  if (form.Wide) ds64 = ReadDeferredSizes(file, form);
  tree.AddRoot(identifier, form.Start + 12, contentSize, formType);
  if (form.FullSize) tree.Resolve(root, *form.FullSize - 4);
  const std::int64_t remaining = form.FullSize ? *form.FullSize - 4 : contentSize;
  TWalkReach reach;
  try {
    reach = ScanChunks(file, remaining, root, tree, msbFirst, way, ds64.Sizes ? &*ds64.Sizes : nullptr);
  } catch (...) {
    // A failed read leaves the file where it began: where the walk stopped.
    walked.End = file.FilePos();
    NoteDs64Read(tree, ds64, root, form);
    throw;
  }
  NoteDs64Read(tree, ds64, root, form);
  const std::optional<std::int64_t> next = NextFormStart(file, form, msbFirst, reach);
  walked.Noted = true;
  if (ds64.Sizes) NoteDeferredSizes(*ds64.Sizes, tree.Notes(), form, true);
  NoteFormAgainstFile(file, tree.Notes(), form, next.has_value(), reach.End);
  return next;
}

template <class TTarget>
void ReadFormAndScan(TUntypedFile& file, const std::string& name, const unsigned char firstIdentifier[4],
                     TTarget& target, TWalkWay way) {
  const bool msbFirst = firstIdentifier[3] == 'X';
  target.ShowFile(msbFirst, NameCopy(name));
  unsigned char sizeAndType[8];
  file.BlockRead(sizeAndType, 8);
  unsigned char identifier[4];
  std::memcpy(identifier, firstIdentifier, 4);
  TFormHeader form{0, SizeFromBytes(sizeAndType, msbFirst), std::nullopt, kNoNode, IsWideForm(identifier)};
  auto& tree = StartWalk(target, TFileOrigin{name, msbFirst, file.Identity()});
  // What was read before a failure stays browsable, with what was noted.
  TFormWalked walked;
  try {
    // Form after form, as long as another of the same byte order follows.
    for (;;) {
      walked = {};
      const std::optional<std::int64_t> next =
          WalkForm(file, tree, form, identifier, sizeAndType + 4, msbFirst, way, walked);
      if (!next) break;
      unsigned char head[12];
      file.Seek(*next);
      file.BlockRead(head, sizeof head);
      std::memcpy(identifier, head, 4);
      std::memcpy(sizeAndType, head + 4, 8);
      form = TFormHeader{*next, SizeFromBytes(sizeAndType, msbFirst), std::nullopt, kNoNode, false};
    }
  } catch (...) {
    NoteStop(file, tree.Notes());
    EndWalk(tree);
    if (!walked.Noted) NoteFormIfReadable(file, tree.Notes(), form, walked.End);
    tree.Notes().SortByOffset();
    throw;
  }
  EndWalk(tree);
  tree.Notes().SortByOffset();
}

template <class TTarget>
void OpenAndWalk(const std::string& name, TTarget& target, TWalkWay way) {
  TUntypedFile file;
  if (file.Open(name) != 0) {
    target.RefuseLocked(NameCopy(name));
    return;
  }
  unsigned char identifier[4];
  file.BlockRead(identifier, 4);
  if (!IsFormIdentifier(identifier)) {
    target.RefuseNotRiff(NameCopy(name));
    file.Close();
    return;
  }
  ReadFormAndScan(file, name, identifier, target, way);
  file.Close();
}

}  // namespace

void OpenRiffFile(const std::string& name, TOpenTarget& target, TWalkWay way) { OpenAndWalk(name, target, way); }

void StreamRiffFile(const std::string& name, TStreamTarget& target, TWalkWay way) { OpenAndWalk(name, target, way); }

}  // namespace ostrovane
