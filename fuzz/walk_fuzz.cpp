// The Open command over any bytes: the header check and the whole walk,
// with the walk's invariants checked after each input, and the streamed
// walk that listings use checked against the tree, both with the runs of
// sound chunks taken in place and with every chunk taken the general way.
#include <cstdint>

#include "fuzz_support.h"

namespace {

// The walk taken one by one foresees the marks of two lists at a time, so
// that small files meet both ways of knowing one: it walks a list's
// chunks again for every other list inside it, and a deep input would cost
// the square of its depth. It is compared where the nodes lie at most this
// deep on average, which keeps each input's checks linear in its size.
constexpr std::uint64_t kMostMeanDepthOneByOne = 64;

bool ShallowEnoughOneByOne(const ostrovane::TChunkTree& tree) {
  std::uint64_t depths = 0;
  ostrovane::ForEachNodeWithDepth(tree, [&](const ostrovane::TListedNode& node) { depths += node.Depth; });
  return depths <= kMostMeanDepthOneByOne * tree.Count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ostrovane::fuzz::TInputFile file;
  file.Write(data, size);
  ostrovane::TOpenIntoTree record;
  ostrovane::fuzz::OpenAndCheck(file, data, size, record);
  ostrovane::fuzz::StreamAndCompare(file, record, ostrovane::TWalkWay::Runs);
  if (ShallowEnoughOneByOne(record.Tree))
    ostrovane::fuzz::StreamAndCompare(file, record, ostrovane::TWalkWay::OneByOne);
  return 0;
}
