// The nearest of a tool's options to one it does not know, for the refusal
// of a typing error: "--thread" is most likely --threads.
#pragma once

#include <string>
#include <vector>

namespace perft {

// The option of known nearest to given (its name before any "="), or "" when
// none is near enough to have been meant: at most two letters added, dropped,
// changed or swapped, fewer for a short name, or given is the start of just
// one of them.
std::string nearestOption(const std::string &given, const std::vector<std::string> &known);

// "unknown option \"GIVEN\"", with "; did you mean OPTION?" when one is near;
// given made printable and cut as clip does.
std::string unknownOption(const std::string &given, const std::vector<std::string> &known);

}  // namespace perft
