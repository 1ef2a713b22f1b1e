#include "cli/option_parser.h"

#include <algorithm>
#include <optional>

#include "platform/utf8.h"

namespace ostrovane {

namespace {

class TParser {
 public:
  TParser(std::span<const TOptionDefinition> definitions, std::span<const std::string> arguments)
      : Definitions(definitions), Arguments(arguments) {
    Result.Given.resize(definitions.size());
  }

  TParsedOptions Run() {
    bool onlyFiles = false;
    while (Next < Arguments.size()) {
      const std::string& argument = Arguments[Next++];
      if (onlyFiles || argument.size() < 2 || argument[0] != '-')
        Result.Positional.push_back(argument);
      else if (argument == "--")
        onlyFiles = true;
      else if (argument[1] == '-')
        LongOption(argument);
      else
        ShortOptions(argument);
    }
    Result.Error = ErrorText();
    return std::move(Result);
  }

 private:
  std::optional<std::size_t> Find(std::string_view name, std::string_view TOptionDefinition::*field) {
    for (std::size_t option = 0; option < Definitions.size(); ++option)
      if (!name.empty() && Definitions[option].*field == name) return option;
    Unknown.emplace_back(name);
    return std::nullopt;
  }

  bool TakesValue(std::size_t option) const { return !Definitions[option].ValueName.empty(); }

  void LongOption(const std::string& argument) {
    const std::string_view name = std::string_view(argument).substr(2, argument.find('=', 2) - 2);
    const auto option = Find(name, &TOptionDefinition::Long);
    if (!option) return;
    if (!TakesValue(*option)) Result.Given[*option].emplace_back();
    TakeValue(*option, argument);
  }

  // "-hv" is -h and -v; in "-oOUT" and "-o=OUT" the rest is -o's value.
  void ShortOptions(const std::string& argument) {
    std::string_view rest = std::string_view(argument).substr(1);
    std::optional<std::size_t> last;
    while (!rest.empty()) {
      const std::string_view name = rest.substr(0, CharacterLength(rest));
      rest.remove_prefix(name.size());
      last = Find(name, &TOptionDefinition::Short);
      if (!last) continue;
      if (!TakesValue(*last)) {
        Result.Given[*last].emplace_back();
        if (rest.starts_with('=')) break;
        continue;
      }
      if (rest.empty()) break;
      if (rest.starts_with('=')) rest.remove_prefix(1);
      Result.Given[*last].emplace_back(rest);
      return;
    }
    if (last) TakeValue(*last, argument);
  }

  // A byte that is not part of valid UTF-8 counts as a character of its own.
  static std::size_t CharacterLength(std::string_view text) {
    char32_t codePoint = 0;
    return std::max<std::size_t>(DecodeUtf8(text, codePoint), 1);
  }

  // The value of an option that did not carry it run together with its
  // name: after an "=" in the argument, or else the next argument.
  void TakeValue(std::size_t option, const std::string& argument) {
    const std::size_t assign = argument.find('=');
    if (!TakesValue(option)) {
      if (assign != std::string::npos) Error = "Unexpected value after '" + argument.substr(0, assign) + "'.";
      return;
    }
    if (assign != std::string::npos)
      Result.Given[option].push_back(argument.substr(assign + 1));
    else if (Next < Arguments.size())
      Result.Given[option].push_back(Arguments[Next++]);
    else
      Error = "Missing value after '" + argument + "'.";
  }

  // A missing or unexpected value is told before options not known.
  std::string ErrorText() const {
    if (!Error.empty() || Unknown.empty()) return Error;
    if (Unknown.size() == 1) return "Unknown option '" + Unknown.front() + "'.";
    std::string text = "Unknown options: ";
    for (const std::string& name : Unknown) text += (&name == &Unknown.front() ? "" : ", ") + name;
    return text + ".";
  }

  std::span<const TOptionDefinition> Definitions;
  std::span<const std::string> Arguments;
  std::size_t Next = 0;
  TParsedOptions Result;
  std::vector<std::string> Unknown;
  std::string Error;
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
  return TParser(definitions, arguments).Run();
}

std::string OptionsHelp(std::span<const TOptionDefinition> definitions, std::string_view argumentName,
                        std::string_view argumentDescription) {
  std::size_t widest = argumentName.size();
  for (const TOptionDefinition& definition : definitions) widest = std::max(widest, Names(definition).size());
  const std::size_t column = 2 + widest + 2;
  std::string text = "Options:\n";
  for (const TOptionDefinition& definition : definitions)
    text += Entry(Names(definition), definition.Description, column);
  return text + "\nArguments:\n" + Entry(std::string(argumentName), argumentDescription, column);
}

}  // namespace ostrovane
