#include "platform/option_parser.h"

#include <algorithm>
#include <getopt.h>

#include "platform/utf8.h"

namespace ostrovane {

namespace {

// getopt's value for long option i is kLongBase + i: past every character,
// so that it never reads as a short option.
constexpr int kLongBase = 256;

class TGetopt {
 public:
  TGetopt(std::span<const TOptionDefinition> definitions, std::span<const std::string> arguments)
      : Definitions(definitions) {
    // "-": files come back in their place among the options; ":": a missing
    // value is told from an unknown option, and getopt prints nothing.
    ShortNames = "-:";
    for (const TOptionDefinition& definition : definitions) {
      LongNames.emplace_back(definition.Long);
      if (definition.Short.empty()) continue;
      ShortNames += definition.Short;
      if (TakesValue(definition)) ShortNames += ':';
    }
    for (std::size_t index = 0; index < definitions.size(); ++index)
      LongOptions.push_back({LongNames[index].c_str(), TakesValue(definitions[index]) ? required_argument : no_argument,
                             nullptr, kLongBase + static_cast<int>(index)});
    LongOptions.push_back({});
    // getopt never writes to the strings, and in this mode not to the array either.
    if (arguments.empty()) Argv.push_back(const_cast<char*>(""));
    for (const std::string& argument : arguments) Argv.push_back(const_cast<char*>(argument.c_str()));
    Argv.push_back(nullptr);
    Result.Given.resize(definitions.size());
  }

  TParsedOptions Run() {
    const int argc = static_cast<int>(Argv.size() - 1);
    optind = 0;  // a new scan, with all of getopt's state reset
    opterr = 0;
    while (Result.Error.empty()) {
      // getopt moves optind past an argument only once it has taken its
      // last character: until then the argument it reads is this one.
      Current = std::max(optind, 1);
      const int got = getopt_long_only(argc, Argv.data(), ShortNames.c_str(), LongOptions.data(), nullptr);
      if (got == -1) {
        // getopt steps over a "--" that ends the options, and only then.
        const bool ended = optind == Current + 1 && std::string_view(Argv[Current]) == "--";
        Result.OptionsEnd = static_cast<std::size_t>(ended ? Current : argc);
        // After "--", optind is the first of the files that follow it.
        for (int index = optind; index < argc; ++index) Result.Positional.emplace_back(Argv[index]);
        break;
      }
      Take(got);
    }
    return std::move(Result);
  }

 private:
  static bool TakesValue(const TOptionDefinition& definition) { return !definition.ValueName.empty(); }

  void Take(int got) {
    if (got == 1) {
      Result.Positional.emplace_back(optarg);
      return;
    }
    if (got == '?' || got == ':') return Refuse(got);
    const std::size_t index = got >= kLongBase ? static_cast<std::size_t>(got - kLongBase) : ShortOption(got);
    const bool takesValue = TakesValue(Definitions[index]);
    if (got >= kLongBase) {
      // The argument that named it: the one before its value when that came apart.
      const bool valueApart = takesValue && optarg == Argv[optind - 1];
      const std::string_view named = Argv[optind - (valueApart ? 2 : 1)];
      if (!NamesWhole(named, index)) return Unknown(named);
    }
    Result.Given[index].emplace_back(takesValue ? optarg : "");
  }

  std::size_t ShortOption(int got) const {
    const auto isIt = [got](const TOptionDefinition& definition) {
      return definition.Short.size() == 1 && definition.Short[0] == static_cast<char>(got);
    };
    return static_cast<std::size_t>(std::find_if(Definitions.begin(), Definitions.end(), isIt) - Definitions.begin());
  }

  // getopt takes a long option's unique prefix too; this parser does not.
  bool NamesWhole(std::string_view argument, std::size_t index) const {
    argument.remove_prefix(std::min<std::size_t>(argument.find_first_not_of('-'), argument.size()));
    return argument.substr(0, argument.find('=')) == Definitions[index].Long;
  }

