// A file written under a temporary name beside the one it is meant for,
// which takes that name only once every byte is on the disk: a failure or a
// cancel at any point leaves an older file of that name as it was, and
// nothing of the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/io_error.h"
#include "platform/untyped_file.h"

namespace ostrovane {

// Creating, writing or renaming the file failed. Message reads "cannot
// ACTION NAME: REASON"; Reason is the system's own words for it.
class EWriteFailed : public Exception {
 public:
  EWriteFailed(const std::string& action, const std::string& name, int error);
  int Error;
  std::string Reason;
};

// The system's sentence for an errno, never "Unknown error" for one it knows;
// safe on any thread.
std::string SystemErrorText(int error);

// Whether the name stands for the file of that identity now: the same
// device and inode, through any link (symbolic or hard).
bool NamesFile(const std::string& name, const TFileIdentity& identity) noexcept;

class TReplacingFile {
 public:
  // Creates the temporary file beside target; a symbolic link is followed,
  // so that the file it names is replaced and the link stays. A new file
  // gets the mode any new file would (0666 less the umask); an existing one
  // keeps its mode. Raises EWriteFailed.
  explicit TReplacingFile(const std::string& target);
  // Removes the temporary file unless it was committed.
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Appends the bytes. A block of zeros is left as a hole, so that a
  // sparse chunk stays sparse and takes no room on the disk.
  void Write(const unsigned char* data, std::size_t length);
  // Every byte to the disk, then the file takes the target's name.
  void Commit();
  std::int64_t Written() const { return Length; }

  // For tests: called before each write with the bytes written so far. A
  // nonzero result fails the write with that errno, as a full disk would.
  using TWriteFault = int (*)(std::int64_t written);
  static void InjectWriteFault(TWriteFault fault);

 private:
  void Fail(const char* action, int error);
  void WriteAt(const unsigned char* data, std::size_t length, std::int64_t at);

  std::string Target;  // the name the file takes on Commit, links followed
  std::string Temporary;
  int Descriptor = -1;
  std::int64_t Length = 0;
  bool Committed = false;
};

}  // namespace ostrovane
