// The entry points of the leaf count, and the root loop of a divide.
#include "perft/divide.h"

#include "perft/perft.h"

bool divide(const Position &pos, int side, int depth, const std::function<bool(const RootCount &)> &report,
            const ThreadedCount *threaded) {
  if (threaded) {
    MoveList list;
    generateMoves(pos, side, list);
    return countParallel(
        pos, side, depth, true, threaded->threads,
        [&](int group, uint64_t count, bool overflowed) { return report({list[group], count, overflowed}); },
        threaded->progress);
  }
  CountState &state = threadCountState();
  Position root = pos;
  bool keyKingSquares = kingSquaresHidden(pos, side);
  auto below = [&](Move move) {
    // At depth 1 the move is the one leaf below itself.
    if (depth == 1) return RootCount{move, 1, false};
    state.start(root, depth - 1);
    uint64_t leaves = countClassic(state, side ^ 1, depth - 1, keyKingSquares);
    return RootCount{move, leaves, state.overflowed};
  };
  return forEachRootMove(root, side, below, report);
}

CountResult countDepth(const Position &pos, int side, int depth, const ThreadedCount *threaded) {
  if (!threaded) {
    CountState &state = threadCountState();
    state.start(pos, depth);
    uint64_t leaves = countClassic(state, side, depth, kingSquaresHidden(pos, side));
    return {leaves, state.overflowed};
  }
  CountResult result{0, false};
  countParallel(
      pos, side, depth, false, threaded->threads,
      [&](int, uint64_t count, bool overflowed) {
        result = {count, overflowed};
        return true;
      },
      threaded->progress);
  return result;
}
