// A 2 GiB recording whose sizes were never written, repaired by
// ostrovane-dump --repair and copied by dd: time and memory side by side.
#pragma once

#include <string>

#include "cases.h"

namespace ostrovane::bench {

void MeasureAndPrintRepair(const std::string& dump, const std::string& folder, const TOptions& options);

}  // namespace ostrovane::bench
