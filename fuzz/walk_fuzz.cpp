// The Open command over any bytes: the header check and the whole walk,
// with the walk's invariants checked after each input, and the streamed
// walk that listings use checked against the tree, both with the runs of
// sound chunks taken in place and with every chunk taken the general way.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ostrovane::fuzz::TInputFile file;
  file.Write(data, size);
  ostrovane::TOpenIntoTree record;
  ostrovane::fuzz::OpenAndCheck(file, data, size, record);
  for (const auto way : {ostrovane::TWalkWay::Runs, ostrovane::TWalkWay::OneByOne})
    ostrovane::fuzz::StreamAndCompare(file, record, way);
  return 0;
}
