#include "report/data_lines.h"

#include <algorithm>

#include "inspect/chunk_data.h"

namespace ostrovane {

TDataLines::TDataLines(const TNodeReport& located) {
  if (!located.Data) return;
  Data = *located.Data;
  PresentEnd = located.DataPresent ? Data.Start + *located.DataPresent : Data.End;
}

std::int64_t TDataLines::LineOf(std::int64_t offset) const {
  if (offset < Data.Start || offset >= PresentEnd) return -1;
  return (offset - Data.Start) / 8;
}

std::vector<std::string> TDataLines::Read(TWalkedFile& file, std::int64_t first, std::int64_t count) const {
  first = std::clamp<std::int64_t>(first, 0, LineCount());
  count = std::clamp<std::int64_t>(count, 0, LineCount() - first);
  if (count == 0) return {};
  const std::int64_t start = Data.Start + first * 8;
  const std::vector<unsigned char> bytes = file.ReadPresent(start, std::min(count * 8, PresentEnd - start));
  // Offsets are aligned to the widest of the whole data, as --hex aligns
  // them: a dump that begins here and ends with the data has the same width.
  TOffsetDump dump({start, Data.End - start});
  std::string text;
  dump.Add(bytes.data(), bytes.size(), text);
  dump.Finish(text);
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

std::string TDataLines::ReadBytes(TWalkedFile& file, std::int64_t first, std::int64_t last) const {
  first = std::max(first, Data.Start);
  last = std::min(last, PresentEnd - 1);
  if (last < first) return {};
  const std::vector<unsigned char> bytes = file.ReadPresent(first, last - first + 1);
  TOffsetDump dump({first, last - first + 1});
  std::string text;
  dump.Add(bytes.data(), bytes.size(), text);
  dump.Finish(text);
  return text;
}

}  // namespace ostrovane
