// The programs timed beside the core, each run as a script would run it:
// ostrovane-dump (text tree, JSON tree, --extract), showriff, dd, and
// strace counting system calls.
#pragma once

#include <string>

#include "cases.h"

namespace ostrovane::bench {

struct TToolCases {
  TCase& Dense;        // a million chunks
  TCase& Dense10M;     // ten million
  TCase& Giant;        // one chunk of 1 GiB
  std::string Tiny;    // three chunks: what the program needs for itself
  std::string InList;  // the dense file's million chunks in one LIST
  std::string Folder;
};

void MeasureTools(const TToolCases& cases, const TOptions& options);

}  // namespace ostrovane::bench
