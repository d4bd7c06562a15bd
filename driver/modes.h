// The two counting modes. Both add every count they print to total, flush each
// line as it is printed, and return false when a count overflowed (nothing
// wrapped is printed) or standard output could not be written (said once); a
// sum that passes 2^64 - 1 only voids the total, every count that fits being
// printed.
// The counter, its tables ready for pos (Counter::prepare), counts on one
// thread or on its threads; a progress line goes to standard error when it is
// a terminal and a count takes more than a second or two.
#pragma once

#include <cstdint>
#include <string>

#include "perft/counter.h"
#include "position/position.h"

namespace perft {

// The sum of the counts of a report, void when it passed 2^64 - 1.
struct Total {
  uint64_t nodes = 0;
  bool overflowed = false;
  // Adds count; false, with the message that no count past 2^64 - 1 is
  // printed, when the count itself overflowed.
  bool add(uint64_t count, bool countOverflowed);
  // The total for the summary; false, with the message that the sum of the
  // counts cannot be printed, when it is void.
  bool printable() const;
};

// One line per depth 1..depth of pos: "%2d %5d %6llu %11llu".
bool runPerDepth(Counter &counter, const Position &pos, int depth, uint64_t start, Total &total);

// How the divide lines are written: the move as "Pe2-e4: 20", with uciText as
// "e2e4: 20", with perftree as "e2e4 20" (the perftree tool's script lines);
// in list order, each as soon as it is counted, or with sorted all at the end
// in the order of their UCI text, so that two programs' divides compare with
// diff.
struct DivideFormat {
  bool uciText = false;
  bool perftree = false;
  bool sorted = false;
};

// One line per legal root move of pos, depth >= 1.
bool runDivide(Counter &counter, const Position &pos, int depth, Total &total, DivideFormat format = {});

bool refuseOverflow();

// The closing line: total, milliseconds + 1 and knps; false, with the
// message instead of the line, when the total is void.
bool printSummary(const Total &total, uint64_t start);

}  // namespace perft
