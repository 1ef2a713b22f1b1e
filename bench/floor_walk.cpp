/*
 * Counts RIFF headers straight from a memory mapping, as the lower bound for the core's scan.
 * TMapping maps a file and hands its bytes to WalkMappedHeaders, which goes from form to form and
 * leaves each one's inside to WalkMappedForm.
 */
#include "floor_walk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ostrovane::bench {

namespace {

std::uint64_t LittleEndian32(const unsigned char* bytes) {
  // The top byte is widened before its shift; as an int, a byte of 0x80 or more would reach the
  // sign bit.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint64_t{bytes[3]} << 24;
}

}  // namespace

// Form after form, as a file of several holds them (an OpenDML AVI's
// AVIX parts): each RIFF that starts where the one before ends.
std::size_t WalkMappedHeaders(const unsigned char* data, std::size_t length) {
  std::size_t headers = 0;
  for (std::uint64_t form = 0; form + 12 <= length && std::memcmp(data + form, "RIFF", 4) == 0;) {
    const std::uint64_t size = LittleEndian32(data + form + 4);
    headers += WalkMappedForm(data, length, form) + (form > 0);
    form += 8 + size + (size & 1);
  }
  return headers;
}

std::size_t WalkMappedForm(const unsigned char* data, std::size_t length, std::uint64_t form) {
  // Where each open container ends; a header must fit before it.
  std::vector<std::uint64_t> ends{std::min<std::uint64_t>(length, form + 8 + LittleEndian32(data + form + 4))};
  std::uint64_t pos = form + 12;
  std::size_t headers = 0;
  while (!ends.empty()) {
    // Each pass closes a container or moves on by at least 8 bytes, so the walk ends even on empty
    // chunks.
    if (pos + 8 > ends.back()) {
      ends.pop_back();
      continue;
    }
    const unsigned char* header = data + pos;
    const std::uint64_t size = LittleEndian32(header + 4);
    ++headers;
    if (std::memcmp(header, "LIST", 4) == 0 && size >= 4) {
      // Cut to the parent's end, so no list reaches past the mapping.
      ends.push_back(std::min(ends.back(), pos + 8 + size));
      pos += 12;
    } else {
      pos += 8 + size + (size & 1);
    }
  }
  return headers;
}

namespace {

class TMapping {
 public:
  TMapping(const std::string& name, int flags) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + name);
    struct stat info {};
    ::fstat(fd, &info);
    Length = static_cast<std::size_t>(info.st_size);
    Mapped = ::mmap(nullptr, Length, PROT_READ, MAP_PRIVATE | flags, fd, 0);
    ::close(fd);
    // A constructor that throws runs no destructor, so munmap never gets MAP_FAILED.
    if (Mapped == MAP_FAILED) throw std::runtime_error("cannot map " + name);
  }
  ~TMapping() { ::munmap(Mapped, Length); }
  TMapping(const TMapping&) = delete;
  TMapping& operator=(const TMapping&) = delete;
  std::size_t Walk() const { return WalkMappedHeaders(static_cast<const unsigned char*>(Mapped), Length); }

 private:
  void* Mapped = nullptr;
  std::size_t Length = 0;
};

}  // namespace

std::size_t WalkMappedFile(const std::string& name) { return TMapping(name, 0).Walk(); }

double WalkAloneMilliseconds(const std::string& name) {
  const TMapping mapping(name, MAP_POPULATE);
  const auto start = std::chrono::steady_clock::now();
  mapping.Walk();
  // Taken before mapping is destroyed, so unmapping is not timed.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace ostrovane::bench
