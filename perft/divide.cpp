// The entry points of the leaf count, and the root loop of a divide.
#include "perft/divide.h"

#include "perft/perft.h"

bool divide(const Position &pos, int depth, const std::function<bool(const RootCount &)> &report,
            const ThreadedCount *threaded) {
  if (threaded) {
    MoveList list;
    generateMoves(pos, pos.sideToMove, list);
    return countParallel(
        pos, depth, true, threaded->threads,
        [&](int group, uint64_t count, bool overflowed) { return report({list[group], count, overflowed}); },
        threaded->progress);
  }
  CountState &state = threadCountState();
  Position root = pos;
  bool keyKingSquares = kingSquaresHidden(pos);
  auto below = [&](Move move) {
    // At depth 1 the move is the one leaf below itself.
    if (depth == 1) return RootCount{move, 1, false};
    state.start(root, depth - 1);
    uint64_t leaves = countClassic(state, root.sideToMove, depth - 1, keyKingSquares);
    return RootCount{move, leaves, state.overflowed};
  };
  return forEachRootMove(root, below, report);
}

CountResult countDepth(const Position &pos, int depth, const ThreadedCount *threaded) {
  if (!threaded) {
    CountState &state = threadCountState();
    state.start(pos, depth);
    uint64_t leaves = countClassic(state, pos.sideToMove, depth, kingSquaresHidden(pos));
    return {leaves, state.overflowed};
  }
  CountResult result{0, false};
  countParallel(
      pos, depth, false, threaded->threads,
      [&](int, uint64_t count, bool overflowed) {
        result = {count, overflowed};
        return true;
      },
      threaded->progress);
  return result;
}
