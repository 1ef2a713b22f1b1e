#include "file_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ostrovane::testing {

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Require(bool done, const char* what) {
  if (!done) throw std::runtime_error(what);
}

// Other bytes of the same length: every byte flipped.
std::string Flipped(std::string bytes) {
  for (char& byte : bytes) byte = static_cast<char>(~byte);
  return bytes;
}

void Truncate(const std::string& path) { Require(::truncate(path.c_str(), 20) == 0, "truncate"); }

void Append(const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; }

void ReplaceByRename(const std::string& path) {
  const std::string next = path + ".next";
  std::ofstream(next, std::ios::binary) << Flipped(Contents(path));
  Require(std::rename(next.c_str(), path.c_str()) == 0, "rename");
}

void Remove(const std::string& path) { Require(::unlink(path.c_str()) == 0, "unlink"); }

}  // namespace

void RewriteKeepingTime(const std::string& path) {
  struct stat before {};
  Require(::stat(path.c_str(), &before) == 0, "stat");
  const std::string bytes = Flipped(Contents(path));
  const int fd = ::open(path.c_str(), O_WRONLY);
  Require(fd >= 0, "open");
  const bool written = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  Require(written, "pwrite");
  // File times come from a coarse clock: a rewrite within the same tick as
  // the file's last change would leave even the change time as it was,
  // which no reader could tell. Putting the time back again moves it on.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  for (int tries = 0; tries < 200; ++tries) {
    Require(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "utimensat");
    struct stat after {};
    Require(::stat(path.c_str(), &after) == 0, "stat");
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) return;
    ::usleep(5000);
  }
  throw std::runtime_error("the change time did not move");
}

const std::vector<TFileChange>& FileChanges() {
  static const std::vector<TFileChange> changes = {
      {"truncated", Truncate},
      {"appended to", Append},
      {"rewritten in place with its old modification time put back", RewriteKeepingTime},
      {"replaced by a rename", ReplaceByRename},
      {"removed", Remove, true},
  };
  return changes;
}

}  // namespace ostrovane::testing
