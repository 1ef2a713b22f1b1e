// What both fuzz targets share: the input as a named file, the Open command
// into a tree, and the walk's invariants checked against the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chunk_tree.h"
#include "open_file.h"

namespace ostrovane::fuzz {

// Stops the run with a message; libFuzzer keeps the input that did it.
[[noreturn]] void Fail(const std::string& what);
inline void Require(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// The input as a file that the core opens by name, as the window does.
class TInputFile {
 public:
  TInputFile();
  void Write(const std::uint8_t* data, std::size_t size);
  const std::string& Name() const { return FileName; }

 private:
  int Descriptor = -1;
  std::string FileName;
};

// Records what the Open command did, keeping the tree it filled.
struct TOpenRecord : TOpenIntoTree {
  int ReadError = 0;
};

// Runs the Open command over the file holding data and checks every
// invariant of its outcome; returns the record for further checks.
void OpenAndCheck(const TInputFile& file, const std::uint8_t* data, std::size_t size, TOpenRecord& record);

// True when the text is valid UTF-8 without C0, DEL or C1 control characters.
bool IsDisplaySafe(const std::string& text);

}  // namespace ostrovane::fuzz
