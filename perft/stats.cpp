// The statistics count: the walk of every count (perft/search.h) with the
// statistics as its tally, the leaf classifier (perft/leafstats.h) at the
// nodes one ply above the leaves.
#include "perft/stats.h"

#include "perft/leafstats.h"
#include "perft/perft.h"
#include "perft/search.h"
#include "perft/statstable.h"

namespace perft {

namespace {

// The statistics as the walk's tally.
struct StatsTally {
  using Value = Stats;
  static Stats leafParent(CountState &s, int side) {
    Stats st;
    leafStats(s.pos, side, st, s.leafList());
    return st;
  }
  static void add(CountState &s, Stats &sum, const Stats &v) { addStats(sum, v, s.overflowed); }
};

}  // namespace

StatsResult countStatsJob(const Job &job, CountState &state, int side, int depth) {
  state.start(job.board, depth);
  state.placement = placementVerifyKey(state.pos);
  Stats s = Walk<SharedStatsTable, StatsTally>::count(state, side, depth);
  bool over = state.overflowed || !scaleStats(s, job.paths);
  return {s, over};
}

StatsResult countStatsHere(CountState &state, int side, int depth, bool keyKingSquares) {
  uint64_t salt = keyKingSquares ? kingSquaresKey(state.pos) : 0;
  state.pos.hashKey ^= salt;
  Stats s = keyKingSquares ? Walk<KingSquaresKeyed<OwnStatsTable>, StatsTally>::count(state, side, depth)
                           : Walk<OwnStatsTable, StatsTally>::count(state, side, depth);
  state.pos.hashKey ^= salt;
  return {s, state.overflowed};
}

void classifyMove(Position &pos, Move move, Stats &out) {
  classify(pos, move, pos.sideToMove, out);
}

}  // namespace perft
