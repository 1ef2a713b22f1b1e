// ostrovane-dump's work once its arguments are known: open the files as the
// window's Open command does, then write their trees or one node's data.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/exit_codes.h"

namespace ostrovane {

// Where the output goes. Binary data are not written to a terminal unless
// forced: they could drive it like escape sequences.
struct TOutputTarget {
  bool IsTerminal = false;
};

// Writes the result to out and every message to err; returns the exit code.
int RunDump(const TDumpRequest& request, std::ostream& out, std::ostream& err, const TOutputTarget& target = {});

// The whole program short of its streams: arguments as in argv, help and
// version on out, usage errors on err.
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const TOutputTarget& target = {});

}  // namespace ostrovane
