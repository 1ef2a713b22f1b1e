// What ostrovane-dump was asked to do, from its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrovane {

struct TDumpRequest {
  std::string FileName;  // the argument's bytes, as the file system knows the name
  bool Json = false;
  bool ShowChunk = false;  // --chunk N: the chunk view of node N instead of the tree
  std::uint64_t ChunkNode = 0;
};

enum class TCommandLineOutcome { Run, Help, Version, UsageError };

struct TParsedCommandLine {
  TCommandLineOutcome Outcome = TCommandLineOutcome::UsageError;
  TDumpRequest Request;
  // The help or version text for stdout, or the usage error for stderr.
  std::string Text;
};

// arguments[0] is the program's own name, as in argv.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The synopsis, as usage errors show it.
std::string UsageLines();
// The synopsis, what the program does, its exit codes and its options.
std::string HelpText();

}  // namespace ostrovane
