// The file a tree was walked from, held open for reading its chunks' data
// afterwards: decoding, saving a chunk, every byte of one. It is opened
// once, on first use, and only if it is still the file the walk read; a
// file that was replaced, changed or removed since is said to be so instead
// of read as if it were the one walked.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chunks/chunk_tree.h"
#include "platform/io_error.h"
#include "platform/untyped_file.h"

namespace ostrovane {

// The file is not the one the tree was walked from any more.
class EFileChanged : public Exception {
 public:
  using Exception::Exception;
};

// No file stands under the walked file's name any more.
class EFileRemoved : public EFileChanged {
 public:
  using EFileChanged::EFileChanged;
};

// What a reader says of the file now, against the file as the walk saw it.
// Only the change time moved: a program may have put back the modification
// time of a file it rewrote, or only its owner or mode changed.
const char* FileChangeMessage(const TFileIdentity& walked, const TFileIdentity& now);

// Moments of a read at which a test may change the file, to see that the
// change is said rather than read past.
enum class TReadMoment {
  Opening,  // the walked file was opened and is about to be compared with the walk's
  Copied,   // a long read has copied its bytes and is about to ask whether they still hold
  Checked,  // the checks have read what they need and are about to ask whether it still holds
};
// Called at each moment when set; only tests set it.
inline std::function<void(TReadMoment)> ReadHookForTests;

inline void ReachReadMoment(TReadMoment moment) {
  if (ReadHookForTests) ReadHookForTests(moment);
}

// A read at least this long is checked against the walk again once it has
// been copied: a change during it would otherwise go unseen.
inline constexpr std::int64_t kLongRead = std::int64_t{1} << 20;

class TWalkedFile {
 public:
  TWalkedFile() = default;
  explicit TWalkedFile(TFileOrigin origin) : FOrigin(std::move(origin)) {}
  TWalkedFile(const TWalkedFile&) = delete;
  TWalkedFile& operator=(const TWalkedFile&) = delete;

  // Another walk: the held file, if any, is closed.
  void Reset(TFileOrigin origin);
  const TFileOrigin& Origin() const { return FOrigin; }
  // The file's size when the walk began: readers take the bytes up to it.
  // Without a known identity, the size the file has now.
  std::int64_t Size();

  // The open file, opened and checked against the walk on first use.
  // Raises EFileChanged for another file, EInOutError for one that cannot
  // be opened.
  TUntypedFile& File();
  // For a holder that keeps the file across user actions: asks the system
  // again whether the held file kept its size and times and whether the
  // name still stands for it. Raises EFileChanged (EFileRemoved for a name
  // that stands for nothing), and closes the file, if not.
  void CheckUnchanged();

  // Takes a change that another reader of the same walk found: from now on
  // every read says it as that reader did.
  void MarkChanged(const std::string& message);

  // Up to length bytes at pos, fewer where the walked file ends. Reads at
  // the offset, whatever else reads the file; a long read is checked
  // against the walk again after its copy.
  std::vector<unsigned char> ReadPresent(std::int64_t pos, std::int64_t length);

 private:
  [[noreturn]] void Changed(const char* message, bool removed = false);
  void CheckHeldUnchanged();
  void ForgetBlock();
  bool Tracked() const { return FOrigin.Identity.Known(); }

  TFileOrigin FOrigin;
  TUntypedFile FFile;
  // Once seen to have changed, the file stays so until the next walk.
  std::optional<std::string> FChange;
  bool FRemoved = false;
  [[noreturn]] void ThrowChange() const;
  // Short reads go through a block of their own, keyed by offset, not by a
  // position: decoding a million small chunks then costs a system call per
  // block, not per chunk. Locked, as readers may be on other threads.
  std::mutex FBlockLock;
  std::optional<TReadBlock> FBlock;
};

}  // namespace ostrovane
