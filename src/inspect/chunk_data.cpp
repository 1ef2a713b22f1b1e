#include "inspect/chunk_data.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "inspect/chunk_view.h"
#include "platform/io_error.h"

namespace ostrovane {

std::optional<TFileRange> WindowRange(const TInfo& info, const TDataWindow& window) {
  const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(info.FullSize(), 0));
  if (window.Offset > size) return std::nullopt;
  const std::uint64_t left = size - window.Offset;
  const std::uint64_t length = window.Length ? std::min(*window.Length, left) : left;
  return TFileRange{info.ChunkPos + static_cast<std::int64_t>(window.Offset), static_cast<std::int64_t>(length)};
}

// No larger than the range needs of the file: most chunks are small, and a
// size field may claim far more than the file holds.
std::size_t StreamBlockSize(const TFileRange& range, std::int64_t fileSize) {
  const std::int64_t held = std::max<std::int64_t>(fileSize - range.Start, 0);
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(std::min(range.Length, held), 1, std::int64_t{kStreamBlock}));
}

namespace {

void StreamBlocks(const TUntypedFile& file, const TFileRange& range, std::size_t blockSize, const TByteSink& sink) {
  const auto block = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
  std::int64_t at = range.Start;
  for (std::int64_t left = range.Length; left > 0;) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(left, blockSize));
    const std::size_t got = file.ReadAt(at, block.get(), wanted);
    if (got > 0) sink(block.get(), got);
    if (got < wanted) throw EInOutError(kReadBeyondEndOfFile);
    at += static_cast<std::int64_t>(got);
    left -= static_cast<std::int64_t>(got);
  }
}

}  // namespace

void StreamRange(const TUntypedFile& file, const TFileRange& range, const TByteSink& sink) {
  if (range.Length <= 0) return;
  if (range.Start < 0) throw IOErrorFromErrno(EINVAL);
  const TFileIdentity before = file.Identity();
  StreamBlocks(file, range, StreamBlockSize(range, before.Size), sink);
  ReachReadMoment(TReadMoment::Copied);
  if (const TFileIdentity after = file.Identity(); after != before)
    throw EFileChanged(FileChangeMessage(before, after));
}

void StreamRange(TWalkedFile& file, const TFileRange& range, const TByteSink& sink) {
  if (range.Length <= 0) return;
  file.CheckUnchanged();
  try {
    StreamRange(file.File(), range, sink);
  } catch (const EFileChanged&) {
    // Said as the walked file says it, and remembered there.
    file.CheckUnchanged();
    throw;
  } catch (const EInOutError&) {
    // A file cut short while it was read ends the read early: that is the
    // change, not a chunk that runs past the end of the file.
    file.CheckUnchanged();
    throw;
  }
  file.CheckUnchanged();
}

void StreamRange(const std::string& fileName, const TFileRange& range, const TByteSink& sink) {
  if (range.Length <= 0) return;
  TUntypedFile file;
  file.Reset(fileName);
  StreamRange(file, range, sink);
  file.Close();
}

namespace {

int DecimalWidth(std::int64_t value) {
  char digits[24];
  return static_cast<int>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
}

}  // namespace

TOffsetDump::TOffsetDump(const TFileRange& range)
    : LineStart(range.Start),
      OffsetWidth(DecimalWidth(range.Start + std::max<std::int64_t>(range.Length - 1, 0) / 8 * 8)) {}

void TOffsetDump::Add(const unsigned char* data, std::size_t length, std::string& out) {
  if (PendingCount > 0) {
    const std::size_t take = std::min(length, kDumpBytesPerLine - PendingCount);
    std::memcpy(Pending + PendingCount, data, take);
    PendingCount += take;
    data += take;
    length -= take;
    if (PendingCount < kDumpBytesPerLine) return;
    AppendLine(Pending, kDumpBytesPerLine, out);
    PendingCount = 0;
  }
  for (; length >= kDumpBytesPerLine; data += kDumpBytesPerLine, length -= kDumpBytesPerLine)
    AppendLine(data, kDumpBytesPerLine, out);
  std::memcpy(Pending, data, length);
  PendingCount = length;
}

void TOffsetDump::Finish(std::string& out) {
  if (PendingCount > 0) AppendLine(Pending, PendingCount, out);
  PendingCount = 0;
}

void TOffsetDump::AppendLine(const unsigned char* data, std::size_t count, std::string& out) {
  char digits[24];
  const auto length = static_cast<int>(std::to_chars(digits, digits + sizeof digits, LineStart).ptr - digits);
  out.append(static_cast<std::size_t>(std::max(OffsetWidth - length, 0)), ' ');
  out.append(digits, static_cast<std::size_t>(length));
  out += ": ";
  AppendDumpLine(out, data, count);
  out += '\n';
  LineStart += static_cast<std::int64_t>(count);
}

}  // namespace ostrovane
