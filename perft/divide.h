// The count below each root move, the numbers of a divide report, and the
// count of one depth, each by the single-thread search or by threads.
#pragma once

#include <functional>

#include "movegen/generate.h"
#include "perft/parallel.h"
#include "position/makemove.h"
#include "position/takeback.h"

// The root loop of every divide: each legal move of side in list order is
// made, below(move) counts with it on the board, the move is taken back, and
// report(what below returned) runs with the position as it was; report returns
// false to stop there, and then so does this.
template <class Below, class Report>
bool forEachRootMove(int side, Below &&below, Report &&report) {
  MoveList list;
  generateMoves(side, list);
  SavedPosition saved = savePosition();
  for (int i = 1; i <= list[0]; i++) {
    makeMove(list[i], side);
    auto result = below(list[i]);
    restorePosition(saved);
    if (!report(result)) return false;
  }
  return true;
}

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

// The leaves depth plies below the position: by the single-thread search from
// plyCount[depth - 1] = 0, or, with threaded set, by its threads over the
// shared table. overflowed tells whether the count passed 2^64 - 1.
uint64_t countDepth(int side, int depth, bool &overflowed, const ThreadedCount *threaded = nullptr);
