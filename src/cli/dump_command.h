// ostrovane-dump's work once its arguments are known: open the file as the
// window's Open command does, then write the tree or one chunk's view.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace ostrovane {

enum TDumpExitCode : int {
  kExitSuccess = 0,
  kExitIOError = 1,  // a read failed; what was read before is written
  kExitLocked = 2,   // the file cannot be opened
  kExitNotRiff = 3,  // the file does not begin with "RIFF" or "RIFX"
  kExitUsage = 64,   // wrong arguments, or no node of that number
};

// Writes the result to out and every message to err; returns the exit code.
int RunDump(const TDumpRequest& request, std::ostream& out, std::ostream& err);

// The whole program short of its streams: arguments as in argv, help and
// version on out, usage errors on err.
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace ostrovane
