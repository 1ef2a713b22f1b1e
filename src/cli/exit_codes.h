// ostrovane-dump's exit codes. With several files the run exits with the
// highest code among them.
#pragma once

namespace ostrovane {

enum TDumpExitCode : int {
  kExitSuccess = 0,
  kExitIOError = 1,      // a read or write failed, or the data are not all there; what was read is written
  kExitLocked = 2,       // the file cannot be opened
  kExitNotRiff = 3,      // the file does not begin with "RIFF" or "RIFX"
  kExitNotes = 4,        // --check: the walk noted what is wrong with the file
  kExitNotRepaired = 5,  // --repair: no copy made, for nothing to repair or a repair that would be a guess
  kExitUsage = 64,       // wrong arguments, or no node of that number
};

}  // namespace ostrovane
