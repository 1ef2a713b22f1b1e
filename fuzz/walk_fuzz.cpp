// The Open command over any bytes: the header check and the whole walk,
// with the walk's invariants checked after each input.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ostrovane::fuzz::TInputFile file;
  file.Write(data, size);
  ostrovane::TOpenIntoTree record;
  ostrovane::fuzz::OpenAndCheck(file, data, size, record);
  return 0;
}
