// The statistics count: the columns of perft/statscolumns.h below a position,
// per depth or per root move, on one thread or on several.
#pragma once

#include <cstdint>
#include <functional>

#include "perft/parallel.h"
#include "perft/statscolumns.h"
#include "position/position.h"

struct StatsResult {
  Stats stats;
  bool overflowed;  // the nodes passed 2^64 - 1; the statistics are then void
};

struct RootStats {
  Move move;
  StatsResult result;  // the leaves depth - 1 plies below the move; the move itself at depth 1
};

// The single-thread statistics table: `bytes` rounded down to a power of two
// of 64-byte buckets (at least one), cleared. Called before the first count on one
// thread; false, with no table, when the memory cannot be had.
bool initStatsTable(uint64_t bytes);

// The statistics of the leaves `depth` (>= 1) plies below pos:
// on the calling thread with the statistics table, or, with threaded set, by
// its threads over the shared table, which must be allocated.
StatsResult countStatsDepth(const Position &pos, int depth, const ThreadedCount *threaded = nullptr);

// The statistics below each legal move of the side to move in pos, depth >= 1 plies from
// the position, handed to report in list order (report returns false to stop
// there, and this then returns false). At depth 1 each row is the move itself,
// classified, on the calling thread whatever threaded says.
bool divideStats(const Position &pos, int depth, const std::function<bool(const RootStats &)> &report,
                 const ThreadedCount *threaded = nullptr);

// Adds the move itself as one leaf, classified, to out: the move must be legal
// in pos, which is the same on return.
void classifyMove(Position &pos, Move move, Stats &out);
