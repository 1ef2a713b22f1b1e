// The command line of both programs, read by the C library's
// getopt_long_only, so that the viewer and ostrovane-dump take their
// arguments by one set of rules and answer with one set of messages:
// "--name", "--name=VALUE" and "--name VALUE", and the same with one dash,
// as Qt's own options are written ("-style Fusion"); "-x", "-xVALUE" and
// "-x VALUE", short options run together ("-hv"); "--" ends the options
// and "-" alone is no option; options may follow the files. Names are
// never abbreviated: a script that works today must not change meaning
// when an option is added. Arguments pass as the bytes they are: a file
// name need not be UTF-8.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrovane {

struct TOptionDefinition {
  std::string_view Short;      // one ASCII character, or empty
  std::string_view Long;       // without the dashes
  std::string_view ValueName;  // empty for an option that takes no value
  // Empty for an option taken but not the program's to describe (Qt's own).
  std::string_view Description;
};

// The same two in both programs.
inline constexpr TOptionDefinition kHelpOption{"h", "help", "", "Show this help."};
inline constexpr TOptionDefinition kVersionOption{"v", "version", "", "Show the version."};

struct TParsedOptions {
  // Per option, in the order of the definitions: every value given, in order; an
  // option without a value gets an empty one each time it is given.
  std::vector<std::vector<std::string>> Given;
  std::vector<std::string> Positional;
  // The index of the "--" that ended the options, or the number of
  // arguments when none did: what comes after it is files only.
  std::size_t OptionsEnd = 0;
  // The first argument not understood ("unknown option: --x"); empty when
  // every argument was.
  std::string Error;

  bool IsSet(std::size_t option) const { return !Given[option].empty(); }
  // The last value given, as a later option overrides an earlier one.
  const std::string& Value(std::size_t option) const { return Given[option].back(); }
};

// arguments[0] is the program's own name, as in argv. getopt keeps its
// state in globals: one parse at a time.
TParsedOptions ParseOptions(std::span<const TOptionDefinition> definitions, std::span<const std::string> arguments);

enum class TCommandOutcome { Run, Help, Version, UsageError };

// What a program answers before it looks at its own options: an argument
// not understood is a usage error, whatever else is given; then help, which
// wins over the version, as GNU tools have it; else Run.
TCommandOutcome FirstOutcome(const TParsedOptions& given, std::size_t help, std::size_t version);

// "Options:" and one entry per described option, then "Arguments:" and the
// files, each description wrapped beside the names within 79 columns.
std::string OptionsHelp(std::span<const TOptionDefinition> definitions, std::string_view argumentName,
                        std::string_view argumentDescription);

}  // namespace ostrovane
