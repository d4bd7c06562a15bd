// The published suites installed with perft-suite, found by their names.
#pragma once

#include <string>
#include <vector>

namespace perft {

// The folders that may hold the installed suites, in the order they are
// searched: the install prefix's share/perft seen from the executable's own
// folder, then share/perft beside the executable (the build tree).
std::vector<std::string> suiteFolders();

// The file that perft-suite reads for FILE: FILE itself when it exists or
// names a path, otherwise the installed suite of that name, with or without
// its .epd; FILE again when there is none, so that reading it says why.
std::string findSuite(const std::string &file);

// Prints the installed suites, a line each: name, positions and path. Returns
// the exit status.
int listSuites();

}  // namespace perft
