// A chunk's whole data streamed for the nodes of any walked tree, whole and
// through windows: the bytes handed over are the input's, the stream fails
// only where the data reach past its end, and the dump lines after their
// offsets show those bytes and nothing a terminal would act on.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "inspect/chunk_data.h"
#include "inspect/chunk_view.h"
#include "platform/io_error.h"
#include "platform/untyped_file.h"
#include "platform/utf8.h"

namespace {

using namespace ostrovane;
using fuzz::Require;

// Two streams a node, through the one open file.
constexpr NodeId kMaxStreamedNodes = 64;
// The whole data of nested lists hold each other's bytes: streamed whole
// for every node, a deep input would be checked once per level. Whole
// streams stop once they have checked this many times the input's bytes
// (the root and the chunks inside it, in a flat file);
// the short windows go on for every node.
constexpr std::size_t kWholeStreamBudget = 2;
// Dump lines cost far more to check than the bytes: every byte streamed is
// compared with the input, and the lines of at most as many bytes as the
// input holds, in the order the streams come; a window's few always.
std::size_t DumpBudget = 0;
constexpr std::size_t kAlwaysDumped = 64;

// The texts of every check are kept from one to the next: a stream's
// lines are as many as its bytes over eight, and fresh strings for each
// would cost more than the checks themselves.
void CheckOffsetDump(const std::string& bytes, const TFileRange& range) {
  static std::string text;
  static std::string expected;
  text.clear();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  TOffsetDump dump({range.Start, static_cast<std::int64_t>(bytes.size())});
  // Uneven pieces: lines must not depend on where the blocks end.
  for (std::size_t done = 0, piece = 1; done < bytes.size(); done += piece, piece = piece * 3 % 11 + 1)
    dump.Add(data + done, std::min(piece, bytes.size() - done), text);
  dump.Finish(text);
  Require(IsDisplaySafe(text, true), "dump lines hold no control characters");
  std::size_t at = 0;
  for (std::size_t first = 0; first < bytes.size(); first += kDumpBytesPerLine) {
    const std::size_t end = text.find('\n', at);
    Require(end != std::string::npos, "a line for every eight bytes");
    std::string_view line(text.data() + at, end - at);
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    // The offset, then the line the window's dump gives for the same bytes.
    expected = std::to_string(range.Start + static_cast<std::int64_t>(first)) + ": ";
    AppendDumpLine(expected, data + first, bytes.size() - first);
    Require(line == expected, "each line is its offset and the dump's");
    at = end + 1;
  }
  Require(at == text.size(), "no line more");
}

void StreamNode(TUntypedFile& file, const TInfo& info, const TDataWindow& window, const std::uint8_t* data,
                std::size_t size) {
  const std::optional<TFileRange> range = WindowRange(info, window);
  const std::int64_t dataSize = std::max<std::int64_t>(info.FullSize(), 0);
  Require(range.has_value() == (window.Offset <= static_cast<std::uint64_t>(dataSize)),
          "a window begins inside the data or at their end");
  if (!range) return;
  Require(range->Length >= 0 && range->Start + range->Length <= info.ChunkPos + dataSize,
          "a window ends inside the data");
  static std::string got;
  got.clear();
  bool failed = false;
  try {
    StreamRange(file, *range, [&](const unsigned char* bytes, std::size_t length) {
      got.append(reinterpret_cast<const char*>(bytes), length);
    });
  } catch (const EInOutError& error) {
    Require(error.ErrorCode == kReadBeyondEndOfFile, "a stream fails only as a short read");
    failed = true;
  }
  const auto fileSize = static_cast<std::int64_t>(size);
  Require(failed == (range->Length > 0 && range->Start + range->Length > fileSize),
          "a stream fails exactly when the data reach past the end of the file");
  const std::int64_t there = std::clamp<std::int64_t>(fileSize - range->Start, 0, range->Length);
  Require(got.size() == static_cast<std::size_t>(there), "every byte there is handed over");
  Require(got.empty() || std::memcmp(got.data(), data + range->Start, got.size()) == 0, "the bytes are the file's");
  if (got.size() > kAlwaysDumped) {
    if (got.size() > DumpBudget) return;
    DumpBudget -= got.size();
  }
  CheckOffsetDump(got, *range);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::TInputFile input;
  input.Write(data, size);
  TOpenIntoTree record;
  fuzz::OpenAndCheck(input, data, size, record);
  const NodeId count = static_cast<NodeId>(std::min<std::size_t>(record.Tree.Count(), kMaxStreamedNodes));
  if (count == 0) return 0;
  TUntypedFile file;
  file.Reset(input.Name());
  std::size_t budget = kWholeStreamBudget * size;
  DumpBudget = size;
  for (NodeId node = 0; node < count; ++node) {
    const TInfo info = record.Tree.Info(node);
    // What a whole stream checks: the data there are in the file.
    const auto there = static_cast<std::size_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(size) - info.ChunkPos, 0, std::max<std::int64_t>(info.FullSize(), 0)));
    if (there <= budget) {
      budget -= there;
      StreamNode(file, info, {}, data, size);
    }
    // A window taken from the input's own bytes, so the fuzzer can steer it.
    const std::uint8_t steer = size > 0 ? data[(node * 7u) % size] : 0;
    StreamNode(file, info, {steer * 3u, std::uint64_t{steer} % 37}, data, size);
  }
  return 0;
}
