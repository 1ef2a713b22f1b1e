#include "cli/dump_files.h"

#include <algorithm>
#include <ostream>

#include "cli/terminal_text.h"
#include "platform/io_error.h"

namespace ostrovane {

std::string ErrorBoxText(const std::string& message) { return message + "."; }

TOpenedFile::TOpenedFile(std::string name) : Name(std::move(name)) {
  try {
    OpenRiffFile(Name, Target);
  } catch (const EInOutError& error) {
    Error = ErrorBoxText(error.Message);
    ExitCode = kExitIOError;
  } catch (const std::exception& error) {
    // Such as a tree past the node limit: this file fails, the next is opened.
    Error = ErrorBoxText(error.what());
    ExitCode = kExitIOError;
  }
  switch (Target.Refusal) {
    case TOpenIntoTree::TRefusal::None: break;
    case TOpenIntoTree::TRefusal::Locked:
      Error = kLockedCaption;
      ExitCode = kExitLocked;
      break;
    case TOpenIntoTree::TRefusal::NotRiff:
      Error = kNotRiffCaption;
      ExitCode = kExitNotRiff;
      break;
  }
}

void Report(std::ostream& err, const std::string& name, const std::string& message) {
  err << "ostrovane-dump: " << EscapeForTerminal(name) << ": " << EscapeForTerminal(message) << '\n';
}

int ForEachFile(const std::vector<std::string>& names, TOutputBuffer& out, std::ostream& err,
                const TFileWriter& write) {
  int worst = kExitSuccess;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const TOpenedFile file(names[index]);
    write(file, index);
    if (file.Error) {
      out.Flush();
      Report(err, file.Name, *file.Error);
    }
    worst = std::max(worst, file.ExitCode);
  }
  return worst;
}

}  // namespace ostrovane
