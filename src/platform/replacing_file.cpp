#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace ostrovane {

namespace {

std::atomic<TReplacingFile::TWriteFault> WriteFault{nullptr};

// Tries this many names before giving up on a folder full of our leftovers.
constexpr int kNameTries = 64;

std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// Where the bytes are to go: a symbolic link is replaced by nothing but
// stands for the file it names, as an editor's save treats it.
std::string Followed(const std::string& target) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
  char resolved[PATH_MAX];
  return ::realpath(target.c_str(), resolved) ? std::string(resolved) : target;
}

// A hidden name beside the target that no other file has.
int CreateBeside(const std::string& target, std::string& temporary) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    temporary = folder + "." + base + "." + std::to_string(random() % 1000000000) + ".part";
    // 0666: the umask takes off what any new file of the user's loses.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool AllZero(const unsigned char* data, std::size_t length) {
  return length > 0 && data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0;
}

// Holes are worth it only where a file system block could be one.
constexpr std::size_t kLeastHole = 4096;

}  // namespace

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns its text, in the buffer or a static one.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : "error " + std::to_string(error);
}

EWriteFailed::EWriteFailed(const std::string& action, const std::string& name, int error)
    : Exception("cannot " + action + " " + name + ": " + SystemErrorText(error)),
      Error(error),
      Reason(SystemErrorText(error)) {}

bool NamesFile(const std::string& name, const TFileIdentity& identity) noexcept {
  const TFileIdentity named = IdentityOfName(name);
  return named.Known() && named.Device == identity.Device && named.Inode == identity.Inode;
}

void TReplacingFile::InjectWriteFault(TWriteFault fault) { WriteFault = fault; }

TReplacingFile::TReplacingFile(const std::string& target) : Target(Followed(target)) {
  Descriptor = CreateBeside(Target, Temporary);
  if (Descriptor < 0) throw EWriteFailed("create", target, errno);
}

TReplacingFile::~TReplacingFile() {
  if (Descriptor >= 0) ::close(Descriptor);
  if (!Committed) ::unlink(Temporary.c_str());
}

void TReplacingFile::Fail(const char* action, int error) { throw EWriteFailed(action, Target, error); }

void TReplacingFile::WriteAt(const unsigned char* data, std::size_t length, std::int64_t at) {
  while (length > 0) {
    if (const TWriteFault fault = WriteFault.load(); fault)
      if (const int error = fault(at)) Fail("write", error);
    const ssize_t written = ::pwrite(Descriptor, data, length, static_cast<off_t>(at));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail("write", errno);
    data += written;
    length -= static_cast<std::size_t>(written);
    at += written;
  }
}

void TReplacingFile::Write(const unsigned char* data, std::size_t length) {
  if (length >= kLeastHole && AllZero(data, length)) {
    if (const TWriteFault fault = WriteFault.load(); fault)
      if (const int error = fault(Length)) Fail("write", error);
  } else {
    WriteAt(data, length, Length);
  }
  Length += static_cast<std::int64_t>(length);
}

void TReplacingFile::Commit() {
  // A hole at the end is made by the size alone.
  if (::ftruncate(Descriptor, static_cast<off_t>(Length)) != 0) Fail("write", errno);
  struct stat older {};
  if (::stat(Target.c_str(), &older) == 0 && S_ISREG(older.st_mode) && ::fchmod(Descriptor, older.st_mode & 07777) != 0)
    Fail("write", errno);
  // On the disk before it takes the name: a crash never leaves the name on
  // a file that is not whole.
  if (::fsync(Descriptor) != 0) Fail("write", errno);
  const int descriptor = Descriptor;
  Descriptor = -1;
  if (::close(descriptor) != 0 && errno != EINTR) Fail("write", errno);
  if (::rename(Temporary.c_str(), Target.c_str()) != 0) Fail("replace", errno);
  Committed = true;
  // The new name on the disk too; the bytes are safe already if this fails.
  if (const int folder = ::open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace ostrovane
