// The classic table: one word per entry, the key's high bits over the count,
// with its replacement rule; every node is probed, those one ply above the
// leaves in the pairs only in a count of 3 or less (countClassic), in a
// deeper one in a quarter of their own. A key may sit in either slot of its
// pair: the two share a cache line, so the second costs no miss.
#include "perft/perft.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "perft/search.h"

// Aligned to 2 MiB so that the kernel can back it with huge pages: every probe
// is a random access, and with 4 KiB pages most of them also miss the TLB.
alignas(1 << 21) uint64_t hashTable[HASH_ENTRIES];

namespace {

uint64_t generationKey = 0;
uint64_t generations = 0;

// Its keys are those of its data model. A count that overflowed starts a new
// generation (countClassic), so that the walk need not check for it.
template <bool LEAF_PARENTS>
struct ClassicTable : PlainTable {
  static constexpr bool FORGETS_OVERFLOWED_COUNTS = true;
  static constexpr bool PROBES_LEAF_PARENTS = LEAF_PARENTS;
  using Slot = uint64_t *;
  using Stored = uint64_t;

  static Slot slot(uint64_t key) { return hashPair(key); }
  // stored: the smaller count of the pair, over which of the two holds it.
  static bool find(Slot slot, uint64_t key, uint64_t, uint64_t &count, Stored &stored) {
    uint64_t tag = entryTag(key), first = slot[0], second = slot[1];
    if ((first & ~ENTRY_COUNT_MASK) == tag) {
      count = first & ENTRY_COUNT_MASK;
      return true;
    }
    if ((second & ~ENTRY_COUNT_MASK) == tag) {
      count = second & ENTRY_COUNT_MASK;
      return true;
    }
    uint64_t c0 = first & ENTRY_COUNT_MASK, c1 = second & ENTRY_COUNT_MASK;
    stored = c0 <= c1 ? c0 << 1 : c1 << 1 | 1;
    return false;
  }
  // A count replaces the smaller of the two its pair held when probed only
  // when it is larger, whatever keys they belonged to; counts that do not fit
  // the 21 bits, and empty subtrees, are not stored.
  static void keep(Slot slot, uint64_t key, uint64_t, Stored stored, uint64_t count) {
    if (count <= ENTRY_COUNT_MASK && count > stored >> 1) slot[stored & 1] = entryTag(key) | count;
  }
  // The leaf parents' quarter (perft/perft.h): the last one to reach a slot
  // takes it.
  static constexpr bool KEEPS_LEAF_PARENTS_APART = !LEAF_PARENTS;
  static uint64_t *leafParentSlot(uint64_t key) { return ::leafParentSlot(key); }
  static bool findLeafParent(uint64_t key, uint64_t &count) {
    uint64_t entry = *leafParentSlot(key);
    count = entry & LEAF_COUNT_MASK;
    return ((entry ^ key) & ~LEAF_COUNT_MASK) == 0 && count;
  }
  static void keepLeafParent(uint64_t key, uint64_t count) {
    if (count && count <= LEAF_COUNT_MASK) *leafParentSlot(key) = leafParentEntry(key, count);
  }
};

// From this depth on the leaf parents are kept in their own quarter rather
// than in the pairs: a deep count has far more of them than the table has
// slots, so that their probes there would mostly miss the caches and the
// table, and their entries push out those of larger subtrees. Measured at
// depths 5 and 6: with the quarter from depth 6 on only, counts of 5 took
// 1.09 to 1.23 times as long; from depth 2 on, no count was faster.
constexpr int LEAF_PARENTS_UNPROBED_DEPTH = 4;

template <class Table>
uint64_t countOver(CountState &state, int side, int depth, bool keyKingSquares) {
  return keyKingSquares ? Walk<KingSquaresKeyed<Table>, LeafTally>::count(state, side, depth)
                        : Walk<Table, LeafTally>::count(state, side, depth);
}

// Set by the first clear: from then on the table's pages are the process's.
std::atomic<bool> classicTableReady{false};
std::mutex classicTableReadying;

}  // namespace

void clearHashTable() {
  madvise(hashTable, sizeof hashTable, MADV_HUGEPAGE);
  std::memset(hashTable, 0, sizeof hashTable);
  classicTableReady.store(true, std::memory_order_release);
}

void readyClassicTable() {
  if (classicTableReady.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(classicTableReadying);
  if (!classicTableReady.load(std::memory_order_relaxed)) clearHashTable();
}

void newHashGeneration() {
  // splitmix64 of the generation's number: any two generations' keys differ in
  // about half their bits.
  uint64_t z = ++generations * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  generationKey = z ^ (z >> 31);
}

bool kingSquaresHidden(const Position &pos) {
  int side = pos.sideToMove;
  Position p = pos;
  if (positionProblems(p)) return true;
  for (int c = 0; c < 2; c++)
    if (!(pos.pieceBoards[KING] & squareBit[pos.kingSquare[c]] & pos.colourBoards[c])) return true;
  int ep = pos.stateFlags & EP_MASK;
  if (!ep) return false;
  Bitboard stepper = squareBit[doubleStepper(ep)];
  p.pieceBoards[PAWN] &= ~stepper;
  p.colourBoards[side ^ 1] &= ~stepper;
  p.occupied &= ~stepper;
  return isAttacked(p, p.kingSquare[side], side);
}

uint64_t countClassic(CountState &state, int side, int depth, bool keyKingSquares, int wholeDepth) {
  if (depth >= CLASSIC_READY_DEPTH) readyClassicTable();
  uint64_t salt = generationKey ^ (keyKingSquares ? kingSquaresKey(state.pos) : 0);
  state.pos.hashKey ^= salt;
  uint64_t leaves = std::max(depth, wholeDepth) < LEAF_PARENTS_UNPROBED_DEPTH ? countOver<ClassicTable<true>>(state, side, depth, keyKingSquares)
                                                        : countOver<ClassicTable<false>>(state, side, depth, keyKingSquares);
  state.pos.hashKey ^= salt;
  if (state.overflowed) newHashGeneration();
  return leaves;
}
