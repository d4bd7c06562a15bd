// The statistics' columns: the leaves, how many were reached by a capture, an
// en-passant capture, a castling or a promotion, and how many leave the side
// to move in check or checkmated, by the kind of check; their sums and the
// report's order.
#pragma once

#include <cstdint>

namespace perft {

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
// only nodes can pass 2^64 - 1 first, and then overflowed is set. Inline: the
// walk adds every child's statistics.
inline void addStats(Stats &sum, const Stats &o, bool &overflowed) {
  if (__builtin_add_overflow(sum.nodes, o.nodes, &sum.nodes)) overflowed = true;
  sum.captures += o.captures;
  sum.enpassants += o.enpassants;
  sum.castles += o.castles;
  sum.promotions += o.promotions;
  for (int i = 0; i < 4; i++) {
    sum.checks[i] += o.checks[i];
    sum.mates[i] += o.mates[i];
  }
}

// Multiplies every column by paths; false when the nodes passed 2^64 - 1.
bool scaleStats(Stats &s, uint64_t paths);

// The report's columns in order, and the values of one row.
inline constexpr int STATS_COLUMNS = 15;
extern const char *const statsColumnNames[STATS_COLUMNS];
void statsColumns(const Stats &s, uint64_t out[STATS_COLUMNS]);

}  // namespace perft
