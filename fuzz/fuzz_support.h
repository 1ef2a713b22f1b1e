// What both fuzz targets share: the input as a named file, the Open command
// into a tree, and the walk's invariants checked against the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chunks/chunk_tree.h"
#include "chunks/open_file.h"

namespace ostrovane::fuzz {

// Stops the run with a message; libFuzzer keeps the input that did it.
[[noreturn]] void Fail(const std::string& what);
inline void Require(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Whether the first four bytes open as a form: RIFF, RIFX, RF64, BW64.
bool IsForm(const std::uint8_t* data);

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

// Runs the Open command over the file holding data and checks every
// invariant of its outcome; the record keeps the tree for further checks.
void OpenAndCheck(const TInputFile& file, const std::uint8_t* data, std::size_t size, TOpenIntoTree& record);

// Walks the file again without keeping a tree, the given way, and checks
// that the nodes handed out, their depths, labels and marks, the notes and
// the refusal are the tree's (walked the usual way).
void StreamAndCompare(const TInputFile& file, const TOpenIntoTree& record, TWalkWay way);

// The same notes, one by one, in the same order.
void RequireSameNotes(const TWalkNotes& notes, const TWalkNotes& kept, const char* what);

}  // namespace ostrovane::fuzz
