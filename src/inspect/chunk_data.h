// Every byte of a chunk's data, or of a window of it, streamed in blocks of
// at most one size: the memory is the same whatever the chunk's size, and
// the bytes can be written out raw or as the dump's lines with their
// offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "chunks/tinfo.h"
#include "chunks/walked_file.h"
#include "platform/untyped_file.h"

namespace ostrovane {

// A part of a chunk's data: Offset bytes in, at most Length bytes long.
struct TDataWindow {
  std::uint64_t Offset = 0;
  std::optional<std::uint64_t> Length;  // absent: to the end of the data
};

// Bytes of the file from Start, Length of them.
struct TFileRange {
  std::int64_t Start = 0;
  std::int64_t Length = 0;
};

// Where the window lies in the file, cut to the chunk's data; nothing when
// it begins past their end. A negative size has no data at all.
std::optional<TFileRange> WindowRange(const TInfo& info, const TDataWindow& window);

inline constexpr std::size_t kStreamBlock = std::size_t{1} << 20;

using TByteSink = std::function<void(const unsigned char* data, std::size_t length)>;

// The block a stream of the range reads into when the file holds fileSize
// bytes: kStreamBlock, or what the range holds of the file where that is
// less, and at least a byte.
std::size_t StreamBlockSize(const TFileRange& range, std::int64_t fileSize);

// Reads the range from the open file in blocks of kStreamBlock bytes, or of
// what the range holds of the file where that is less, every block but the
// last full, and hands each to the sink. A file that ends inside the range
// hands over what it holds, then raises EInOutError (code 100); so do
// failed reads. A file that changed while it was read raises EFileChanged
// once the bytes are handed over: the caller must not take them as the
// file's. Each block is read at its offset: other readers of the same file
// may read anywhere meanwhile. The file stays open, for the next range.
void StreamRange(const TUntypedFile& file, const TFileRange& range, const TByteSink& sink);
// The same through the walked file, asked before and after the copy
// whether it is still the file the walk read.
void StreamRange(TWalkedFile& file, const TFileRange& range, const TByteSink& sink);
// The same from the file of that name, opened for the range alone and
// closed on every way out; a failed open raises EInOutError.
void StreamRange(const std::string& fileName, const TFileRange& range, const TByteSink& sink);

// The dump's lines for bytes that arrive in pieces, each line with the file
// offset of its first byte in front, in decimal, right-aligned to the widest
// offset of the range, and a colon: "  1040: 52 49 46 46 ...".
class TOffsetDump {
 public:
  explicit TOffsetDump(const TFileRange& range);
  // Adds the bytes; every line they complete goes to the end of out.
  void Add(const unsigned char* data, std::size_t length, std::string& out);
  // The last line, when fewer than eight bytes are left for it.
  void Finish(std::string& out);

 private:
  void AppendLine(const unsigned char* data, std::size_t count, std::string& out);

  std::int64_t LineStart;
  int OffsetWidth;
  unsigned char Pending[8];
  std::size_t PendingCount = 0;
};

}  // namespace ostrovane
