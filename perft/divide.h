// The counts the front ends ask for, each one call that returns its result:
// the leaves of one depth, and the count below each root move (the numbers of
// a divide report), by the single-thread search or by threads.
#pragma once

#include <functional>

#include "perft/parallel.h"
#include "perft/walk.h"

struct CountResult {
  uint64_t leaves;
  bool overflowed;  // the count passed 2^64 - 1 and is void
};

struct RootCount {
  Move move;
  uint64_t count;   // the leaves depth - 1 plies below the move; 1 at depth 1
  bool overflowed;  // the count passed 2^64 - 1 and is void
};

// Counts below each legal move of the side to move in pos, depth >= 1 plies from the
// position, and hands each count to report in list order; report returns
// false to stop there, and divide then returns false.
//
// With threaded set, its threads count over the shared table, which must be
// allocated, and report is called on the calling thread as each count and all
// before it are known.
bool divide(const Position &pos, int depth, const std::function<bool(const RootCount &)> &report,
            const ThreadedCount *threaded = nullptr);

// The leaves depth (>= 1) plies below pos: by the single-thread
// search with the classic table, or, with threaded set, by its threads over
// the shared table.
CountResult countDepth(const Position &pos, int depth, const ThreadedCount *threaded = nullptr);
