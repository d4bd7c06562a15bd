// The root loop of a divide: each move made, counted below and taken back.
#include "perft/divide.h"

#include "movegen/generate.h"
#include "perft/perft.h"
#include "position/makemove.h"
#include "position/takeback.h"

bool divide(int side, int depth, const std::function<bool(const RootCount &)> &report,
            const ThreadedCount *threaded) {
  MoveList list;
  generateMoves(side, list);
  if (threaded)
    return countParallel(
        side, depth, true, threaded->threads,
        [&](int group, uint64_t count, bool overflowed) { return report({list[group + 1], count, overflowed}); },
        threaded->progress);
  SavedPosition saved = savePosition();
  for (int i = 1; i <= list[0]; i++) {
    Move move = list[i];
    countOverflowed = false;
    makeMove(move, side);
    // The move is a node of ply 1, tallied as the count tallies its children;
    // at depth 1 that tally is the move's count, and the reply count below it
    // would go to a counter nobody reads, so it is not made.
    plyCount[0] += 1;
    if (depth > 1) perft(side ^ 1, depth - 1, 1);
    RootCount root{move, plyCount[depth - 1], countOverflowed};
    plyCount[depth - 1] = 0;
    restorePosition(saved);
    if (!report(root)) return false;
  }
  return true;
}
