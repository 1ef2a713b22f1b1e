#include "inspect/chunk_view.h"

#include <algorithm>

#include "platform/ansi_code_page.h"
#include "platform/io_error.h"
#include "platform/untyped_file.h"

namespace ostrovane {

namespace {

bool IsContainer(const std::string& id) {
  return id == "RIFF" || id == "LIST" || id == "RIFX" || id == "RF64" || id == "BW64";
}

// A size from ds64 is the chunk's in full: its range reaches as far.
std::string RangeCaption(const TInfo& info) {
  const std::int64_t size = info.FullSize();
  if (size == 0) return "no data. Chunksize=0";
  std::string range = "offset " + std::to_string(info.ChunkPos);
  if (size == 1) return range;
  return range + " to " + std::to_string(info.ChunkPos + size - 1);
}

constexpr std::size_t kHexColumnWidth = 24;

std::string_view DumpChar(unsigned char byte) { return byte < 0x20 ? std::string_view(".") : AnsiChar(byte); }

}  // namespace

TChunkView DescribeChunk(const TInfo& info) {
  TChunkView view;
  view.IdCaption = AnsiToUtf8(info.ChunkID);
  view.RangeCaption = RangeCaption(info);
  if (IsContainer(info.ChunkID) || info.FullSize() == 0) {
    view.Grey = true;
    return view;
  }
  // A negative size has no data to show; no read is made for it.
  view.DumpLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(info.FullSize(), 0, kDumpLimit));
  if (info.FullSize() > kDumpLimit) view.RangeCaption += kDumpNote;
  return view;
}

// The line is put together here and appended once: --hex writes a line
// for every eight bytes of a chunk.
void AppendDumpLine(std::string& out, const unsigned char* data, std::size_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  count = std::min(count, kDumpBytesPerLine);
  // Hex column, then each byte as up to three bytes of UTF-8.
  char line[kHexColumnWidth + 3 * kDumpBytesPerLine];
  std::fill_n(line, kHexColumnWidth, ' ');
  for (std::size_t i = 0; i < count; ++i) {
    line[3 * i] = kHex[data[i] >> 4];
    line[3 * i + 1] = kHex[data[i] & 0xF];
  }
  char* at = line + kHexColumnWidth;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view shown = DumpChar(data[i]);
    at = std::copy(shown.begin(), shown.end(), at);
  }
  out.append(line, static_cast<std::size_t>(at - line));
}

std::vector<std::string> DumpLines(const unsigned char* data, std::size_t length) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < length; start += kDumpBytesPerLine) {
    lines.emplace_back();
    AppendDumpLine(lines.back(), data + start, length - start);
  }
  return lines;
}

namespace {

std::vector<std::string> DumpAt(const TUntypedFile& file, const TInfo& info, std::int32_t length) {
  length = std::clamp(length, 0, kDumpLimit);
  unsigned char buffer[kDumpLimit];
  file.ReadExactAt(info.ChunkPos, buffer, static_cast<std::size_t>(length));
  return DumpLines(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<std::string> ReadDump(const std::string& fileName, const TInfo& info, std::int32_t length) {
  TUntypedFile file;
  file.Reset(fileName);
  std::vector<std::string> lines = DumpAt(file, info, length);
  file.Close();
  return lines;
}

std::vector<std::string> ReadDump(TWalkedFile& file, const TInfo& info, std::int32_t length) {
  try {
    file.CheckUnchanged();
    try {
      return DumpAt(file.File(), info, length);
    } catch (const EInOutError&) {
      // A file cut short since: the change is said, not the short read.
      file.CheckUnchanged();
      throw;
    }
  } catch (const EFileRemoved&) {
    // As the dump has always failed for a file it cannot open by its name.
    throw EInOutError(kFileNotFound);
  }
}

}  // namespace ostrovane
