// ostrovane-dump: the chunk trees of RIFF and RIFX files, or one chunk's
// view, dump lines or raw data, as text or JSON, for terminals, scripts and
// CI jobs.
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/dump_command.h"
#include "cli/output_buffer.h"

int main(int argc, char** argv) {
  using namespace ostrovane;
  std::ios::sync_with_stdio(false);
  int code = kExitIOError;
  try {
    const TOutputTarget target{::isatty(STDOUT_FILENO) == 1};
    code = RunCommandLine(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr, target);
  } catch (const std::bad_alloc&) {
    // Raised through the command, which has given back its memory by now.
    std::cout.flush();
    std::cerr << "ostrovane-dump: not enough memory to finish the command\n";
    return kExitIOError;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "ostrovane-dump: " << error.what() << '\n';
    return kExitIOError;
  }
  // A closed pipe or a full disk must not pass for a complete listing.
  errno = 0;
  if (!std::cout.flush()) {
    if (!OutputFailureSaid(std::cout)) std::cerr << "ostrovane-dump: " << OutputFailure(std::cout, errno) << '\n';
    return kExitIOError;
  }
  return code;
}
