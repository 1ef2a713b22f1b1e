// The programs timed beside the core, each run as a script would run it:
// ostrovane-dump (text tree, JSON tree, --extract), showriff, dd, and
// strace counting system calls.
#pragma once

#include <string>
#include <vector>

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

// One run of the command, its time and peak memory kept under the key.
void Sample(TCase& sample, const std::string& key, const std::vector<std::string>& command, const std::string& folder);
// ostrovane-dump: the one given, the one built beside the benchmark, or the one on PATH.
std::string FindDump(const TOptions& options);

}  // namespace ostrovane::bench
