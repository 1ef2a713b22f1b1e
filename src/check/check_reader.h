// What the checks read of a walked file: a chunk's first bytes, never more
// than a decoder reads, and chunk headers where an index points.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/walked_file.h"

namespace ostrovane {

// A number of up to four bytes in the file's byte order. Inline: an index
// of a million entries gives two numbers each.
inline std::uint32_t NumberAt(const unsigned char* bytes, std::size_t length, bool msbFirst) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i)
    value = msbFirst ? value << 8 | bytes[i] : value | std::uint32_t{bytes[i]} << (8 * i);
  return value;
}

// Bytes read from a chunk, with numbers in the file's byte order.
class TCheckBytes {
 public:
  TCheckBytes(std::vector<unsigned char> bytes, bool msbFirst) : Bytes(std::move(bytes)), MSBFirst(msbFirst) {}

  std::size_t Size() const { return Bytes.size(); }
  std::span<const unsigned char> Span() const { return Bytes; }
  // Nothing where the bytes end before the number does.
  std::optional<std::uint32_t> U8(std::size_t at) const { return Number(at, 1); }
  std::optional<std::uint32_t> U16(std::size_t at) const { return Number(at, 2); }
  std::optional<std::uint32_t> U24(std::size_t at) const { return Number(at, 3); }
  std::optional<std::uint32_t> U32(std::size_t at) const { return Number(at, 4); }
  // Little-endian whatever the file's order, as bitstreams inside chunks store them.
  std::optional<std::uint32_t> LittleU32(std::size_t at) const;
  // Up to length bytes from at, fewer where the bytes end.
  std::string_view Text(std::size_t at, std::size_t length) const;

 private:
  std::optional<std::uint32_t> Number(std::size_t at, std::size_t length) const {
    if (at > Bytes.size() || Bytes.size() - at < length) return std::nullopt;
    return NumberAt(Bytes.data() + at, length, MSBFirst);
  }

  std::vector<unsigned char> Bytes;
  bool MSBFirst;
};

// A chunk header as it stands in the file.
struct TFoundHeader {
  std::string Id;  // four bytes as stored
  std::uint32_t Size = 0;
};

// Whoever wanted the findings no longer does.
class ECheckCancelled : public Exception {
 public:
  ECheckCancelled() : Exception("The checks were cancelled") {}
};

class TCheckReader {
 public:
  // Once cancelled is set, every read raises ECheckCancelled.
  explicit TCheckReader(TWalkedFile& file, const std::atomic<bool>* cancelled = nullptr)
      : File(file), Cancelled(cancelled) {}
  TCheckReader(const TCheckReader&) = delete;
  TCheckReader& operator=(const TCheckReader&) = delete;

  bool MSBFirst() const { return File.Origin().MSBFirst; }
  // Up to length bytes at pos, at most as many as a decoder reads of a
  // chunk, fewer where the file ends. A failed read raises, as the file's
  // reads do.
  TCheckBytes Read(std::int64_t pos, std::int64_t length);
  // Reads into the buffer at pos, as much of it as the walked file holds
  // there, and returns how much: for going through a long chunk a block at
  // a time.
  std::size_t ReadInto(std::int64_t pos, std::span<unsigned char> buffer);
  // The identifier and size field of a header at pos; nothing where the
  // file ends before its eight bytes.
  std::optional<TFoundHeader> HeaderAt(std::int64_t pos);
  std::int64_t FileSize() { return File.Size(); }

 private:
  void ThrowIfCancelled() const {
    if (Cancelled && Cancelled->load(std::memory_order_relaxed)) throw ECheckCancelled();
  }

  TWalkedFile& File;
  const std::atomic<bool>* Cancelled;
  // The checks' own block for headers: nothing another reader does moves it.
  std::optional<TReadBlock> Headers;
};

}  // namespace ostrovane
