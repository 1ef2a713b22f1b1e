// The viewer and ostrovane-dump read their arguments by one parser: each
// argument list below goes through both programs' tables, and where both
// know the options they answer alike (help wins over the version, -h and
// -v mean the same, an argument not understood is a usage error with the
// same message); where their options differ, each answers by its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "row_name.h"
#include "shell/command_line.h"
#include "version.h"

namespace ostrovane {
namespace {

using enum TCommandOutcome;

struct TAnswer {
  TCommandOutcome Outcome;
  std::string Text = {};  // a usage error's message, or the file the viewer opens; empty: not checked
};

struct TRow {
  std::string Name;
  std::vector<std::string> Arguments;  // after the program's name
  TAnswer Dump;
  TAnswer Viewer;
};

void PrintTo(const TRow& row, std::ostream* out) { *out << row.Name; }

class BothCommandLines : public ::testing::TestWithParam<TRow> {};

std::vector<std::string> WithName(const char* program, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

// "PROGRAM: MESSAGE", then the synopsis on the lines after it.
void ExpectUsageError(const std::string& text, const std::string& program, const std::string& message) {
  EXPECT_EQ(text.rfind(program + ": " + message, 0), 0u) << text;
  EXPECT_NE(text.find("\nUsage: " + program + " "), std::string::npos) << text;
}

TEST_P(BothCommandLines, AnswerByOneSetOfRules) {
  const TRow& row = GetParam();
  const TParsedCommandLine dump = ParseCommandLine(WithName("ostrovane-dump", row.Arguments));
  EXPECT_EQ(dump.Outcome, row.Dump.Outcome);
  if (dump.Outcome == UsageError) {
    ExpectUsageError(dump.Text, "ostrovane-dump", row.Dump.Text);
  }

  const TCommandLine viewer = ParseViewerCommandLine(WithName("ostrovane", row.Arguments));
  EXPECT_EQ(viewer.Outcome, row.Viewer.Outcome);
  if (viewer.Outcome == UsageError) {
    ExpectUsageError(viewer.Text, "ostrovane", row.Viewer.Text);
  } else if (viewer.Outcome == TCommandOutcome::Run && !row.Viewer.Text.empty()) {
    EXPECT_EQ(viewer.FileName, row.Viewer.Text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BothCommandLines,
    ::testing::Values(
        // The same in both.
        TRow{"help", {"--help"}, {Help}, {Help}}, TRow{"h is help", {"-h"}, {Help}, {Help}},
        TRow{"help with one dash", {"-help"}, {Help}, {Help}}, TRow{"version", {"--version"}, {Version}, {Version}},
        TRow{"v is the version", {"-v"}, {Version}, {Version}},
        TRow{"help wins over the version", {"--version", "--help"}, {Help}, {Help}},
        TRow{"help wins over the version run together", {"-vh"}, {Help}, {Help}},
        TRow{"the version after a file", {"a.wav", "--version"}, {Version}, {Version}},
        TRow{"help wins over too many files", {"a.wav", "b.wav", "--help"}, {Help}, {Help}},
        TRow{"a usage error wins over help",
             {"--help", "--bogus"},
             {UsageError, "unknown option: --bogus"},
             {UsageError, "unknown option: --bogus"}},
        TRow{"an unknown short option",
             {"a.wav", "-x"},
             {UsageError, "unknown option: -x"},
             {UsageError, "unknown option: -x"}},
        TRow{"an unknown letter after help",
             {"-hx"},
             {UsageError, "unknown option: -x"},
             {UsageError, "unknown option: -x"}},
        TRow{"no abbreviation",
             {"--vers"},
             {UsageError, "unknown option: --vers"},
             {UsageError, "unknown option: --vers"}},
        TRow{"a value for help",
             {"--help=yes"},
             {UsageError, "unexpected value: --help=yes"},
             {UsageError, "unexpected value: --help=yes"}},
        TRow{"an escape sequence in an unknown option",
             {"--\x1B]0;title\x07"},
             {UsageError, "unknown option: --\\x1B]0;title\\x07"},
             {UsageError, "unknown option: --\\x1B]0;title\\x07"}},
        TRow{"a letter outside ASCII after a known one",
             {"a.wav", "-v\xC3\xA9"},
             {UsageError, "unknown option: -\xC3\xA9"},
             {UsageError, "unknown option: -\xC3\xA9"}},
        TRow{"after -- an option is a file", {"--", "--help"}, {Run}, {Run, "--help"}},
        TRow{"a name that looks like an option, after --", {"--", "-x.wav"}, {Run}, {Run, "-x.wav"}},
        TRow{"one file", {"tone.wav"}, {Run}, {Run, "tone.wav"}},
        // Each by its own options.
        TRow{"no argument", {}, {UsageError, "no file given"}, {Run}},
        TRow{"a second file", {"a.wav", "b.wav"}, {Run}, {UsageError, "one file at a time: b.wav"}},
        TRow{"a second file after --", {"a.wav", "--", "b.wav"}, {Run}, {UsageError, "one file at a time: b.wav"}},
        TRow{"a lone dash", {"-"}, {UsageError, "- is not a file name here"}, {Run, "-"}},
        TRow{"Qt's options with their values",
             {"-platform", "offscreen", "-style", "Fusion", "--reverse", "a.wav"},
             {UsageError, "unknown option: -platform"},
             {Run, "a.wav"}},
        TRow{"a Qt option with its value after =",
             {"-style=Fusion", "a.wav"},
             {UsageError, "unknown option: -style=Fusion"},
             {Run, "a.wav"}},
        TRow{"a Qt option without its value",
             {"a.wav", "-style"},
             {UsageError, "unknown option: -style"},
             {UsageError, "missing value after -style"}},
        TRow{"a dump option without its value",
             {"--chunk"},
             {UsageError, "missing value after --chunk"},
             {UsageError, "unknown option: --chunk"}},
        TRow{"a dump flag with a value",
             {"--json=1", "a.wav"},
             {UsageError, "unexpected value: --json=1"},
             {UsageError, "unknown option: --json=1"}}),
    testing::TByRowName());

// Qt reads its options from argv on its own: it is given only what comes
// before the "--" that ends the options.
TEST(ViewerCommandLine, QtSeesNothingAfterTheDashes) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::size_t QtArguments;  // the program's name included
  } cases[] = {
      {{}, 1},
      {{"-style", "Fusion", "a.wav"}, 4},
      {{"--", "-reverse"}, 1},
      {{"-reverse", "--", "-reverse"}, 2},
      {{"a.wav", "--"}, 2},
      {{"-style", "--", "a.wav"}, 4},  // a value, not the end of the options
  };
  for (const TCase& c : cases) {
    const TCommandLine line = ParseViewerCommandLine(WithName("ostrovane", c.Arguments));
    EXPECT_EQ(line.Outcome, TCommandOutcome::Run);
    EXPECT_EQ(line.QtArguments, c.QtArguments) << ::testing::PrintToString(c.Arguments);
  }
}

TEST(BothCommandLines, HelpAndVersionNameTheirProgram) {
  EXPECT_EQ(ParseViewerCommandLine(std::vector<std::string>{"ostrovane", "-v"}).Text,
            std::string("ostrovane ") + OSTROVANE_VERSION + "\n");
  const std::string help = ParseViewerCommandLine(std::vector<std::string>{"ostrovane", "-h"}).Text;
  for (const char* part : {"Usage: ostrovane [QT-OPTION]... [--] [FILE]", "-h, --help", "-v, --version", "FILE", "64"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  // Qt's options are Qt's to describe.
  EXPECT_EQ(help.find("--style"), std::string::npos);
}

}  // namespace
}  // namespace ostrovane
