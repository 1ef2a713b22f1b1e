// The chunk view for the nodes of any walked tree: captions, the dump's
// length, and the dump compared with the input's bytes; and the window's
// lines of every byte of a chunk, at its start and its end.
#include <algorithm>
#include <cstdio>

#include "fuzz_support.h"
#include "inspect/chunk_data.h"
#include "inspect/chunk_view.h"
#include "platform/ansi_code_page.h"
#include "platform/io_error.h"
#include "platform/utf8.h"
#include "report/data_lines.h"

namespace {

using namespace ostrovane;
using fuzz::Require;

// Enough nodes to reach every kind of chunk; each view reopens the file.
constexpr NodeId kMaxViewedNodes = 300;

void CheckDump(const std::vector<std::string>& lines, const std::uint8_t* bytes, std::size_t length) {
  Require(lines.size() == (length + 7) / 8, "eight bytes a line");
  for (std::size_t i = 0; i < length; ++i) {
    // Two digits, a space and the NUL. The space is compared too, so even the last byte of a line
    // must have one after it.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    Require(lines[i / 8].compare((i % 8) * 3, 3, hex) == 0, "the dump shows the file's bytes");
  }
  for (const std::string& line : lines) Require(IsDisplaySafe(line), "dump lines hold no control characters");
}

void ViewNode(const std::string& name, const TChunkTree& tree, NodeId node, const std::uint8_t* data,
              std::size_t size) {
  const TInfo info = tree.Info(node);
  const TChunkView view = DescribeChunk(info);
  Require(view.IdCaption == AnsiToUtf8(info.ChunkID), "the identifier caption is the identifier");
  const bool container = info.ChunkID == "RIFF" || info.ChunkID == "RIFX" || info.ChunkID == "LIST" ||
                         info.ChunkID == "RF64" || info.ChunkID == "BW64";
  Require(view.Grey == (container || info.FullSize() == 0), "containers and empty chunks show no dump");
  // A size of 3000 gives 1024 and a size of 10 gives 10. A negative size isn't grey by itself, yet
  // the clamp takes it to 0 and the function returns before reading.
  const auto expected =
      static_cast<std::int32_t>(view.Grey ? 0 : std::clamp<std::int64_t>(info.FullSize(), 0, kDumpLimit));
  Require(view.DumpLength == expected, "the dump covers at most the first 1024 bytes of the data");
  if (view.DumpLength == 0) return;
  const auto length = static_cast<std::size_t>(view.DumpLength);
  // Settled before the read, so both outcomes are held against it: a 1024-byte dump at offset 100
  // of a 500-byte file must throw, and one that fits must not.
  const bool inFile = info.ChunkPos + view.DumpLength <= static_cast<std::int64_t>(size);
  try {
    const std::vector<std::string> lines = ReadDump(name, info, view.DumpLength);
    Require(inFile, "a dump past the end of the file fails");
    CheckDump(lines, data + info.ChunkPos, length);
  } catch (const EInOutError& error) {
    Require(!inFile && error.ErrorCode == kReadBeyondEndOfFile, "only a dump past the end fails, as a short read");
  }
}

// Lines a window shows at once, at the start and at the end of the data.
constexpr std::int64_t kShownLines = 5;

void CheckDataLines(const TChunkTree& tree, NodeId node, TWalkedFile& walked, const std::uint8_t* data,
                    std::size_t size) {
  const TNodeReport located = LocateNode(tree, node, static_cast<std::int64_t>(size));
  const TDataLines lines(located);
  if (!located.Data) {
    Require(lines.LineCount() == 0, "a negative size shows no lines");
    return;
  }
  const std::int64_t start = located.Data->Start;
  // Data claiming 100 bytes from offset 44 of a 60-byte file has 16 present, so two lines. A start
  // past the end of the file clamps to 0.
  const std::int64_t present =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(size) - start, 0, located.Data->End - start);
  Require(lines.LineCount() == (present + 7) / 8, "the lines hold the bytes the file holds, eight a line");
  for (const std::int64_t first : {std::int64_t{0}, std::max<std::int64_t>(lines.LineCount() - kShownLines, 0)}) {
    const std::vector<std::string> shown = lines.Read(walked, first, kShownLines);
    // What --hex writes of the same bytes, aligned to the whole data.
    const std::int64_t from = start + first * 8;
    const std::int64_t count = std::min(kShownLines * 8, start + present - from);
    std::string expected;
    TOffsetDump dump({from, located.Data->End - from});
    if (count > 0) dump.Add(data + from, static_cast<std::size_t>(count), expected);
    dump.Finish(expected);
    std::string joined;
    for (const std::string& line : shown) {
      Require(IsDisplaySafe(line), "data lines hold no control characters");
      joined += line + '\n';
    }
    Require(joined == expected, "the lines shown are --hex's lines of the file's bytes");
    Require(lines.LineOf(from) == (count > 0 ? first : -1), "a shown offset is found on its line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::TInputFile file;
  file.Write(data, size);
  TOpenIntoTree record;
  fuzz::OpenAndCheck(file, data, size, record);
  // A refused or too short input leaves the tree empty, so the count is 0 and the loop does not
  // run.
  const NodeId count = static_cast<NodeId>(std::min<std::size_t>(record.Tree.Count(), kMaxViewedNodes));
  TWalkedFile walked(record.Origin);
  for (NodeId node = 0; node < count; ++node) {
    ViewNode(file.Name(), record.Tree, node, data, size);
    CheckDataLines(record.Tree, node, walked, data, size);
  }
  return 0;
}
