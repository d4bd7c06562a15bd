// The classic table of subtree counts and the single-thread count over it.
#pragma once

#include <cstdint>

#include "perft/state.h"

namespace perft {

// 4,194,304 one-word entries. The first quarter keeps the leaf parents of a
// deep count (below); the rest is in buckets of eight slots, each bucket one
// 64-byte cache line: a key's bucket is key & BUCKET_MASK (hashBucket), moved
// up by a quarter when that falls in the first, and any slot of it may hold
// the key. A narrow entry is the key's bits above the bucket index (entryTag)
// over a count from 1 to WIDE_MARK - 1, so that the whole key is compared on a
// probe. A larger count, any 64-bit number, takes slots WIDE_SLOT and
// WIDE_SLOT + 1 as one wide entry: the tag over WIDE_MARK, then the count
// itself.
inline constexpr int HASH_BITS = 22;
inline constexpr uint64_t HASH_ENTRIES = 1ULL << HASH_BITS;
inline constexpr uint64_t HASH_MASK = HASH_ENTRIES - 1;
inline constexpr int BUCKET_SLOTS = 8;
inline constexpr int BUCKET_BITS = HASH_BITS - 3;
inline constexpr uint64_t BUCKET_MASK = (1ULL << BUCKET_BITS) - 1;
inline constexpr uint64_t ENTRY_COUNT_MASK = BUCKET_MASK;
inline constexpr uint64_t WIDE_MARK = ENTRY_COUNT_MASK;
inline constexpr int WIDE_SLOT = 6;

extern uint64_t hashTable[HASH_ENTRIES];

inline uint64_t entryTag(uint64_t key) { return key & ~ENTRY_COUNT_MASK; }
inline bool holdsWideEntry(const uint64_t *bucket) { return (bucket[WIDE_SLOT] & ENTRY_COUNT_MASK) == WIDE_MARK; }

// The leaf parents' quarter: a key's slot is key & (LEAF_PARENT_ENTRIES - 1),
// its entry the key's other bits over its count of moves (below 256, and not
// 0, which marks an empty slot), so that here too the whole key is compared.
// A deep count has many times more leaf parents than the table has slots, but
// most of those that repeat do so within a few plies of each other (two moves
// of one side played in either order), and a slot taken by the last one
// there catches them. Measured best at a quarter of the table, above an eighth
// and a half.
inline constexpr uint64_t LEAF_PARENT_ENTRIES = HASH_ENTRIES / 4;
inline constexpr uint64_t LEAF_COUNT_MASK = 0xff;

inline uint64_t *hashBucket(uint64_t key) {
  uint64_t at = (key & BUCKET_MASK) * BUCKET_SLOTS;
  return &hashTable[at < LEAF_PARENT_ENTRIES ? at + LEAF_PARENT_ENTRIES : at];
}
inline uint64_t *leafParentSlot(uint64_t key) { return &hashTable[key & (LEAF_PARENT_ENTRIES - 1)]; }
inline uint64_t leafParentEntry(uint64_t key, uint64_t count) { return (key & ~LEAF_COUNT_MASK) | count; }

void clearHashTable();

// Gets the table ready for its first count: clears it (asking for huge pages
// and touching every page, so that the kernel's work is done before a count's
// start tick) unless it was cleared before, whose entries it keeps. Until
// then the table is the kernel's zero pages, empty entries that take no
// memory until a count writes them. The Counter readies it before the timing
// of a run (Counter::prepare), and countClassic for any count that was not,
// from CLASSIC_READY_DEPTH on: the faults of the pages a deeper count's probes
// reach cost more than the clear on huge pages, about a millisecond (without
// it, depths 4 and 5 take 3 times as long); a shallower count touches a few
// dozen entries, and perft 1 keeps to a few MiB.
inline constexpr int CLASSIC_READY_DEPTH = 3;
void readyClassicTable();

// Starts a new generation of the table: every later count meets none of the
// entries made before, as after clearing it, at no cost. The generation's key
// is XORed into the placement key of the counted copy of the position, so
// generation 0 (from start-up until the first call) leaves every key as it is.
void newHashGeneration();

// The king square a side keeps is not in the placement key: it is the square
// of its one king, unless the side has none or several (it moves the one
// there), or its king was taken, which the search does once the king of the
// side not to move is attacked. Below a position whose kings are where the
// rules keep them, none of that happens and the placement key says it all;
// below any other, positions that differ only in a king square would share
// entries, and the count would depend on what the table held before. An
// en-passant square is taken as such a position when the king of the side to
// move is attacked once the pawn that stepped is lifted off the board: that
// covers the impossible double step that uncovered a line through its square,
// where the generator, which tests only the rank, gives a capture that leaves
// the king attacked.
bool kingSquaresHidden(const Position &pos);

// The leaves `depth` (>= 1) plies below the state's position, side to move,
// with the classic table, got ready first from CLASSIC_READY_DEPTH plies on;
// the position is the same on return. With keyKingSquares (kingSquaresHidden
// of the position the count began from) the keys hold the king squares too.
// wholeDepth, when given, is the depth of the count this one is part of (a
// divide counts its root moves one ply short, into the same table), which
// decides whether leaf parents are looked up.
uint64_t countClassic(CountState &state, int side, int depth, bool keyKingSquares = false, int wholeDepth = 0);

}  // namespace perft
