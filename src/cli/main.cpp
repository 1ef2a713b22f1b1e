// ostrovane-dump: the chunk tree or one chunk's view of a RIFF or RIFX file,
// as text or JSON, for terminals, scripts and CI jobs.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/dump_command.h"

int main(int argc, char** argv) {
  using namespace ostrovane;
  std::ios::sync_with_stdio(false);
  int code = kExitIOError;
  try {
    code = RunCommandLine(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "ostrovane-dump: " << error.what() << '\n';
    return kExitIOError;
  }
  // A closed pipe or a full disk must not pass for a complete listing.
  if (!std::cout.flush()) {
    std::cerr << "ostrovane-dump: cannot write the output\n";
    return kExitIOError;
  }
  return code;
}
