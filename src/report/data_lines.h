// Every byte of a node's data as the dump's lines, each after its file
// offset: the lines --hex writes, read a screenful at a time, so that a
// view of a 1 GiB chunk holds only the lines it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chunks/walked_file.h"
#include "report/node_report.h"

namespace ostrovane {

class TDataLines {
 public:
  // The lines of the node's data that the file holds: where the file ends
  // inside them, the lines end with it; a negative size has none.
  explicit TDataLines(const TNodeReport& located);

  std::int64_t LineCount() const { return (PresentEnd - Data.Start + 7) / 8; }
  // The line that shows the byte at a file offset; -1 where no line does.
  std::int64_t LineOf(std::int64_t offset) const;
  // The first and the last byte shown, for saying what Go to accepts.
  std::int64_t FirstOffset() const { return Data.Start; }
  std::int64_t LastOffset() const { return PresentEnd - 1; }
  // The file ends inside the data: the lines end before the data do.
  bool CutShort() const { return PresentEnd < Data.End; }
  std::int64_t MissingBytes() const { return Data.End - PresentEnd; }

  // Up to count lines from line first, without line breaks, read through the
  // walked file; raises as its reads do.
  std::vector<std::string> Read(TWalkedFile& file, std::int64_t first, std::int64_t count) const;
  // The bytes from file offset first to last, both shown, as the lines
  // --hex --offset --length writes of them: a selection that starts inside
  // a line starts its first line there.
  std::string ReadBytes(TWalkedFile& file, std::int64_t first, std::int64_t last) const;

 private:
  TByteRange Data;
  std::int64_t PresentEnd = 0;
};

}  // namespace ostrovane
