// What one counting thread works with: its own position, the stacks of the
// walk and the overflow flag. Made once per thread and handed to every count
// it runs, so that no count goes through thread-local globals.
#pragma once

#include <cstdint>
#include <vector>

#include "movegen/movelist.h"
#include "position/position.h"

class CountState {
 public:
  Position pos;
  bool overflowed = false;  // a sum passed 2^64 - 1; the count is then void
  uint64_t placement = 0;   // the placement key of pos under the shared table's second keys

  // Takes the position and makes the stacks big enough for a walk of `plies`
  // from it; they only grow, so that a thread counting many positions sizes
  // them once.
  void start(const Position &from, int plies) {
    pos = from;
    overflowed = false;
    size_t room = moveRoom(from) + 1;
    if (room > listWords) listWords = room;
    size_t words = plies * listWords;
    if (words > lists.size() || scratch.size() < 2 * listWords) {
      lists.resize(words);
      flags.resize(words);
      hashes.resize(words);
      keys.resize(words);
      verifies.resize(words);
      placements.resize(words);
      scratch.resize(2 * listWords);
      leafLists = scratch.data();
      replyLists = leafLists + listWords;
    }
  }

  // The move list of a ply and, for each of its moves, the child's placement
  // key, probe keys and state flags, found before the move is made.
  int *list(int ply) { return &lists[ply * listWords]; }
  uint64_t *childHashes(int ply) { return &hashes[ply * listWords]; }
  uint64_t *childKeys(int ply) { return &keys[ply * listWords]; }
  uint64_t *childVerifies(int ply) { return &verifies[ply * listWords]; }
  uint64_t *childPlacements(int ply) { return &placements[ply * listWords]; }
  int *childFlags(int ply) { return &flags[ply * listWords]; }

  // The lists of the nodes one ply above the leaves, which make no move list
  // of their own: one for the evasions of a side in check, one for the
  // replies to a move made there.
  int *leafList() { return leafLists; }
  int *replyList() { return replyLists; }

 private:
  size_t listWords = 0;
  std::vector<int> lists, flags, scratch;
  int *leafLists = nullptr, *replyLists = nullptr;
  std::vector<uint64_t> hashes, keys, verifies, placements;
};

// The calling thread's state, made at its first count.
CountState &threadCountState();

// Adds n to sum; a sum that would pass 2^64 - 1 sets overflowed instead of
// wrapping silently.
inline void addLeaves(uint64_t &sum, uint64_t n, bool &overflowed) {
  if (__builtin_add_overflow(sum, n, &sum)) overflowed = true;
}
