// The runtime's untyped file with a record size of 1: positions and counts
// are bytes. Opens existing regular files for reading only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace ostrovane {

// What tells one state of a file from another: the same file (device and
// inode) with the same size, modification time and change time. The change
// time is the one a program cannot put back: a file rewritten in place with
// its old modification time restored still differs in it (so does one whose
// owner or mode changed).
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = -1;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;

  bool Known() const { return Size >= 0; }
  bool operator==(const TFileIdentity&) const = default;
  // The same file, size and modification time: only the change time moved.
  bool SameButChangeTime(const TFileIdentity& other) const {
    return Device == other.Device && Inode == other.Inode && Size == other.Size && ModifiedNs == other.ModifiedNs;
  }
};

// The identity of the file a name stands for now; unknown (Size -1) when
// there is no such file.
TFileIdentity IdentityOfName(const std::string& name) noexcept;

class TUntypedFile {
 public:
  TUntypedFile();
  ~TUntypedFile();
  TUntypedFile(const TUntypedFile&) = delete;
  TUntypedFile& operator=(const TUntypedFile&) = delete;

  // Opens an existing file for reading; returns 0 or the I/O error code and
  // leaves no file open on failure. Names that are not regular files fail:
  // a FIFO would block the window and a device can read forever.
  int Open(const std::string& name);
  // The same without the shared lock, for a reader that holds the file
  // while a window shows it and notices changes instead of preventing them.
  int OpenUnlocked(const std::string& name);
  // Open that raises EInOutError instead of returning the code.
  void Reset(const std::string& name);

  // Reads exactly n bytes at the current position; fewer is code 100.
  // Inline while the bytes are in the buffer: a walk makes two or three
  // small reads per chunk header.
  void BlockRead(void* buffer, std::size_t n) {
    const auto offset = static_cast<std::uint64_t>(Position - BufferStart);
    if (Descriptor >= 0 && offset < BufferLength && n <= BufferLength - offset) {
      std::memcpy(buffer, Buffer.get() + offset, n);
      Position += static_cast<std::int64_t>(n);
      return;
    }
    BlockReadThroughBuffer(buffer, n);
  }
  // What the block already holds from the current position on, maybe
  // nothing; reads nothing and does not move. A walk looks at a run of
  // headers in place instead of copying each out.
  std::span<const unsigned char> Buffered() const {
    const auto offset = static_cast<std::uint64_t>(Position - BufferStart);
    if (Descriptor < 0 || offset >= BufferLength) return {};
    return {Buffer.get() + offset, BufferLength - offset};
  }
  // Reads up to n bytes at the current position straight into the buffer
  // and returns how many: fewer only where the file ends. For streaming
  // large ranges, where the block would only add a copy.
  std::size_t ReadUpTo(void* buffer, std::size_t n);
  // Reads up to n bytes at offset and returns how many: fewer only where
  // the file ends. Uses neither the position nor the block, so readers of
  // one open file never move one another, on any thread.
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t n) const;
  // Exactly n bytes at offset; fewer is code 100.
  void ReadExactAt(std::int64_t offset, void* buffer, std::size_t n) const;
  // Any position at or past the end is accepted; negative ones are not.
  // Inline: the walk moves past every chunk's data.
  void Seek(std::int64_t position) {
    if (Descriptor < 0) ThrowNotOpen();
    if (position < 0) ThrowNegativePosition();
    Position = position;
  }
  // The file's size as it is now (the file may change while it is open): a
  // reader of a chunk's data takes what is there instead of failing on a
  // chunk that the file cuts short, and the walk's notes measure against it.
  std::int64_t FileSize() const;
  // The open file's identity as it is now.
  TFileIdentity Identity() const;
  std::int64_t FilePos() const {
    if (Descriptor < 0) ThrowNotOpen();
    return Position;
  }
  void Close();
  bool IsOpen() const { return Descriptor >= 0; }

 private:
  [[noreturn]] static void ThrowNotOpen();
  [[noreturn]] static void ThrowNegativePosition();
  void BlockReadThroughBuffer(void* buffer, std::size_t n);
  int OpenErrno(const std::string& name, bool locked) noexcept;
  std::size_t FillBuffer(std::int64_t position, std::size_t needed);
  std::size_t ReadAtOffset(std::int64_t position, unsigned char* into, std::size_t wanted) const;

  int Descriptor = -1;
  std::int64_t Position = 0;
  // The walk reads 4 bytes at a time and seeks over data: a block that
  // serves those reads without a system call each is what makes a million
  // chunk headers cheap.
  std::unique_ptr<unsigned char[]> Buffer;
  std::int64_t BufferStart = 0;
  std::size_t BufferLength = 0;
};

// A reader's own block over an open file, for many small reads close to
// one another (headers an index points at): exact reads at an offset that
// cost a system call only when they leave the block. It holds no position
// of the file's, so it moves no other reader.
class TReadBlock {
 public:
  explicit TReadBlock(const TUntypedFile& file) : File(file) {}

  // Exactly n bytes at offset; fewer is code 100.
  void ReadExactAt(std::int64_t offset, void* buffer, std::size_t n);

 private:
  const TUntypedFile& File;
  std::unique_ptr<unsigned char[]> Buffer;
  std::int64_t Start = 0;
  std::size_t Length = 0;
};

}  // namespace ostrovane
