// Options and file names from a command line, without a library: a listing
// that takes milliseconds should not spend the first of them loading one.
// The rules are the common ones: "--name", "--name=VALUE" and "--name VALUE";
// "-x", "-xVALUE", "-x VALUE" and short options run together ("-hv"); "--"
// ends the options; "-" alone is no option. Arguments pass as the bytes they
// are: a file name need not be UTF-8.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrovane {

struct TOptionDefinition {
  std::string_view Short;      // one character, or empty
  std::string_view Long;       // without the dashes
  std::string_view ValueName;  // empty for an option that takes no value
  std::string_view Description;
};

struct TParsedOptions {
  // Per option, in the order of the definitions: every value given, in order; an
  // option without a value gets an empty one each time it is given.
  std::vector<std::vector<std::string>> Given;
  std::vector<std::string> Positional;
  // Empty when every argument was understood.
  std::string Error;

  bool IsSet(std::size_t option) const { return !Given[option].empty(); }
  // The last value given, as a later option overrides an earlier one.
  const std::string& Value(std::size_t option) const { return Given[option].back(); }
};

// arguments without the program's own name.
TParsedOptions ParseOptions(std::span<const TOptionDefinition> definitions, std::span<const std::string> arguments);

// "Options:" and one entry per option, then "Arguments:" and the files,
// each description wrapped beside the names within 79 columns.
std::string OptionsHelp(std::span<const TOptionDefinition> definitions, std::string_view argumentName,
                        std::string_view argumentDescription);

}  // namespace ostrovane
