// What one counting thread works with: its own position, the stacks of the
// walk and the overflow flag. Made once per thread and handed to every count
// it runs, so that no count goes through thread-local globals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "movegen/movelist.h"
#include "perft/stop.h"
#include "position/position.h"

namespace perft {

class CountState {
 public:
  Position pos;
  bool overflowed = false;  // a sum passed 2^64 - 1; the count is then void
  uint64_t placement = 0;   // the placement key of pos under the shared table's second keys
  // The stop of the count under way; the count's owner points it at its
  // count's flag and back at NEVER_STOPPED when the count ends.
  const std::atomic<bool> *stopRequested = &NEVER_STOPPED;

  // The stacks of one ply: its move list and, for each of its moves (by its
  // index in the list), the child's state flags, placement key and probe
  // keys, found before the move is made.
  struct Level {
    MoveList *list;
    int *flags;
    uint64_t *hashes, *keys, *verifies, *placements;
  };

  // Takes the position and makes the stacks big enough for a walk of `plies`
  // from it; they only grow, so that a thread counting many positions sizes
  // them once.
  void start(const Position &from, int plies) {
    pos = from;
    overflowed = false;
    size_t room = moveRoom(from);
    if (room <= roomPerPly && (size_t)plies <= levels.size()) return;
    if (room > roomPerPly) roomPerPly = room;
    size_t depth = std::max((size_t)plies, levels.size()), words = depth * roomPerPly;
    // Default-made, not zeroed: a list's pages are touched only as far as its
    // moves reach.
    if (depth > levels.size()) lists.reset(new MoveList[depth]);
    flags.resize(words);
    hashes.resize(words);
    keys.resize(words);
    verifies.resize(words);
    placements.resize(words);
    levels.resize(depth);
    for (size_t ply = 0; ply < depth; ply++) {
      size_t at = ply * roomPerPly;
      levels[ply] = {&lists[ply], &flags[at], &hashes[at], &keys[at], &verifies[at], &placements[at]};
    }
  }

  Level &level(int ply) { return levels[ply]; }

  // The list of a node one ply above the leaves, which makes no move list of
  // its own, for the evasions of a side in check.
  MoveList &leafList() { return leaves; }

 private:
  size_t roomPerPly = 0;  // the most moves of a ply: the stride of the per-move stacks
  std::unique_ptr<MoveList[]> lists;
  MoveList leaves;
  std::vector<int> flags;
  std::vector<uint64_t> hashes, keys, verifies, placements;
  std::vector<Level> levels;
};

// The calling thread's state, made at its first count.
CountState &threadCountState();

// Adds n to sum; a sum that would pass 2^64 - 1 sets overflowed instead of
// wrapping silently.
inline void addLeaves(uint64_t &sum, uint64_t n, bool &overflowed) {
  if (__builtin_add_overflow(sum, n, &sum)) overflowed = true;
}

}  // namespace perft
