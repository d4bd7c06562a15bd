// The statistics count: the columns of perft/statscolumns.h below a position,
// on the calling thread with the statistics' own table or for one job of a
// threaded count over the shared table. The counts are asked of the Counter
// (perft/counter.h), which owns the tables.
#pragma once

#include <cstdint>

#include "perft/jobs.h"
#include "perft/statscolumns.h"
#include "perft/state.h"

namespace perft {

struct StatsResult {
  Stats stats;
  bool overflowed = false;  // the nodes passed 2^64 - 1; the statistics are then void
  bool stopped = false;     // ended by its stop before its end, and void
};

struct RootStats {
  Move move;
  StatsResult result;  // the leaves depth - 1 plies below the move; the move itself at depth 1
};

// The single-thread statistics table: `bytes` rounded down to a power of two
// of 64-byte buckets (at least one), cleared; false, with no table, when the
// memory cannot be had.
bool allocateStatsTable(uint64_t bytes);
bool statsTableAllocated();

// The statistics of the leaves `depth` (>= 1) plies below the state's
// position, side to move, on the calling thread with the statistics' own
// table; with keyKingSquares (kingSquaresHidden of the start) the keys hold
// the king squares too.
StatsResult countStatsHere(CountState &state, int side, int depth, bool keyKingSquares);

// The statistics of one job of a threaded count over the shared table, times
// its paths.
StatsResult countStatsJob(const Job &job, CountState &state, int side, int depth);

// Adds the move itself as one leaf, classified, to out: the move must be legal
// in pos, which is the same on return.
void classifyMove(Position &pos, Move move, Stats &out);

}  // namespace perft
