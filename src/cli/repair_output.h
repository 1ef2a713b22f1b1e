// ostrovane-dump --repair: a copy of a recording whose sizes were never
// written, with them written, and the list of what it changed.
#pragma once

#include <iosfwd>

#include "cli/command_line.h"
#include "cli/output_buffer.h"

namespace ostrovane {

// Lists the changes on out, one a line, and writes the copy to -o OUT; a
// refusal's reason goes to err, with exit code 5.
int RepairFile(const TDumpRequest& request, TOutputBuffer& out, std::ostream& err);

}  // namespace ostrovane
