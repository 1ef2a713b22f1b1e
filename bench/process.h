// Running another program, or this one in a measuring mode, and timing it.
#pragma once

#include <string>
#include <vector>

namespace ostrovane::bench {

struct TRun {
  bool Succeeded = false;
  std::string Output;       // its standard output, when asked for
  double Milliseconds = 0;  // from start to exit
};

// Runs the program with its standard output captured or sent to /dev/null;
// its errors go to ours.
TRun RunProcess(const std::vector<std::string>& arguments, bool captureOutput);

// The full name of this program, for running it again in a measuring mode.
std::string ThisProgram();

bool IsExecutable(const std::string& name);
// The program's full name from PATH, or empty.
std::string FindInPath(const std::string& program);

}  // namespace ostrovane::bench