  // optopt tells what went wrong: a short option's character, a long
  // option's value (then the argument before optind named it), or 0 for a
  // name getopt does not know.
  void Refuse(int got) {
    // A byte from 0x80 comes as a negative char: a short option, not a long one.
    if (optopt != 0 && optopt < kLongBase) {
      const std::string name = ShortName(static_cast<char>(optopt));
      Result.Error = got == ':' ? "missing value after " + name : "unknown option: " + name;
      return;
    }
    const std::string_view argument = Argv[optind - 1];
    if (optopt == 0 || !NamesWhole(argument, static_cast<std::size_t>(optopt - kLongBase))) return Unknown(argument);
    Result.Error = std::string(got == ':' ? "missing value after " : "unexpected value: ").append(argument);
  }

  // "-x"; outside ASCII the whole character of the argument that holds the
  // byte, as it was written ("-é" of "-vé").
  std::string ShortName(char letter) const {
    if (static_cast<unsigned char>(letter) < 0x80 || Current >= static_cast<int>(Argv.size()) - 1) return {'-', letter};
    std::string_view argument = Argv[Current];
    argument.remove_prefix(std::min(argument.find(letter, 1), argument.size()));
    char32_t character = 0;
    return "-" + std::string(argument.substr(0, std::max<std::size_t>(DecodeUtf8(argument, character), 1)));
  }

  void Unknown(std::string_view argument) { Result.Error = std::string("unknown option: ").append(argument); }

  std::span<const TOptionDefinition> Definitions;
  std::string ShortNames;
  std::vector<std::string> LongNames;
  std::vector<struct option> LongOptions;
  std::vector<char*> Argv;
  int Current = 1;  // the index in Argv of the argument getopt reads
  TParsedOptions Result;
};

// "-o, --output <OUT>", "--json".
std::string Names(const TOptionDefinition& definition) {
  std::string names;
  if (!definition.Short.empty()) names.append("-").append(definition.Short).append(", ");
  names.append("--").append(definition.Long);
  if (!definition.ValueName.empty()) names.append(" <").append(definition.ValueName).append(">");
  return names;
}

constexpr std::size_t kHelpWidth = 79;

// The names, then the description's words in lines beside them.
std::string Entry(const std::string& names, std::string_view description, std::size_t column) {
  const std::size_t room = kHelpWidth - column;
  std::string text = "  " + names + std::string(column - 2 - names.size(), ' ');
  std::size_t line = 0;
  while (!description.empty()) {
    const std::size_t space = description.find(' ');
    const std::string_view word = description.substr(0, space);
    description.remove_prefix(space == std::string_view::npos ? description.size() : space + 1);
    if (line > 0 && line + 1 + word.size() > room) {
      text += "\n" + std::string(column, ' ');
      line = 0;
    }
    if (line > 0) text += ' ', ++line;
    text += word;
    line += word.size();
  }
  return text + "\n";
}

}  // namespace

TParsedOptions ParseOptions(std::span<const TOptionDefinition> definitions, std::span<const std::string> arguments) {
  return TGetopt(definitions, arguments).Run();
}

TCommandOutcome FirstOutcome(const TParsedOptions& given, std::size_t help, std::size_t version) {
  if (!given.Error.empty()) return TCommandOutcome::UsageError;
  if (given.IsSet(help)) return TCommandOutcome::Help;
  if (given.IsSet(version)) return TCommandOutcome::Version;
  return TCommandOutcome::Run;
}

std::string OptionsHelp(std::span<const TOptionDefinition> definitions, std::string_view argumentName,
                        std::string_view argumentDescription) {
  std::size_t widest = argumentName.size();
  for (const TOptionDefinition& definition : definitions)
    if (!definition.Description.empty()) widest = std::max(widest, Names(definition).size());
  const std::size_t column = 2 + widest + 2;
  std::string text = "Options:\n";
  for (const TOptionDefinition& definition : definitions)
    if (!definition.Description.empty()) text += Entry(Names(definition), definition.Description, column);
  return text + "\nArguments:\n" + Entry(std::string(argumentName), argumentDescription, column);
}

}  // namespace ostrovane
