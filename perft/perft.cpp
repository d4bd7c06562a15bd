// Depth-first leaf count: the last ply is counted without making its moves,
// and subtree counts are kept by probe key so that transpositions are counted
// once.
#include "perft/perft.h"

#include <sys/mman.h>

#include <cstring>

#include "movegen/count.h"
#include "movegen/generate.h"
#include "position/makemove.h"

// Aligned to 2 MiB so that the kernel can back it with huge pages: every probe
// is a random access, and with 4 KiB pages most of them also miss the TLB.
alignas(1 << 21) uint64_t hashTable[HASH_ENTRIES];
__thread uint64_t plyCount[MAX_DEPTH + 2];
__thread bool countOverflowed;

void clearHashTable() {
  madvise(hashTable, sizeof hashTable, MADV_HUGEPAGE);
  std::memset(hashTable, 0, sizeof hashTable);
}

namespace {

// One move list per ply, with each move's child hash key and flags, so that a
// level of the recursion costs a few words of stack rather than a list.
__thread MoveList moveStack[MAX_DEPTH + 2];
__thread uint64_t childHashes[MAX_DEPTH + 2][MAX_MOVES + 1];
__thread int childFlags[MAX_DEPTH + 2][MAX_MOVES + 1];

inline void addLeaves(uint64_t &counter, uint64_t n) {
  if (__builtin_add_overflow(counter, n, &counter)) countOverflowed = true;
}

inline bool isHit(uint64_t entry, uint64_t key) { return ((entry ^ key) & ~HASH_MASK) == 0; }

// A depth-1 node that missed: its legal moves, stored when the count is larger
// than the one its slot held.
inline void countLeafParent(int side, int ply, uint64_t key, uint64_t *slot, uint64_t stored, uint64_t &leaves) {
  countMoves(side, moveStack[ply]);
  uint64_t n = (uint64_t)moveStack[ply][0];
  if (n > stored) *slot = (key & ~HASH_MASK) | n;
  addLeaves(leaves, n);
}

// A node of depth 2 or more whose probe missed. The children's keys are known
// before their moves are made, so all their slots are fetched at once, and a
// child found in the table is counted without making its move. countBelow in
// perft/parallel.cpp walks the tree the same way over the shared table; the
// two stay apart because this one keeps the classic table's 22-bit entries and
// replacement rule, which the default output depends on, at full speed.
void expand(int side, int depth, int ply, uint64_t key, uint64_t *slot, uint64_t stored) {
  uint64_t &leaves = plyCount[ply + depth - 1];
  uint64_t before = leaves;
  MoveList &list = moveStack[ply];
  generateMoves(side, list);
  int n = list[0];
  int flags = stateFlags;
  uint64_t *hashes = childHashes[ply];
  int *childFlagsOf = childFlags[ply];
  const uint64_t *childBase = &zobrist[((depth - 1) * 2 + (side ^ 1)) << 10];
  for (int i = 1; i <= n; i++) {
    hashes[i] = hashKey ^ moveKeyDelta(list[i], side);
    childFlagsOf[i] = flagsAfterMove(list[i], side, flags);
    __builtin_prefetch(&hashTable[(childBase[childFlagsOf[i]] ^ hashes[i]) & HASH_MASK]);
  }
  PositionSnapshot snapshot;
  if (n) saveSnapshot(snapshot, side);
  for (int i = 1; i <= n; i++) {
    plyCount[ply]++;
    uint64_t childKey = childBase[childFlagsOf[i]] ^ hashes[i];
    uint64_t *childSlot = &hashTable[childKey & HASH_MASK];
    uint64_t entry = *childSlot;
    if (isHit(entry, childKey)) {
      addLeaves(leaves, entry & HASH_MASK);
      continue;
    }
    moveBoards(list[i], side);
    hashKey = hashes[i];
    stateFlags = childFlagsOf[i];
    if (depth == 2)
      countLeafParent(side ^ 1, ply + 1, childKey, childSlot, entry & HASH_MASK, leaves);
    else
      expand(side ^ 1, depth - 1, ply + 1, childKey, childSlot, entry & HASH_MASK);
    restoreSnapshot(snapshot, side);
    stateFlags = flags;
  }
  // Counts that do not fit the 22 bits, and empty subtrees, are not stored.
  uint64_t diff = leaves - before;
  if (diff <= HASH_MASK && diff > stored) *slot = (key & ~HASH_MASK) | diff;
}

}  // namespace

void perft(int side, int depth, int ply) {
  uint64_t key = probeKey(side, depth);
  uint64_t *slot = &hashTable[key & HASH_MASK];
  uint64_t entry = *slot;
  uint64_t &leaves = plyCount[ply + depth - 1];
  if (isHit(entry, key))
    addLeaves(leaves, entry & HASH_MASK);
  else if (depth <= 1)
    countLeafParent(side, ply, key, slot, entry & HASH_MASK, leaves);
  else
    expand(side, depth, ply, key, slot, entry & HASH_MASK);
}
