// The option parser against Qt's, which the program used before: the same
// arguments must set the same options to the same values, leave the same
// file names and fail with the same message.
#include "cli/option_parser.h"

#include <QCommandLineParser>
#include <QStringList>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ostrovane {
namespace {

// The dump's kinds of option: flags, options with a value, short names.
constexpr TOptionDefinition kDefinitions[] = {
    {"", "json", "", "Write JSON."}, {"", "chunk", "N", "A node."},        {"o", "output", "OUT", "A file."},
    {"h", "help", "", "Help."},      {"v", "version", "", "The version."},
};

// Both parsers' results are brought into this one shape, so a single comparison covers message,
// file names and option values. When Error is set, both functions leave the two lists empty,
// because a failed parse is compared by its message alone. Otherwise Options has one entry per row
// of kDefinitions, in that order.
struct TOutcome {
  std::string Error;
  std::vector<std::string> Positional;
  // Per option: "-" when it is not set, else its last value.
  std::vector<std::string> Options;

  bool operator==(const TOutcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TOutcome. The quotes make an empty value visible, as in '' for "--chunk=".
void PrintTo(const TOutcome& outcome, std::ostream* out) {
  *out << "error '" << outcome.Error << "', files";
  for (const std::string& file : outcome.Positional) *out << " '" << file << "'";
  *out << ", options";
  for (const std::string& option : outcome.Options) *out << " '" << option << "'";
}

TOutcome Ours(const std::vector<std::string>& arguments) {
  const TParsedOptions parsed = ParseOptions(kDefinitions, arguments);
  // File names found before the error are dropped, to match Qts, which returns nothing but the
  // message when parsing fails.
  TOutcome outcome{parsed.Error, parsed.Error.empty() ? parsed.Positional : std::vector<std::string>{}, {}};
  // IsSet and Value take the option's index in kDefinitions. The error check in the loop condition
  // keeps Options empty after a failed parse.
  for (std::size_t option = 0; option < std::size(kDefinitions) && parsed.Error.empty(); ++option)
    outcome.Options.push_back(parsed.IsSet(option) ? parsed.Value(option) : "-");
  return outcome;
}

// Builds Qt's parser from the same kDefinitions, so a new option there reaches both sides. For
// "--chunk=3 a.wav --json" the outcome is the file "a.wav" and the options "", "3", "-", "-", "-":
// a flag that is set has an empty value.
TOutcome Qts(const std::vector<std::string>& arguments) {
  QCommandLineParser parser;
  std::vector<QCommandLineOption> options;
  for (const TOptionDefinition& definition : kDefinitions) {
    QStringList names;
    // Qt does not accept an empty option name, so "json" and "chunk" are registered by their long
    // names alone.
    if (!definition.Short.empty()) names << QString::fromUtf8(definition.Short.data(), definition.Short.size());
    names << QString::fromUtf8(definition.Long.data(), definition.Long.size());
    // An empty value name tells Qt that the option is a flag; any other makes it require a value.
    options.emplace_back(names, QString::fromUtf8(definition.Description.data(), definition.Description.size()),
                         QString::fromUtf8(definition.ValueName.data(), definition.ValueName.size()));
    parser.addOption(options.back());
  }
  // Qt skips the first argument as the program's name. Without this entry it would swallow the
  // first real argument, which ParseOptions does read.
  QStringList decoded{"program"};
  for (const std::string& argument : arguments) decoded << QString::fromStdString(argument);
  // parse() reports failure to the caller, whereas process() would print the message and end the
  // test program.
  if (!parser.parse(decoded)) return {parser.errorText().toStdString(), {}, {}};
  TOutcome outcome;
  for (const QString& file : parser.positionalArguments()) outcome.Positional.push_back(file.toStdString());
  // The options were stored in the order of kDefinitions, so entry i here means the same option as
  // entry i in Ours. For a repeated option value() gives the last one: "2" for "--chunk 1 --chunk
  // 2".
  for (const QCommandLineOption& option : options)
    outcome.Options.push_back(parser.isSet(option) ? parser.value(option).toStdString() : "-");
  return outcome;
}

// The parameter is one command line without the program name.
class OptionParser : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OptionParser, ReadsTheArgumentsAsQtsParserDid) { EXPECT_EQ(Ours(GetParam()), Qts(GetParam())); }

// Rows hold arguments and no expected result, since Qt supplies that at run time; a new case needs
// just its command line. Tests are named by row number, so a row put in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Arguments, OptionParser,
    ::testing::Values(
        // Well formed: long, with "=", short, run together, values taken whole.
        std::vector<std::string>{}, std::vector<std::string>{"a.wav", "b.wav"},
        std::vector<std::string>{"--json", "--chunk", "3", "a.wav"},
        std::vector<std::string>{"--chunk=3", "a.wav", "--json"}, std::vector<std::string>{"--chunk=", "a"},
        std::vector<std::string>{"--chunk", "--json", "a"}, std::vector<std::string>{"--chunk", "1", "--chunk", "2"},
        std::vector<std::string>{"-o", "out", "x"}, std::vector<std::string>{"-oout", "x"},
        std::vector<std::string>{"-o=out", "x"}, std::vector<std::string>{"-ho", "out"},
        std::vector<std::string>{"-hv"}, std::vector<std::string>{"-vo==x"}, std::vector<std::string>{"-o", "-"},
        // Names and dashes that are no options.
        std::vector<std::string>{"-"}, std::vector<std::string>{"", "a"},
        std::vector<std::string>{"--", "--json", "-h"}, std::vector<std::string>{"a", "--", "--"},
        std::vector<std::string>{"a=b", "c"}, std::vector<std::string>{"\xC3\xA9t\xC3\xA9.wav"},
        // Wrong: unknown names, missing and unexpected values, in every mix.
        std::vector<std::string>{"--bogus", "a"}, std::vector<std::string>{"--bogus=3"}, std::vector<std::string>{"-x"},
        std::vector<std::string>{"-xz", "a"}, std::vector<std::string>{"-hxv"}, std::vector<std::string>{"---json"},
        std::vector<std::string>{"-json"}, std::vector<std::string>{"-\xC3\xA9"}, std::vector<std::string>{"--chunk"},
        std::vector<std::string>{"-o"}, std::vector<std::string>{"-xo"}, std::vector<std::string>{"--json=1", "a"},
        std::vector<std::string>{"--help="}, std::vector<std::string>{"-h=x"}, std::vector<std::string>{"-x=o"},
        std::vector<std::string>{"--bogus", "--json=1"}, std::vector<std::string>{"--json=1", "--chunk"},
        std::vector<std::string>{"--chunk", "--bogus"}, std::vector<std::string>{"-=", "a"},
        std::vector<std::string>{"--=", "a"}));

TEST(OptionsHelp, WrapsEachDescriptionBesideTheWidestNames) {
  constexpr TOptionDefinition definitions[] = {
      {"", "json", "", "Write JSON instead of text; with several files, one document a line."},
      {"o", "output", "OUT", "Short."},
  };
  // The widest names, "-o, --output <OUT>", take 18 characters; with two spaces before and two
  // after, descriptions start after 22, in the arguments' section too. The first line ends at 22 +
  // 51 = 73 characters, and "document" would bring it to 82, so it wraps and continues under the
  // description.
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
