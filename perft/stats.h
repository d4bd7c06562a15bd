// Leaf statistics: besides the number of leaves, how many were reached by a
// capture, an en-passant capture, a castling or a promotion, and how many leave
// the side to move in check or checkmated, by the kind of check.
#pragma once

#include <cstdint>
#include <functional>

#include "perft/parallel.h"
#include "position/position.h"

// Kinds of check, by the pieces giving it: the moved piece alone (for castling
// the rook, for a promotion the new piece); one piece that did not move; the
// moved piece and one other; two pieces, neither of which moved.
enum CheckKind : int { DIRECT = 0, SINGLE_DISCOVERED = 1, DIRECT_DISCOVERED = 2, DOUBLE_DISCOVERED = 3 };

struct Stats {
  uint64_t nodes = 0, captures = 0, enpassants = 0, castles = 0, promotions = 0;
  uint64_t checks[4] = {};  // in check and not mated, by CheckKind
  uint64_t mates[4] = {};   // checkmated, by CheckKind

  uint64_t totalChecks() const { return checks[0] + checks[1] + checks[2] + checks[3]; }
  uint64_t totalMates() const { return mates[0] + mates[1] + mates[2] + mates[3]; }
  bool operator==(const Stats &o) const = default;
};

// Adds o to sum, column by column; every other column is at most nodes, so
// only nodes can pass 2^64 - 1 first, and then overflowed is set.
void addStats(Stats &sum, const Stats &o, bool &overflowed);

// Multiplies every column by paths; false when the nodes passed 2^64 - 1.
bool scaleStats(Stats &s, uint64_t paths);

// The report's columns in order, and the values of one row.
inline constexpr int STATS_COLUMNS = 15;
extern const char *const statsColumnNames[STATS_COLUMNS];
void statsColumns(const Stats &s, uint64_t out[STATS_COLUMNS]);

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

// The statistics of the leaves `depth` (>= 1) plies below pos, side to move:
// on the calling thread with the statistics table, or, with threaded set, by
// its threads over the shared table, which must be allocated.
StatsResult countStatsDepth(const Position &pos, int side, int depth, const ThreadedCount *threaded = nullptr);

// The statistics below each legal move of side in pos, depth >= 1 plies from
// the position, handed to report in list order (report returns false to stop
// there, and this then returns false). At depth 1 each row is the move itself,
// classified, on the calling thread whatever threaded says.
bool divideStats(const Position &pos, int side, int depth, const std::function<bool(const RootStats &)> &report,
                 const ThreadedCount *threaded = nullptr);

// Adds the move itself as one leaf, classified, to out: the move must be legal
// for side in pos, which is the same on return.
void classifyMove(Position &pos, Move move, int side, Stats &out);
