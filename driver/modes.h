// The two counting modes. Both add every count they print to total and return
// false when a count overflowed (nothing wrapped is printed).
#pragma once

#include <cstdint>

// One line per depth 1..depth: "%2d %5d %6llu %11llu".
bool runPerDepth(int depth, uint64_t start, uint64_t &total);

// One line per legal root move, in list order: the move text and ": count".
bool runDivide(int depth, uint64_t &total);

// The same two reports counted by `threads` threads over the shared table,
// which must be allocated. A progress line goes to standard error when it is a
// terminal and a count takes more than a second or two.
bool runPerDepthShared(int depth, int threads, uint64_t start, uint64_t &total);
bool runDivideShared(int depth, int threads, uint64_t &total);

// The closing line: total, milliseconds + 1 and knps.
void printSummary(uint64_t total, uint64_t start);
