// The Open command without its window: the header check, the new root and
// the walk, reporting each step to whatever shows the file.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "chunks/chunk_tree.h"
#include "chunks/scan_chunks.h"
#include "chunks/streamed_tree.h"

namespace ostrovane {

inline constexpr const char* kLockedCaption = "This file is locked.";
inline constexpr const char* kNotRiffCaption = "This is not a RIFF file";
inline constexpr const char* kIntelByteOrder = "Intel Byte Order (LSB first)";
inline constexpr const char* kNetworkByteOrder = "Network Byte Order (MSB first)";

// What the Open command reports to whatever shows the file, in order.
class TOpenReport {
 public:
  virtual ~TOpenReport() = default;
  // The file cannot be opened; box "This file is locked." with the name.
  virtual void RefuseLocked(const std::string& nameCopy) = 0;
  // The file does not begin with "RIFF" or "RIFX"; box "This is not a RIFF file".
  virtual void RefuseNotRiff(const std::string& nameCopy) = 0;
  // The file passed the identifier test: its byte order and name are shown
  // before the rest of the header is read.
  virtual void ShowFile(bool msbFirst, const std::string& nameCopy) = 0;
};

// What the Open command changes, in the order it changes it.
class TOpenTarget : public TOpenReport {
 public:
  // The whole header was read: discard the previous tree and hand out the
  // empty one that the new root and its chunks go into. Its child index is
  // built when the walk ends, whether it ended well or not.
  virtual TChunkTree& ReplaceTree(const TFileOrigin& origin) = 0;
};

// The Open command for a listing that keeps no tree.
class TStreamTarget : public TOpenReport {
 public:
  // The whole header was read: the streamed tree that the root and its
  // chunks go into. Its last nodes are handed out when the walk ends,
  // whether it ended well or not.
  virtual TStreamedTree& StartWalk(const TFileOrigin& origin) = 0;
};

enum class TOpenRefusal { None, Locked, NotRiff };

// What a target without a window keeps of the report.
template <class TTarget>
class TRecordedOpen : public TTarget {
 public:
  using TRefusal = TOpenRefusal;

  void RefuseLocked(const std::string&) override { Refusal = TRefusal::Locked; }
  void RefuseNotRiff(const std::string&) override { Refusal = TRefusal::NotRiff; }
  void ShowFile(bool msbFirst, const std::string&) override {
    Shown = true;
    Origin.MSBFirst = msbFirst;
  }

  TRefusal Refusal = TRefusal::None;
  bool Shown = false;  // the byte order is known
  TFileOrigin Origin;  // the byte order once shown, the name once the walk starts
};

// A target without a window: it keeps the tree and what a window would show.
class TOpenIntoTree : public TRecordedOpen<TOpenTarget> {
 public:
  TChunkTree& ReplaceTree(const TFileOrigin& origin) override {
    Origin = origin;
    Tree.Clear();
    return Tree;
  }

  TChunkTree Tree;
};

// What a file that is no RIFF file is, where its first bytes say so (Sony
// Wave64, AIFF, Ogg, FLAC, MP3 with ID3, ISO media): "an Ogg file".
std::optional<std::string> ForeignFileKind(std::span<const unsigned char> head);
// The same, reading the first bytes of the file of that name; nothing when
// it cannot be read.
std::optional<std::string> ForeignFileKind(const std::string& name);

// The name as boxes and the file label show it: at most 255 characters.
std::string NameCopy(const std::string& name);

// The byte order's caption.
const char* ByteOrderCaption(bool msbFirst);

// Opens the file by its whole name and fills the target's tree. Refusals go
// to the target; a failed read, seek or close after the open raises
// EInOutError, with the file closed and what was already shown left as it is.
void OpenRiffFile(const std::string& name, TOpenTarget& target, TWalkWay way = TWalkWay::Runs);
// The same, with the nodes handed out as the walk makes them final.
void StreamRiffFile(const std::string& name, TStreamTarget& target, TWalkWay way = TWalkWay::Runs);

}  // namespace ostrovane
