// The ways a file can change under a reader that walked it: each leaves the
// name standing for bytes other than the walked ones, or for nothing.
#pragma once

#include <string>
#include <vector>

namespace ostrovane::testing {

struct TFileChange {
  const char* What;
  void (*Make)(const std::string& path);
  bool Removes = false;  // the name stands for nothing afterwards
};

// Truncated, appended to, rewritten in place with its old modification time
// put back, replaced by a rename, removed.
const std::vector<TFileChange>& FileChanges();

// Rewrites every byte in place (same size, other bytes) and puts the old
// modification time back: only the change time tells.
void RewriteKeepingTime(const std::string& path);

}  // namespace ostrovane::testing
