// ostrovane-bench-least-listing FILE: what any text listing of a flat RIFF
// file must do and nothing else, for the benchmark to time beside
// ostrovane-dump. It reads the file as ostrovane-dump does, in 64 KiB
// blocks, takes each header in place, and writes the lines ostrovane-dump
// writes for a form of plain chunks ("RIFF:TEST 8000000 bytes", "  node 0
// bytes") in place in 128 KiB blocks, each piece copied by a length known
// where it is compiled: about thirty instructions a line. It checks nothing
// but a negative size, so that it ends on any file. A listing that reads
// and writes this way can take no less time; one that checks what it
// reads, as ostrovane-dump does, takes more.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::int64_t kBlock = 64 << 10;
constexpr std::size_t kOut = 128 << 10;

// Every piece of a line is copied by its length, known where it is
// compiled, and the line is written in place.
template <std::size_t N>
[[gnu::always_inline]] inline char* Line(char* at, const char (&prefix)[N], const unsigned char* type,
                                         std::int64_t size) {
  std::memcpy(at, prefix, N - 1);
  at += N - 1;
  std::memcpy(at, type, 4);
  at[4] = ' ';
  at = std::to_chars(at + 5, at + 32, size).ptr;
  std::memcpy(at, " bytes\n", 7);
  return at + 7;
}

bool Flush(char* out, char*& at) {
  const bool written = ::write(STDOUT_FILENO, out, static_cast<std::size_t>(at - out)) == at - out;
  at = out;
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const int file = argc == 2 ? ::open(argv[1], O_RDONLY) : -1;
  unsigned char head[12];
  if (file < 0 || ::pread(file, head, 12, 0) != 12) return 2;
  static unsigned char in[kBlock];
  static char out[kOut + 64];
  std::int32_t form = 0;
  std::memcpy(&form, head + 4, 4);
  char* at = Line(out, "RIFF:", head + 8, std::int64_t{form} - 4);
  const std::int64_t end = 8 + std::int64_t{static_cast<std::uint32_t>(form)};
  std::int64_t inStart = 0;
  std::int64_t inLength = 0;
  for (std::int64_t pos = 12; pos + 8 <= end;) {
    if (pos + 8 > inStart + inLength) {
      inStart = pos;
      inLength = ::pread(file, in, kBlock, pos);
      if (inLength < 8) break;
    }
    const unsigned char* header = in + (pos - inStart);
    std::int32_t size = 0;
    std::memcpy(&size, header + 4, 4);
    if (size < 0) break;
    at = Line(at, "  ", header, size);
    if (static_cast<std::size_t>(at - out) >= kOut && !Flush(out, at)) return 1;
    pos += 8 + ((std::int64_t{size} + 1) & ~std::int64_t{1});
  }
  return Flush(out, at) ? 0 : 1;
}
