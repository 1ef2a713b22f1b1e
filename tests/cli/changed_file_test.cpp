// A file that changes inside a run, between the walk and what reads it
// afterwards: the change is said, with exit code 1, and nothing read of the
// changed file is written as if it were the walked one.
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "chunks/walked_file.h"
#include "cli/exit_codes.h"
#include "dump_runner.h"
#include "file_changes.h"
#include "riff_builder.h"

namespace ostrovane::testing {
namespace {

// Makes the change at a moment of the run, once: by default as the walked
// file is first opened after the walk (by the checks, or by the reader
// where there are no checks).
class TChangeAtFirstOpen {
 public:
  TChangeAtFirstOpen(const TFileChange& change, const std::string& path, TReadMoment at = TReadMoment::Opening) {
    ReadHookForTests = [&change, path, at, done = false](TReadMoment moment) mutable {
      if (moment != at || done) return;
      done = true;
      change.Make(path);
    };
  }
  ~TChangeAtFirstOpen() { ReadHookForTests = nullptr; }
  TChangeAtFirstOpen(const TChangeAtFirstOpen&) = delete;
  TChangeAtFirstOpen& operator=(const TChangeAtFirstOpen&) = delete;
};

const char* kChanged = "The file has changed since it was opened: open it again to see it as it is.";
const char* kAttributes = "The file or its attributes changed since it was opened: open it again to see it as it is.";

// What the walked file says of a change made once it was open: a removal
// or a rename moves the held file's change time, as its links are counted.
const char* SaidOfHeld(const TFileChange& change) {
  return change.Removes || change.Make == RewriteKeepingTime || std::string(change.What) == "replaced by a rename"
             ? kAttributes
             : kChanged;
}

// What a name says of a change made to the file it stood for: a rename
// puts another file there, a removal none.
const char* SaidOfName(const TFileChange& change) {
  if (change.Removes) return "The file is no longer there: it was removed or renamed after it was opened.";
  return change.Make == RewriteKeepingTime ? kAttributes : kChanged;
}

// A form without checks: the reader is the first to open the file again.
const std::string kUnchecked = Form("TEST", Chunk("abcd", "ABCDEFGH"));

TEST(ChangedFile, TheChunkViewSaysTheChangeAndShowsNoByte) {
  for (const bool json : {false, true}) {
    for (const TFileChange& change : FileChanges()) {
      SCOPED_TRACE(std::string(change.What) + (json ? ", json" : ""));
      const TTempFile file(kUnchecked);
      const TChangeAtFirstOpen hook(change, file.Path());
      std::vector<std::string> arguments{"--chunk", "1", file.Path()};
      if (json) arguments.push_back("--json");
      const TRun run = Dump(arguments);
      EXPECT_EQ(run.Code, kExitIOError);
      EXPECT_EQ(run.Err, "ostrovane-dump: " + file.Path() + ": " + SaidOfHeld(change) + "\n");
      EXPECT_EQ(run.Out.find("41 42"), std::string::npos) << run.Out;
      EXPECT_EQ(run.Out.find("BE BD"), std::string::npos) << run.Out;  // the bytes rewritten
      if (json) {
        const QJsonObject view = ParseJson(run.Out);
        EXPECT_TRUE(view["dump"].toArray().isEmpty());
        EXPECT_EQ(view["error"].toString().toStdString(), SaidOfHeld(change));
      } else {
        EXPECT_EQ(run.Out, "abcd\noffset 20 to 27\n");
      }
    }
  }
}

// The other readers say it the same way.
TEST(ChangedFile, EveryReaderOfTheRunSaysItAlike) {
  const std::vector<std::vector<std::string>> readers = {
      {"--hex", "1"}, {"--extract", "1"}, {"--fields", "1"}, {"--chunk", "1"}};
  for (const std::vector<std::string>& reader : readers) {
    SCOPED_TRACE(reader.front());
    const TTempFile file(kUnchecked);
    const TChangeAtFirstOpen hook(FileChanges()[2], file.Path());
    std::vector<std::string> arguments = reader;
    arguments.push_back(file.Path());
    const TRun run = Dump(arguments);
    EXPECT_EQ(run.Code, kExitIOError);
    EXPECT_EQ(run.Err, "ostrovane-dump: " + file.Path() + ": " + kAttributes + "\n");
  }
}

// A change while a long range is copied fails the run once the bytes are
// out, before it could end as if they were the file's.
TEST(ChangedFile, AChangeDuringALongCopyFailsTheRun) {
  for (const char* reader : {"--extract", "--hex"}) {
    SCOPED_TRACE(reader);
    const TTempFile file(Form("TEST", Chunk("abcd", std::string(std::size_t{2} << 20, 'a'))));
    ReadHookForTests = [&file](TReadMoment moment) {
      if (moment == TReadMoment::Copied) RewriteKeepingTime(file.Path());
    };
    const TRun run = Dump({reader, "1", file.Path()});
    ReadHookForTests = nullptr;
    EXPECT_EQ(run.Code, kExitIOError);
    EXPECT_EQ(run.Err, "ostrovane-dump: " + file.Path() + ": " + kAttributes + "\n");
  }
}

// A WAVE whose block align its channel and bits do not make: a finding the
// checks must read the fmt chunk for.
std::string WrongBlockAlign() {
  const std::string fmt("\x01\x00\x01\x00\x40\x1F\x00\x00\x40\x1F\x00\x00\x02\x00\x08\x00", 16);
  return Form("WAVE", Chunk("fmt ", fmt) + Chunk("data", std::string(16, '\x80')));
}

// Checks that could not read the file must not pass for checks that found
// nothing: the finding would be lost in silence.
TEST(ChangedFile, ChecksSkippedAreAnErrorNeverSilence) {
  const TTempFile sound(WrongBlockAlign());
  const TRun control = Dump({"--check", sound.Path()});
  ASSERT_EQ(control.Code, kExitNotes);
  ASSERT_NE(control.Out.find("block align is 2"), std::string::npos);

  // Before the checks read, and once they have read, before their findings
  // count: either way they cannot say what the file holds.
  const struct {
    const char* What;
    TReadMoment At;
    const char* (*Said)(const TFileChange&);
  } moments[] = {{"as the checks open it", TReadMoment::Opening, SaidOfHeld},
                 {"as the checks end", TReadMoment::Checked, SaidOfName}};
  for (const auto& moment : moments) {
    for (const TFileChange& change : FileChanges()) {
      SCOPED_TRACE(std::string(change.What) + ", " + moment.What);
      for (const std::vector<std::string>& way : std::vector<std::vector<std::string>>{
               {"--check"}, {"--check", "--json"}, {"--json"}, {"--json", "--summaries"}}) {
        SCOPED_TRACE(way.front() + " " + way.back());
        const TTempFile file(WrongBlockAlign());
        const TChangeAtFirstOpen hook(change, file.Path(), moment.At);
        std::vector<std::string> arguments = way;
        arguments.push_back(file.Path());
        const TRun run = Dump(arguments);
        const std::string said = moment.Said(change);
        EXPECT_EQ(run.Code, kExitIOError);
        EXPECT_EQ(run.Err, "ostrovane-dump: " + file.Path() + ": " + said + "\n");
        if (way.size() == 1 && way.front() == "--check") {
          EXPECT_EQ(run.Out, "");
        } else {
          const QJsonObject tree = ParseJson(run.Out);
          EXPECT_EQ(tree["error"].toString().toStdString(), said);
          EXPECT_TRUE(tree["notes"].toArray().isEmpty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace ostrovane::testing
