// A chunk's bytes written to a file, the one way both programs write them:
// through a temporary file beside the target that takes its name only when
// every byte was read from the walked file, that file is still the one
// walked, and the bytes are on the disk. Whatever fails, nothing partial is
// left and an older file of that name stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "chunks/walked_file.h"
#include "inspect/chunk_data.h"
#include "platform/replacing_file.h"

namespace ostrovane {

// The target is the walked file itself, under this name or another.
class ETargetIsSource : public Exception {
 public:
  ETargetIsSource() : Exception("the target is the file being read") {}
};

// The one who asked for the bytes no longer wants them.
class EWriteCancelled : public Exception {
 public:
  EWriteCancelled() : Exception("cancelled") {}
};

// Told the bytes written so far after each block; false stops the write.
using TWriteProgress = std::function<bool(std::int64_t written)>;

// Whether target names the walked file (through any link).
bool IsWalkedFile(const std::string& target, const TFileOrigin& origin);

// Writes the range of the walked file to target. Raises ETargetIsSource,
// EFileChanged (before, during or after the copy), EInOutError for a read
// that failed or a file that ends inside the range, EWriteFailed, and
// EWriteCancelled when progress says stop.
void WriteRangeToFile(TWalkedFile& from, const TFileRange& range, const std::string& target,
                      const TWriteProgress& progress = {});

}  // namespace ostrovane
