#include "chunks/open_file.h"

#include <cstring>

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

namespace {

bool IsFormIdentifier(const unsigned char identifier[4]) {
  return std::memcmp(identifier, "RIFF", 4) == 0 || std::memcmp(identifier, "RIFX", 4) == 0;
}

// After a failed read, the form's notes are added if the file still lets
// them be read; the first failure is the one reported.
void NoteFormIfReadable(TUntypedFile& file, TWalkNotes& notes, std::int32_t formSize) {
  try {
    NoteFormAgainstFile(file, notes, formSize);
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

template <class TTarget>
void ReadFormAndScan(TUntypedFile& file, const std::string& name, const unsigned char identifier[4], TTarget& target,
                     TWalkWay way) {
  const bool msbFirst = identifier[3] == 'X';
  target.ShowFile(msbFirst, NameCopy(name));
  unsigned char sizeAndType[8];
  file.BlockRead(sizeAndType, 8);
  const std::int32_t formSize = SizeFromBytes(sizeAndType, msbFirst);
  // The content size wraps as the 32-bit header arithmetic does: a form
  // size of -2147483648 gives 2147483644.
  const auto contentSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(formSize) - 4u);
  auto& tree = StartWalk(target, TFileOrigin{name, msbFirst, file.Identity()});
  const NodeId root = tree.AddRoot(identifier, file.FilePos(), contentSize, sizeAndType + 4);
  // What was read before a failure stays browsable, with what was noted.
  try {
    ScanChunks(file, contentSize, root, tree, msbFirst, way);
  } catch (...) {
    NoteStop(file, tree.Notes());
    EndWalk(tree);
    NoteFormIfReadable(file, tree.Notes(), formSize);
    tree.Notes().SortByOffset();
    throw;
  }
  EndWalk(tree);
  NoteFormAgainstFile(file, tree.Notes(), formSize);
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
