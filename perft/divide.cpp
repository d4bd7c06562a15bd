// The root loop of a divide: each move made, counted below and taken back.
#include "perft/divide.h"

#include "perft/perft.h"

bool divide(int side, int depth, const std::function<bool(const RootCount &)> &report,
            const ThreadedCount *threaded) {
  if (threaded) {
    MoveList list;
    generateMoves(side, list);
    return countParallel(
        side, depth, true, threaded->threads,
        [&](int group, uint64_t count, bool overflowed) { return report({list[group + 1], count, overflowed}); },
        threaded->progress);
  }
  auto below = [&](Move move) {
    countOverflowed = false;
    // The move is a node of ply 1, tallied as the count tallies its children;
    // at depth 1 that tally is the move's count, and the reply count below it
    // would go to a counter nobody reads, so it is not made.
    plyCount[0] += 1;
    if (depth > 1) perft(side ^ 1, depth - 1, 1);
    RootCount root{move, plyCount[depth - 1], countOverflowed};
    plyCount[depth - 1] = 0;
    return root;
  };
  return forEachRootMove(side, below, report);
}

uint64_t countDepth(int side, int depth, bool &overflowed, const ThreadedCount *threaded) {
  if (!threaded) {
    countOverflowed = false;
    plyCount[depth - 1] = 0;
    perft(side, depth, 0);
    overflowed = countOverflowed;
    return plyCount[depth - 1];
  }
  uint64_t count = 0;
  countParallel(
      side, depth, false, threaded->threads,
      [&](int, uint64_t c, bool o) {
        count = c;
        overflowed = o;
        return true;
      },
      threaded->progress);
  return count;
}
