// The repaired copy written to a file the one way chunks' bytes are written:
// beside the target, taking its name only when whole and when the file read
// is still the one walked; the original is never written.
#pragma once

#include <string>

#include "chunks/walked_file.h"
#include "inspect/chunk_writer.h"
#include "repair/repair_plan.h"

namespace ostrovane {

// Raises what WriteRangeToFile raises: ETargetIsSource, EFileChanged,
// EInOutError, EWriteFailed, EWriteCancelled.
void WriteRepairedCopy(TWalkedFile& from, const TRepairPlan& plan, const std::string& target,
                       const TWriteProgress& progress = {});

}  // namespace ostrovane
