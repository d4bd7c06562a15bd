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
uint64_t plyCount[MAX_DEPTH + 2];
bool countOverflowed;

void clearHashTable() {
  madvise(hashTable, sizeof hashTable, MADV_HUGEPAGE);
  std::memset(hashTable, 0, sizeof hashTable);
}

namespace {

inline void addLeaves(uint64_t &counter, uint64_t n) {
  if (__builtin_add_overflow(counter, n, &counter)) countOverflowed = true;
}

}  // namespace

void perft(int side, int depth, int ply) {
  uint64_t key = probeKey(side, depth);
  uint64_t *slot = &hashTable[key & HASH_MASK];
  uint64_t entry = *slot;
  uint64_t stored = entry & HASH_MASK;
  uint64_t &leaves = plyCount[ply + depth - 1];
  if (((entry ^ key) & ~HASH_MASK) == 0) {
    addLeaves(leaves, stored);
    return;
  }

  MoveList list;
  if (depth <= 1) {
    countMoves(side, list);
    uint64_t n = (uint64_t)list[0];
    if (n > stored) *slot = (key & ~HASH_MASK) | n;
    addLeaves(leaves, n);
    return;
  }

  uint64_t before = leaves;
  generateMoves(side, list);
  int flags = stateFlags;
  // Every child probes its slot first thing: start those reads now, so that
  // they overlap the work on the earlier children.
  const uint64_t *childKeys = &zobrist[((depth - 1) * 2 + (side ^ 1)) << 10];
  for (int i = 1; i <= list[0]; i++) {
    uint64_t childKey = childKeys[flagsAfterMove(list[i], side, flags)] ^ hashKey ^ moveKeyDelta(list[i], side);
    __builtin_prefetch(&hashTable[childKey & HASH_MASK]);
  }
  PositionSnapshot snapshot;
  if (list[0]) saveSnapshot(snapshot, side);
  for (int i = 1; i <= list[0]; i++) {
    plyCount[ply]++;
    makeMove(list[i], side);
    perft(side ^ 1, depth - 1, ply + 1);
    restoreSnapshot(snapshot, side);
    stateFlags = flags;
  }
  // Counts that do not fit the 22 bits, and empty subtrees, are not stored.
  uint64_t diff = leaves - before;
  if (diff <= HASH_MASK && diff > stored) *slot = (key & ~HASH_MASK) | diff;
}
