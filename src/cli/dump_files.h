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
#include "chunks/walked_file.h"
#include "cli/exit_codes.h"
#include "cli/output_buffer.h"

namespace ostrovane {

// How opening a file ended: the refusal's caption or the message of the
// read that ended the walk, and the exit code that goes with it.
struct TOpenEnd {
  std::optional<std::string> Error;
  int ExitCode = kExitSuccess;
};

class TOpenedFile {
 public:
  // Runs the Open command on the name; a failed read leaves the nodes added
  // before it. The checks add their findings to the tree's notes unless
  // unchecked: what shows one node's bytes or fields has no use for them.
  static constexpr bool kUnchecked = false;
  explicit TOpenedFile(std::string name, bool checked = true);
  TOpenedFile(const TOpenedFile&) = delete;
  TOpenedFile& operator=(const TOpenedFile&) = delete;

  bool Refused() const { return Target.Refusal != TOpenRefusal::None; }
  const TChunkTree& Tree() const { return Target.Tree; }
  // The walked file, opened once for whatever reads the chunks' data.
  TWalkedFile& Walked() const { return FWalked; }

  const std::string Name;  // as given
  TOpenIntoTree Target;
  // The refusal's caption, or the message of the read that ended the walk.
  std::optional<std::string> Error;
  int ExitCode = kExitSuccess;

 private:
  // Held by a file that is otherwise only read: reading data moves it.
  mutable TWalkedFile FWalked;
};

// Receives a listed file's nodes as the walk makes them final, after Begin
// and before End.
class TListingWriter : public TNodeListener {
 public:
  // The walk is about to start: the header was read.
  virtual void Begin(const class TListedFile& file) = 0;
  // The file is done, walked or not; Error is set. A writer that finds the
  // file changed since the walk sets its Error and ExitCode.
  virtual void End(class TListedFile& file) = 0;
};

// A file opened as the Open command opens it, with its nodes handed to the
// writer as the walk goes instead of kept: memory for the lists still open,
// not for the tree.
class TListedFile : public TRecordedOpen<TStreamTarget> {
 public:
  TListedFile(std::string name, TListingWriter& writer);
  TListedFile(const TListedFile&) = delete;
  TListedFile& operator=(const TListedFile&) = delete;

  bool Refused() const { return Refusal != TOpenRefusal::None; }
  TStreamedTree& StartWalk(const TFileOrigin& origin) override;
  // What the walk noted; none before it starts.
  const TWalkNotes& Notes() const;

  const std::string Name;  // as given
  std::optional<std::string> Error;
  int ExitCode = kExitSuccess;

 private:
  TListingWriter& Writer;
  TStreamedTree Stream;
};

// The error box's text: the message and a full stop.
std::string ErrorBoxText(const std::string& message);

// What a run says of a file whose checks found it changed since the walk:
// the change is its error, unless the walk's own failure came first.
void NoteChecksSkipped(const std::optional<std::string>& change, std::optional<std::string>& error, int& exitCode);

// The message of a file that could not be opened or read, as stderr gives
// it: a file refused as no RIFF file says what it is, where its first
// bytes tell (JSON's "error" keeps the refusal's caption alone).
std::string ReportedError(const std::string& name, const std::string& error, TOpenRefusal refusal);

// "ostrovane-dump: NAME: MESSAGE" on err, escaped for a terminal.
void Report(std::ostream& err, const std::string& name, const std::string& message);

// Opens each named file in turn, hands it to write with its place among the
// names, then reports its error after the output it belongs to. Returns the
// highest of the files' exit codes.
using TFileWriter = std::function<void(const TOpenedFile& file, std::size_t index)>;
int ForEachFile(const std::vector<std::string>& names, TOutputBuffer& out, std::ostream& err, const TFileWriter& write);

// The same for listings: before each file starts, begin(index) gives the
// writer its nodes go to.
using TListingStart = std::function<TListingWriter&(std::size_t index)>;
int ForEachListedFile(const std::vector<std::string>& names, TOutputBuffer& out, std::ostream& err,
                      const TListingStart& begin);

}  // namespace ostrovane
