// The statistics count: the walk of every count (perft/search.h) with the
// statistics as its tally, the leaf classifier (perft/leafstats.h) at the
// nodes one ply above the leaves.
#include "perft/stats.h"

#include <vector>

#include "perft/leafstats.h"
#include "perft/perft.h"
#include "perft/search.h"
#include "perft/statstable.h"
#include "perft/walk.h"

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

// The statistics of one job of the threaded count, times its paths.
StatsResult countJob(const Job &job, CountState &state, int side, int depth) {
  state.start(job.board, depth);
  state.placement = placementVerifyKey(state.pos);
  Stats s = Walk<SharedStatsTable, StatsTally>::count(state, side, depth);
  bool over = state.overflowed || !scaleStats(s, job.paths);
  return {s, over};
}

// The statistics on threads, one result per group handed to done in order.
bool countStatsParallel(const Position &pos, int depth, bool divide, const ThreadedCount &threaded,
                        const std::function<bool(int group, const StatsResult &)> &done) {
  std::vector<StatsResult> results;
  std::vector<int> groupOf;
  auto count = [&results](const Job &job, size_t index, CountState &state, int jobSide, int jobDepth, bool &over) {
    results[index] = countJob(job, state, jobSide, jobDepth);
    over = results[index].overflowed;
    return results[index].stats.nodes;
  };
  // The jobs of a group are consecutive: each group's sum starts where the
  // one before it ended.
  size_t next = 0;
  auto groupDone = [&](int group, uint64_t, bool overflowed) {
    StatsResult sum{{}, overflowed};
    for (; next < results.size() && groupOf[next] == group; next++)
      addStats(sum.stats, results[next].stats, sum.overflowed);
    return done(group, sum);
  };
  return runJobs(pos, depth, divide, threaded.threads, count, groupDone, threaded.progress,
                 [&](const std::vector<Job> &jobs) {
    results.assign(jobs.size(), StatsResult{});
    groupOf.clear();
    for (const Job &job : jobs) groupOf.push_back(job.group);
  });
}

// The statistics of the state's position on the calling thread; with
// keyKingSquares, as countClassic's.
StatsResult countStatsHere(CountState &state, int side, int depth, bool keyKingSquares) {
  uint64_t salt = keyKingSquares ? kingSquaresKey(state.pos) : 0;
  state.pos.hashKey ^= salt;
  Stats s = keyKingSquares ? Walk<KingSquaresKeyed<OwnStatsTable>, StatsTally>::count(state, side, depth)
                           : Walk<OwnStatsTable, StatsTally>::count(state, side, depth);
  state.pos.hashKey ^= salt;
  return {s, state.overflowed};
}

}  // namespace

void classifyMove(Position &pos, Move move, Stats &out) {
  classify(pos, move, pos.sideToMove, out);
}

StatsResult countStatsDepth(const Position &pos, int depth, const ThreadedCount *threaded) {
  if (threaded) {
    StatsResult result{};
    countStatsParallel(pos, depth, false, *threaded, [&](int, const StatsResult &r) {
      result = r;
      return true;
    });
    return result;
  }
  CountState &state = threadCountState();
  state.start(pos, depth);
  return countStatsHere(state, pos.sideToMove, depth, kingSquaresHidden(pos));
}

bool divideStats(const Position &pos, int depth, const std::function<bool(const RootStats &)> &report,
                 const ThreadedCount *threaded) {
  Position root = pos;
  if (threaded && depth > 1) {
    MoveList roots;
    generateMoves(root, root.sideToMove, roots);
    return countStatsParallel(root, depth, true, *threaded, [&](int group, const StatsResult &r) {
      return report({roots[group], r});
    });
  }
  CountState &state = threadCountState();
  bool keyKingSquares = kingSquaresHidden(pos);
  auto below = [&](Move move) {
    RootStats row{move, {{}, false}};
    if (depth > 1) {
      state.start(root, depth - 1);
      row.result = countStatsHere(state, root.sideToMove, depth - 1, keyKingSquares);
    }
    return row;
  };
  // A leaf at the root is the move itself, classified with the position
  // before it.
  auto classified = [&](RootStats row) {
    if (depth == 1) classifyMove(root, row.move, row.result.stats);
    return report(row);
  };
  return forEachRootMove(root, below, classified);
}
