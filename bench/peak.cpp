// ostrovane-bench-peak FILE COMMAND [ARGUMENTS...]: runs the command and
// writes its peak resident set, in KiB, to FILE; exits as the command did.
//
// The kernel counts the memory of the process a child was forked from into
// the child's peak: a child of the benchmark, which holds Qt's libraries,
// would never show less than the benchmark's own peak. A child of this small
// program shows its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE COMMAND [ARGUMENTS...]\n", argv[0]);
    return 64;
  }
  const pid_t child = ::fork();
  if (child < 0) return 71;
  if (child == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return 71;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) return 74;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 70;
}
