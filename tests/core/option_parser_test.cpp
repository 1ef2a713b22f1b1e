// The one option parser of both programs, over getopt_long_only: which
// option takes which value, which arguments are files, and the first
// argument not understood, in every form an option can be written.
#include "platform/option_parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "row_name.h"

namespace ostrovane {
namespace {

// The dump's kinds of option: flags, options with a value, short names, and
// one taken but not described, as the viewer takes Qt's.
constexpr TOptionDefinition kDefinitions[] = {
    {"", "json", "", "Write JSON."},
    {"", "chunk", "N", "A node."},
    {"o", "output", "OUT", "A file."},
    kHelpOption,
    kVersionOption,
    {"", "style", "NAME", ""},
};

struct TRow {
  std::string Name;
  std::vector<std::string> Arguments;  // after the program's name
  std::string Error;
  std::vector<std::string> Files;
  // Per option: "-" when it is not set, else its last value.
  std::vector<std::string> Options;
};

class OptionParser : public ::testing::TestWithParam<TRow> {};

TEST_P(OptionParser, TakesEachArgumentAsItIsWritten) {
  const TRow& row = GetParam();
  std::vector<std::string> arguments{"program"};
  arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
  const TParsedOptions parsed = ParseOptions(kDefinitions, arguments);
  EXPECT_EQ(parsed.Error, row.Error);
  if (!row.Error.empty()) return;
  EXPECT_EQ(parsed.Positional, row.Files);
  std::vector<std::string> options;
  for (std::size_t option = 0; option < std::size(kDefinitions); ++option)
    options.push_back(parsed.IsSet(option) ? parsed.Value(option) : "-");
  EXPECT_EQ(options, row.Options);
}

const std::vector<std::string> kNone{"-", "-", "-", "-", "-", "-"};

std::vector<std::string> Set(std::vector<std::pair<std::size_t, std::string>> values) {
  std::vector<std::string> options = kNone;
  for (const auto& [option, value] : values) options[option] = value;
  return options;
}

enum : std::size_t { Json, Chunk, Output, Help, Version, Style };

INSTANTIATE_TEST_SUITE_P(
    Arguments, OptionParser,
    ::testing::Values(
        // Well formed: long with one dash or two, with "=", short, run
        // together, values taken whole, options after files.
        TRow{"nothing", {}, "", {}, kNone}, TRow{"files", {"a.wav", "b.wav"}, "", {"a.wav", "b.wav"}, kNone},
        TRow{"long options", {"--json", "--chunk", "3", "a.wav"}, "", {"a.wav"}, Set({{Json, ""}, {Chunk, "3"}})},
        TRow{"a value after =, an option after the file",
             {"--chunk=3", "a.wav", "--json"},
             "",
             {"a.wav"},
             Set({{Json, ""}, {Chunk, "3"}})},
        TRow{"an empty value after =", {"--chunk=", "a"}, "", {"a"}, Set({{Chunk, ""}})},
        TRow{"a value that looks like an option", {"--chunk", "--json", "a"}, "", {"a"}, Set({{Chunk, "--json"}})},
        TRow{"the last value counts", {"--chunk", "1", "--chunk", "2"}, "", {}, Set({{Chunk, "2"}})},
        TRow{"one dash for a long name",
             {"-json", "-chunk=3", "-style", "Fusion"},
             "",
             {},
             Set({{Json, ""}, {Chunk, "3"}, {Style, "Fusion"}})},
        TRow{"a short option's value apart", {"-o", "out", "x"}, "", {"x"}, Set({{Output, "out"}})},
        TRow{"a short option's value joined", {"-oout", "x"}, "", {"x"}, Set({{Output, "out"}})},
        TRow{"short options run together", {"-ho", "out"}, "", {}, Set({{Output, "out"}, {Help, ""}})},
        TRow{"flags run together", {"-hv"}, "", {}, Set({{Help, ""}, {Version, ""}})},
        TRow{"a dash as a value", {"-o", "-"}, "", {}, Set({{Output, "-"}})},
        // Names and dashes that are no options.
        TRow{"a lone dash is a file", {"-"}, "", {"-"}, kNone},
        TRow{"an empty name is a file", {"", "a"}, "", {"", "a"}, kNone},
        TRow{"-- ends the options", {"--", "--json", "-h"}, "", {"--json", "-h"}, kNone},
        TRow{"a second -- is a file", {"a", "--", "--"}, "", {"a", "--"}, kNone},
        TRow{"-- at the end", {"a", "--"}, "", {"a"}, kNone},
        TRow{"an = in a file name", {"a=b", "c"}, "", {"a=b", "c"}, kNone},
        TRow{"a file name in UTF-8", {"\xC3\xA9t\xC3\xA9.wav"}, "", {"\xC3\xA9t\xC3\xA9.wav"}, kNone},
        TRow{"a file name that is not UTF-8", {"\xFF.wav"}, "", {"\xFF.wav"}, kNone},
        // Wrong: the first argument not understood is told.
        TRow{"an unknown long option", {"--bogus", "a"}, "unknown option: --bogus", {}, {}},
        TRow{"an unknown long option with a value", {"--bogus=3"}, "unknown option: --bogus=3", {}, {}},
        TRow{"an unknown short option", {"-x"}, "unknown option: -x", {}, {}},
        TRow{"unknown letters run together", {"-xz", "a"}, "unknown option: -xz", {}, {}},
        TRow{"an unknown letter among known ones", {"-hxv"}, "unknown option: -x", {}, {}},
        TRow{"three dashes", {"---json"}, "unknown option: ---json", {}, {}},
        TRow{"an unknown letter outside ASCII", {"-\xC3\xA9"}, "unknown option: -\xC3\xA9", {}, {}},
        TRow{"a letter outside ASCII after a known one", {"s.wav", "-v\xC3\xA9"}, "unknown option: -\xC3\xA9", {}, {}},
        TRow{"a letter outside ASCII after two known ones", {"-hv\xC3\xA9", "x"}, "unknown option: -\xC3\xA9", {}, {}},
        TRow{"a byte that is no UTF-8 after a known one", {"s.wav", "-h\xE9"}, "unknown option: -\xE9", {}, {}},
        TRow{"no abbreviation", {"--chu", "1"}, "unknown option: --chu", {}, {}},
        TRow{"no abbreviation with one dash", {"-ver"}, "unknown option: -ver", {}, {}},
        TRow{"no abbreviation of a flag with a value", {"--he=x"}, "unknown option: --he=x", {}, {}},
        TRow{"an ambiguous start", {"-=", "a"}, "unknown option: -=", {}, {}},
        TRow{"an empty name", {"--=", "a"}, "unknown option: --=", {}, {}},
        TRow{"a missing long value", {"--chunk"}, "missing value after --chunk", {}, {}},
        TRow{"a missing value with one dash", {"-style"}, "missing value after -style", {}, {}},
        TRow{"a missing short value", {"-o"}, "missing value after -o", {}, {}},
        TRow{"a missing value at the end of a run", {"-ho"}, "missing value after -o", {}, {}},
        TRow{"a value for a flag", {"--json=1", "a"}, "unexpected value: --json=1", {}, {}},
        TRow{"an empty value for a flag", {"--help="}, "unexpected value: --help=", {}, {}},
        TRow{"the first of two problems", {"--bogus", "--json=1"}, "unknown option: --bogus", {}, {}},
        TRow{
            "the first of two problems, the other way", {"--json=1", "--chunk"}, "unexpected value: --json=1", {}, {}}),
    testing::TByRowName());

TEST(OptionsHelp, WrapsEachDescriptionBesideTheWidestNamesAndSkipsTheUndescribed) {
  constexpr TOptionDefinition definitions[] = {
      {"", "json", "", "Write JSON instead of text; with several files, one document a line."},
      {"o", "output", "OUT", "Short."},
      {"", "a-name-wider-than-all-the-others", "VALUE", ""},
  };
  EXPECT_EQ(OptionsHelp(definitions, "FILE", "The files."),
            "Options:\n"
            "  --json              Write JSON instead of text; with several files, one\n"
            "                      document a line.\n"
            "  -o, --output <OUT>  Short.\n"
            "\n"
            "Arguments:\n"
            "  FILE                The files.\n");
}

}  // namespace
}  // namespace ostrovane
