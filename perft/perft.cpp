// The classic table: one word per entry, the key's high bits over the count,
// eight to a bucket of one cache line, with its replacement rule; every node is
// probed, those one ply above the leaves in the buckets only in a count of 3
// or less (countClassic), in a deeper one in a quarter of their own. Every
// slot of a bucket shares the one miss of its line.
#include "perft/perft.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "perft/search.h"

namespace perft {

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
  static constexpr bool DROPS_UNUSABLE_EP = true;
  using Slot = uint64_t *;
  using Stored = uint64_t;

  static Slot slot(uint64_t key) { return hashBucket(key); }
  // stored: the slot of the smallest count of those a narrow count may take.
  static bool find(Slot bucket, uint64_t key, uint64_t, uint64_t &count, Stored &stored) {
    uint64_t tag = entryTag(key);
    bool wide = holdsWideEntry(bucket);
    int slots = wide ? WIDE_SLOT : BUCKET_SLOTS;
    // A narrow entry of this key XORs to its count; an empty slot to the tag
    // or 0, neither taken as a count.
    for (int i = 0; i < slots; i++) {
      uint64_t x = bucket[i] ^ tag;
      if (x - 1 < WIDE_MARK - 1) {
        count = x;
        return true;
      }
    }
    if (wide && (bucket[WIDE_SLOT] ^ tag) == WIDE_MARK) {
      count = bucket[WIDE_SLOT + 1];
      return true;
    }
    uint64_t least = UINT64_MAX;
    for (int i = 0; i < slots; i++) least = std::min(least, (bucket[i] & ENTRY_COUNT_MASK) << 3 | (uint64_t)i);
    stored = least & 7;
    return false;
  }
  // A narrow count replaces the smallest count of its bucket when probed (of
  // the slots outside a wide entry), whatever key it belonged to and even when
  // larger: the newest entries are those that transpositions nearby will
  // meet. A wide one replaces the bucket's wide entry when that is smaller, or
  // the two narrow slots it takes. Empty subtrees are not stored.
  static void keep(Slot bucket, uint64_t key, uint64_t, Stored stored, uint64_t count) {
    if (!count) return;
    if (count >= WIDE_MARK) {
      if (holdsWideEntry(bucket) && bucket[WIDE_SLOT + 1] >= count) return;
      bucket[WIDE_SLOT] = entryTag(key) | WIDE_MARK;
      bucket[WIDE_SLOT + 1] = count;
      return;
    }
    int victim = (int)stored;
    // A wide entry stored since the probe, below this node, keeps its slots.
    if (victim >= WIDE_SLOT && holdsWideEntry(bucket)) return;
    bucket[victim] = entryTag(key) | count;
  }
  // The leaf parents' quarter (perft/perft.h): the last one to reach a slot
  // takes it.
  static constexpr bool KEEPS_LEAF_PARENTS_APART = !LEAF_PARENTS;
  static uint64_t *leafParentSlot(uint64_t key) { return perft::leafParentSlot(key); }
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
// than in the buckets: a deep count has far more of them than the table has
// slots, so that their probes there would mostly miss the caches and the
// table, and their entries push out those of larger subtrees. Measured at
// depths 5 and 6 with the pairs of slots: with the quarter from depth 6 on
// only, counts of 5 took 1.09 to 1.23 times as long; from depth 2 on, no count
// was faster.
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

}  // namespace perft
