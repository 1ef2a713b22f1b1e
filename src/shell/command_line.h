// The viewer's command line, read before Qt starts, so that help, the
// version and usage errors need no display: at most one file to open at
// start, among Qt's own options (-style Fusion, -platform xcb, ...), which
// are taken here with their values and left in argv for QApplication.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/option_parser.h"

namespace ostrovane {

struct TCommandLine {
  TCommandOutcome Outcome = TCommandOutcome::UsageError;
  std::optional<std::string> FileName;  // with Run: the file to open at start, as its bytes
  // The help or version text for stdout, or the usage error for stderr.
  std::string Text;
  // The arguments Qt may take its options from, arguments[0] included:
  // those before a "--", after which every argument is the viewer's file.
  std::size_t QtArguments = 0;
};

// Exit code of a usage error, as in sysexits.h.
inline constexpr int kUsageExitCode = 64;

// arguments[0] is the program's own name, as in argv.
TCommandLine ParseViewerCommandLine(const std::vector<std::string>& arguments);

}  // namespace ostrovane
