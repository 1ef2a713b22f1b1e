#include "cli/dump_files.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "check/check_file.h"
#include "platform/io_error.h"
#include "platform/visible_text.h"

namespace ostrovane {

std::string ErrorBoxText(const std::string& message) { return message + "."; }

void NoteChecksSkipped(const std::optional<std::string>& change, std::optional<std::string>& error, int& exitCode) {
  if (!change) return;
  if (!error) error = ErrorBoxText(*change);
  exitCode = std::max<int>(exitCode, kExitIOError);
}

namespace {

// Runs the open and turns what ended it into the error and exit code: a
// failed read, a tree past the node limit, or a refusal.
template <typename TOpen>
TOpenEnd RunOpen(TOpen open, const TOpenRefusal& refusal) {
  TOpenEnd end;
  try {
    open();
  } catch (const EInOutError& error) {
    end = {ErrorBoxText(error.Message), kExitIOError};
  } catch (const std::bad_alloc&) {
    // Not a fault of this file: the command ends, giving back what it holds.
    throw;
  } catch (const std::exception& error) {
    // Such as a tree past the node limit: this file fails, the next is opened.
    end = {ErrorBoxText(error.what()), kExitIOError};
  }
  switch (refusal) {
    case TOpenRefusal::None: break;
    case TOpenRefusal::Locked: end = {kLockedCaption, kExitLocked}; break;
    case TOpenRefusal::NotRiff: end = {kNotRiffCaption, kExitNotRiff}; break;
  }
  return end;
}

}  // namespace

TOpenedFile::TOpenedFile(std::string name, bool checked) : Name(std::move(name)) {
  const TOpenEnd end = RunOpen([this] { OpenRiffFile(Name, Target); }, Target.Refusal);
  Error = end.Error;
  ExitCode = end.ExitCode;
  FWalked.Reset(Target.Origin);
  // Through a file of their own, closed when they end: whatever reads the
  // chunks afterwards opens the file then, and finds it gone if it is.
  if (Refused() || !checked) return;
  TWalkedFile checks(Target.Origin);
  const std::optional<std::string> change = CheckTree(Target.Tree, checks);
  // Found once, said alike by every reader after the checks.
  if (change) FWalked.MarkChanged(*change);
  NoteChecksSkipped(change, Error, ExitCode);
}

TListedFile::TListedFile(std::string name, TListingWriter& writer)
    : Name(std::move(name)), Writer(writer), Stream(writer) {
  const TOpenEnd end = RunOpen([this] { StreamRiffFile(Name, *this); }, Refusal);
  Error = end.Error;
  ExitCode = end.ExitCode;
  Writer.End(*this);
}

TStreamedTree& TListedFile::StartWalk(const TFileOrigin& origin) {
  Origin = origin;
  Writer.Begin(*this);
  return Stream;
}

const TWalkNotes& TListedFile::Notes() const { return Stream.Notes(); }

void Report(std::ostream& err, const std::string& name, const std::string& message) {
  err << "ostrovane-dump: " << VisibleText(name) << ": " << VisibleText(message) << '\n';
}

std::string ReportedError(const std::string& name, const std::string& error, TOpenRefusal refusal) {
  if (refusal != TOpenRefusal::NotRiff) return error;
  const std::optional<std::string> kind = ForeignFileKind(name);
  return kind ? error + ": its first bytes are those of " + *kind : error;
}

int ForEachFile(const std::vector<std::string>& names, TOutputBuffer& out, std::ostream& err,
                const TFileWriter& write) {
  int worst = kExitSuccess;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const TOpenedFile file(names[index]);
    write(file, index);
    if (file.Error) {
      out.Flush();
      Report(err, file.Name, ReportedError(file.Name, *file.Error, file.Target.Refusal));
    }
    worst = std::max(worst, file.ExitCode);
  }
  return worst;
}

int ForEachListedFile(const std::vector<std::string>& names, TOutputBuffer& out, std::ostream& err,
                      const TListingStart& begin) {
  int worst = kExitSuccess;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const TListedFile file(names[index], begin(index));
    if (file.Error) {
      out.Flush();
      Report(err, file.Name, ReportedError(file.Name, *file.Error, file.Refusal));
    }
    worst = std::max(worst, file.ExitCode);
  }
  return worst;
}

}  // namespace ostrovane
