// What perft-compare prints: the path down to the fault, the position with its
// diagram and the moves that differ, as text or as one JSON document.
#pragma once

#include "compare/options.h"
#include "compare/search.h"

namespace perft {

// Prints the finding: the report on standard output, an engine's failure on
// standard error.
void printReport(const CompareOptions &o, const Finding &f);

// Prints the finding, finishes the output and returns the exit status: 0
// equal, 1 a difference, 2 the engine could not be used.
int report(const CompareOptions &o, const Finding &f);

}  // namespace perft
