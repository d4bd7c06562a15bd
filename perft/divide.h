// The count below each root move, the numbers of a divide report.
#pragma once

#include <functional>

#include "perft/parallel.h"
#include "position/types.h"

struct RootCount {
  Move move;
  uint64_t count;   // the leaves depth - 1 plies below the move; 1 at depth 1
  bool overflowed;  // the count passed 2^64 - 1 and is void
};

// Counts below each legal move of side, depth >= 1 plies from the position,
// and hands each count to report in list order, with the position as it was;
// report returns false to stop there, and divide then returns false. Each
// count is added to plyCount[depth - 1] as it stands (0 outside the tests of
// the overflow) and read from there; countOverflowed is cleared before each.
//
// With threaded set, its threads count over the shared table, which must be
// allocated, and report is called on the calling thread as each count and all
// before it are known; plyCount is then left alone.
bool divide(int side, int depth, const std::function<bool(const RootCount &)> &report,
            const ThreadedCount *threaded = nullptr);
