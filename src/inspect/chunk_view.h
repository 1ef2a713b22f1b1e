// What the chunk side shows for a selected chunk: its identifier, the byte
// range of its data, and a dump of at most its first 1024 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chunks/tinfo.h"
#include "chunks/walked_file.h"

namespace ostrovane {

inline constexpr std::int32_t kDumpLimit = 1024;
inline constexpr const char* kDumpNote = "\r(only first 1024 bytes shown)";

struct TChunkView {
  std::string IdCaption;        // UTF-8
  std::string RangeCaption;     // "\r" starts the note's line
  bool Grey = false;            // a container or an empty chunk: no dump
  std::int32_t DumpLength = 0;  // bytes to read; 0 reads nothing
};

// The captions and the dump's length, without touching the file.
TChunkView DescribeChunk(const TInfo& info);

inline constexpr std::size_t kDumpBytesPerLine = 8;

// Eight bytes a line: hex digits, then characters from the 25th column.
std::vector<std::string> DumpLines(const unsigned char* data, std::size_t length);
// One such line of 1 to 8 bytes added to the end of out, without a line break.
void AppendDumpLine(std::string& out, const unsigned char* data, std::size_t count);

// Reads length bytes at the chunk's data with one positioning and one read,
// and returns its dump; raises EInOutError with the file closed.
std::vector<std::string> ReadDump(const std::string& fileName, const TInfo& info, std::int32_t length);
// The same through the walked file, asked first whether it is still the
// file the walk read: a changed one raises EFileChanged; one removed since
// fails as a file that cannot be opened does (EInOutError, "File not found").
std::vector<std::string> ReadDump(TWalkedFile& file, const TInfo& info, std::int32_t length);

}  // namespace ostrovane
