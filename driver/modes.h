// The two counting modes. Both add every count they print to total, flush each
// line as it is printed, and return false when a count overflowed (nothing
// wrapped is printed) or standard output could not be written (said once).
// With threads 0 the count is the single-thread one with the classic table;
// otherwise that many threads count over the shared table, which must be
// allocated, and a progress line goes to standard error when it is a terminal
// and a count takes more than a second or two.
#pragma once

#include <cstdint>

// One line per depth 1..depth: "%2d %5d %6llu %11llu".
bool runPerDepth(int depth, uint64_t start, uint64_t &total, int threads = 0);

// One line per legal root move, in list order: the move text ("Pe2-e4", or
// with uciText "e2e4") and ": count".
bool runDivide(int depth, uint64_t &total, bool uciText = false, int threads = 0);

// The closing line: total, milliseconds + 1 and knps.
void printSummary(uint64_t total, uint64_t start);
