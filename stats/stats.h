// Leaf statistics: besides the number of leaves, how many were reached by a
// capture, an en-passant capture, a castling or a promotion, and how many leave
// the side to move in check or checkmated, by the kind of check.
#pragma once

#include <cstdint>
#include <functional>

#include "position/types.h"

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
  // Every other column is at most nodes, so only nodes can overflow first.
  Stats &operator+=(const Stats &o);
  bool operator==(const Stats &o) const = default;
};

// The report's columns in order, and the values of one row.
inline constexpr int STATS_COLUMNS = 15;
extern const char *const statsColumnNames[STATS_COLUMNS];
void statsColumns(const Stats &s, uint64_t out[STATS_COLUMNS]);

// Set when the nodes of a sum passed 2^64 - 1; the statistics are then void.
// One per thread.
extern __thread bool statsOverflowed;

// The statistics table: `bytes` rounded down to a power of two of entries (at
// least one), cleared. Called before the first count.
void initStatsTable(uint64_t bytes);

// Adds the statistics of the leaves `depth` (>= 1) plies below the position,
// side to move, to out. The position and stateFlags are the same on return.
void countStats(int side, int depth, Stats &out);

// Adds the move itself as one leaf, classified, to out: the move must be legal
// for side in the current position, which is the same on return.
void classifyMove(Move move, int side, Stats &out);

// Called in list order for each group (root move in divide mode, else the
// whole count) as soon as it and every group before it are counted; overflowed
// when its nodes passed 2^64 - 1. Returns false to stop the count.
using StatsDone = std::function<bool(int group, const Stats &stats, bool overflowed)>;

// The statistics `depth` plies below the position on `threads` threads over
// the shared table, which must be allocated, the work cut into the jobs of the
// threaded count. Divide mode needs depth >= 2: group i then holds the leaves
// below the i-th root move. Returns false when done stopped the count.
bool countStatsParallel(int side, int depth, bool divide, int threads, const StatsDone &done);

// Multiplies every column by paths; false when the nodes passed 2^64 - 1.
bool scaleStats(Stats &s, uint64_t paths);
