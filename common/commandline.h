// The one reader of the programs' command lines: each program declares its
// options in a table, and every argument is read against it, an option's
// value given as "--name value" or "--name=value".
#pragma once

#include <string>
#include <vector>

namespace perft {

struct OptionEntry {
  const char *name;
  bool takesValue = false;
  // Said after "--name needs a value" when the value is missing.
  const char *whatValue = "";
};
using OptionTable = std::vector<OptionEntry>;

// Which arguments outside a table are options it does not know rather than
// positional ones: none, any "-x", or any "--x".
enum class Unknown { NONE, ONE_DASH, TWO_DASHES };

struct Argument {
  enum Kind { POSITIONAL, OPTION, UNKNOWN_OPTION, MISSING_VALUE };
  Kind kind = POSITIONAL;
  const OptionEntry *option = nullptr;  // OPTION and MISSING_VALUE
  const char *value = nullptr;         // an OPTION's value, when it takes one
  char *text = nullptr;                // the argument as given
  bool is(const char *name) const;
  // "--name needs a value", and what the value is.
  std::string missingValue() const;
};

// A refused command line: its message, which each program prints in its own
// form and maps to its documented exit status in one place.
struct UsageError {
  std::string message;
};

// Reads argv[i] against table; i moves past a value taken from the next
// argument. A flag given "=value" is an option the table does not know.
Argument readArgument(int argc, char **argv, int &i, const OptionTable &table, Unknown unknown);

// The names of table, then those of more, for the nearest option to a typing error.
std::vector<std::string> optionNames(const OptionTable &table, const std::vector<std::string> &more);

}  // namespace perft
