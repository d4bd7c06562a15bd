// The two counting modes. Both add every count they print to total, flush each
// line as it is printed, and return false when a count overflowed (nothing
// wrapped is printed) or standard output could not be written (said once).
#pragma once

#include <cstdint>

// One line per depth 1..depth: "%2d %5d %6llu %11llu".
bool runPerDepth(int depth, uint64_t start, uint64_t &total);

// One line per legal root move, in list order: the move text and ": count".
bool runDivide(int depth, uint64_t &total);

// The closing line: total, milliseconds + 1 and knps.
void printSummary(uint64_t total, uint64_t start);
