// What checking a file's chunks against each other costs: the checks alone
// on a walked tree, the window's Open and ostrovane-dump --check, which run
// them, and their memory, on a real AVI with a large index and on the dense
// file of a million chunks.
#pragma once

#include <functional>
#include <string>

#include "cases.h"
#include "measure.h"

namespace ostrovane::bench {

// In a fresh process: the Open command into a tree, then the checks alone
// on it, their time and the peak memory they add.
TFigures MeasureChecks(const std::string& file);

// Runs one measuring mode of this program on a case, in a fresh process.
using TMeasureInChild = std::function<void(TCase& sample, const char* mode)>;

// Makes the AVI with ffmpeg, measures both files and prints a table of its
// own with its targets. The dense case keeps the window's Open it was
// measured with.
void MeasureAndPrintChecks(TCase& dense, const std::string& tiny, const TOptions& options,
                           const TMeasureInChild& measure);

}  // namespace ostrovane::bench
