#include "platform/untyped_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/io_error.h"

namespace ostrovane {

namespace {

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
// After a jump, read little more than a chunk header and a list type, so
// that skipping large chunks never reads their data.
constexpr std::size_t kJumpRead = 16;
// A miss this close behind the buffered block is taken as a sequential walk.
constexpr std::int64_t kNearGap = 512;

// Returns the errno that refuses the name, or 0 with the descriptor set.
int OpenRegularFile(const std::string& name, bool locked, int& descriptor) {
  descriptor = -1;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  // FIFOs, devices and sockets fail like a name that is not there.
  else if (!S_ISREG(info.st_mode))
    error = ENOENT;
  // Others may read but not write while we read: the nearest Linux offers
  // is a shared advisory lock, which writers that lock the file respect.
  else if (locked && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    error = EACCES;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  descriptor = fd;
  return 0;
}

TFileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

}  // namespace

TFileIdentity IdentityOfName(const std::string& name) noexcept {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return {};
  return IdentityOf(info);
}

TUntypedFile::TUntypedFile() = default;

TUntypedFile::~TUntypedFile() {
  if (Descriptor >= 0) ::close(Descriptor);
}

int TUntypedFile::OpenErrno(const std::string& name, bool locked) noexcept {
  if (Descriptor >= 0) {
    ::close(Descriptor);
    Descriptor = -1;
  }
  Position = 0;
  BufferStart = 0;
  BufferLength = 0;
  return OpenRegularFile(name, locked, Descriptor);
}

int TUntypedFile::Open(const std::string& name) {
  int error = OpenErrno(name, true);
  return error == 0 ? 0 : IOErrorFromErrno(error).ErrorCode;
}

int TUntypedFile::OpenUnlocked(const std::string& name) {
  int error = OpenErrno(name, false);
  return error == 0 ? 0 : IOErrorFromErrno(error).ErrorCode;
}

void TUntypedFile::Reset(const std::string& name) {
  if (int error = OpenErrno(name, true)) throw IOErrorFromErrno(error);
}

void TUntypedFile::ThrowNotOpen() { throw EInOutError(kFileNotOpen); }

void TUntypedFile::BlockReadThroughBuffer(void* buffer, std::size_t n) {
  if (Descriptor < 0) ThrowNotOpen();
  auto* out = static_cast<unsigned char*>(buffer);
  const std::int64_t start = Position;
  while (n > 0) {
    std::int64_t offset = Position - BufferStart;
    if (offset < 0 || offset >= static_cast<std::int64_t>(BufferLength)) {
      if (FillBuffer(Position, n) == 0) {
        Position = start;
        throw EInOutError(kReadBeyondEndOfFile);
      }
      offset = 0;
    }
    std::size_t take = std::min(n, BufferLength - static_cast<std::size_t>(offset));
    std::memcpy(out, Buffer.get() + offset, take);
    out += take;
    n -= take;
    Position += static_cast<std::int64_t>(take);
  }
}

std::size_t TUntypedFile::FillBuffer(std::int64_t position, std::size_t needed) {
  // Uninitialised: only what a read fills is ever looked at.
  if (!Buffer) Buffer = std::make_unique_for_overwrite<unsigned char[]>(kBlockSize);
  bool sequential = BufferLength > 0 && position >= BufferStart &&
                    position <= BufferStart + static_cast<std::int64_t>(BufferLength) + kNearGap;
  std::size_t wanted = std::min(kBlockSize, std::max(needed, sequential ? kBlockSize : kJumpRead));
  BufferStart = position;
  BufferLength = 0;
  BufferLength = ReadAtOffset(position, Buffer.get(), wanted);
  return BufferLength;
}

std::size_t TUntypedFile::ReadAtOffset(std::int64_t position, unsigned char* into, std::size_t wanted) const {
  std::size_t got = 0;
  while (got < wanted) {
    ssize_t n = ::pread(Descriptor, into + got, wanted - got, static_cast<off_t>(position) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IOErrorFromErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::size_t TUntypedFile::ReadUpTo(void* buffer, std::size_t n) {
  if (Descriptor < 0) ThrowNotOpen();
  // The block may hold older bytes of this range: read what the file holds now.
  BufferLength = 0;
  const std::size_t got = ReadAtOffset(Position, static_cast<unsigned char*>(buffer), n);
  Position += static_cast<std::int64_t>(got);
  return got;
}

std::size_t TUntypedFile::ReadAt(std::int64_t offset, void* buffer, std::size_t n) const {
  if (Descriptor < 0) ThrowNotOpen();
  if (offset < 0) ThrowNegativePosition();
  return ReadAtOffset(offset, static_cast<unsigned char*>(buffer), n);
}

void TUntypedFile::ReadExactAt(std::int64_t offset, void* buffer, std::size_t n) const {
  if (ReadAt(offset, buffer, n) < n) throw EInOutError(kReadBeyondEndOfFile);
}

void TReadBlock::ReadExactAt(std::int64_t offset, void* buffer, std::size_t n) {
  if (n == 0) return;
  const bool held = offset >= Start && static_cast<std::uint64_t>(offset - Start) <= Length &&
                    n <= Length - static_cast<std::size_t>(offset - Start);
  if (!held) {
    // A read beyond the block that a block can serve: near the last one, a
    // whole block; after a jump, little more than was asked, so that going
    // from header to header never reads the large chunks' data between.
    if (n > kBlockSize) return File.ReadExactAt(offset, buffer, n);
    if (!Buffer) Buffer = std::make_unique_for_overwrite<unsigned char[]>(kBlockSize);
    const bool sequential =
        Length > 0 && offset >= Start && offset <= Start + static_cast<std::int64_t>(Length) + kNearGap;
    const std::size_t wanted = std::max(n, sequential ? kBlockSize : kJumpRead);
    Length = 0;
    Length = File.ReadAt(offset, Buffer.get(), wanted);
    Start = offset;
    if (Length < n) throw EInOutError(kReadBeyondEndOfFile);
  }
  std::memcpy(buffer, Buffer.get() + (offset - Start), n);
}

void TUntypedFile::ThrowNegativePosition() { throw IOErrorFromErrno(EINVAL); }

std::int64_t TUntypedFile::FileSize() const { return Identity().Size; }

TFileIdentity TUntypedFile::Identity() const {
  if (Descriptor < 0) ThrowNotOpen();
  struct stat info {};
  if (::fstat(Descriptor, &info) != 0) throw IOErrorFromErrno(errno);
  return IdentityOf(info);
}

void TUntypedFile::Close() {
  if (Descriptor < 0) ThrowNotOpen();
  int fd = Descriptor;
  Descriptor = -1;
  BufferLength = 0;
  if (::close(fd) != 0 && errno != EINTR) throw IOErrorFromErrno(errno);
}

}  // namespace ostrovane
