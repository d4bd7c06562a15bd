// The command-line tokenizer of every program.
#include "common/commandline.h"

#include <cstring>

namespace perft {

bool Argument::is(const char *name) const { return option && !std::strcmp(option->name, name); }

std::string Argument::missingValue() const { return std::string(option->name) + " needs a value" + option->whatValue; }

Argument readArgument(int argc, char **argv, int &i, const OptionTable &table, Unknown unknown) {
  Argument a;
  a.text = argv[i];
  const char *equals = std::strchr(a.text, '=');
  size_t length = equals ? (size_t)(equals - a.text) : std::strlen(a.text);
  for (const OptionEntry &entry : table) {
    if (std::strlen(entry.name) != length || std::strncmp(entry.name, a.text, length)) continue;
    if (!entry.takesValue && equals) break;
    a.option = &entry;
    a.kind = Argument::OPTION;
    if (!entry.takesValue) return a;
    if (equals) a.value = equals + 1;
    else if (i + 1 < argc) a.value = argv[++i];
    else a.kind = Argument::MISSING_VALUE;
    return a;
  }
  const char *dashes = unknown == Unknown::TWO_DASHES ? "--" : "-";
  if (unknown != Unknown::NONE && !std::strncmp(a.text, dashes, std::strlen(dashes)) && a.text[1])
    a.kind = Argument::UNKNOWN_OPTION;
  return a;
}

std::vector<std::string> optionNames(const OptionTable &table, const std::vector<std::string> &more) {
  std::vector<std::string> names;
  for (const OptionEntry &entry : table) names.push_back(entry.name);
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

}  // namespace perft
