// The viewer's command line, after Qt has taken its own options (-style,
// -platform, -geometry, ...): at most one file to open at start.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ostrovane {

struct TCommandLine {
  enum class TAction { Run, Help, Version, Usage };
  TAction Action = TAction::Run;
  std::optional<QString> FileName;  // with Run: the file to open at start
  QString Problem;                  // with Usage: what was wrong
};

inline constexpr const char* kViewerUsage = "usage: ostrovane [--help] [--version] [Qt options] [--] [FILE]";
// Exit code of a usage error, as in sysexits.h.
inline constexpr int kUsageExitCode = 64;

// The arguments without the program's name.
TCommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace ostrovane
