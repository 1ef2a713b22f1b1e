// The files of one run: each opened as the window's Open command opens it,
// handed to whatever writes it, and its failure reported, one after the
// other, so that a file that cannot be read never stops the others.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "chunks/open_file.h"
#include "cli/exit_codes.h"
#include "cli/output_buffer.h"

namespace ostrovane {

class TOpenedFile {
 public:
  // Runs the Open command on the name; a failed read leaves the nodes added before it.
  explicit TOpenedFile(std::string name);
  TOpenedFile(const TOpenedFile&) = delete;
  TOpenedFile& operator=(const TOpenedFile&) = delete;

  bool Refused() const { return Target.Refusal != TOpenIntoTree::TRefusal::None; }
  const TChunkTree& Tree() const { return Target.Tree; }

  const std::string Name;  // as given
  TOpenIntoTree Target;
  // The refusal's caption, or the message of the read that ended the walk.
  std::optional<std::string> Error;
  int ExitCode = kExitSuccess;
};

// The error box's text: the message and a full stop.
std::string ErrorBoxText(const std::string& message);

// "ostrovane-dump: NAME: MESSAGE" on err, escaped for a terminal.
void Report(std::ostream& err, const std::string& name, const std::string& message);

// Opens each named file in turn, hands it to write with its place among the
// names, then reports its error after the output it belongs to. Returns the
// highest of the files' exit codes.
using TFileWriter = std::function<void(const TOpenedFile& file, std::size_t index)>;
int ForEachFile(const std::vector<std::string>& names, TOutputBuffer& out, std::ostream& err, const TFileWriter& write);

}  // namespace ostrovane
