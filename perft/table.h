// The table that counting threads share: entries that hold any 64-bit
// count, checked against two independent keys, read and written without locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/makemove.h"
#include "position/zobrist.h"

namespace perft {

// A second key table with the layout of zobrist, filled by splitmix64 (seed 0)
// when the program is compiled, so that a position's second key owes nothing
// to its first.
struct KeyTable {
  uint64_t keys[ZOBRIST_KEYS];
};
extern const KeyTable verifyTable;
inline constexpr const uint64_t *verifyKeys = verifyTable.keys;

// The placement key of the position under verifyKeys, as hashKey is under
// zobrist; the threaded counts keep it in their state beside the position.
uint64_t placementVerifyKey(const Position &pos);

// The second key of a probe, as probeKey is the first.
inline uint64_t verifyKey(int side, int depth, int flags, uint64_t placement) {
  return verifyKeys[keyBlock(depth, side) | flags] ^ placement;
}

// One 64-byte bucket holds four entries of two words: the count (below
// WIDE_COUNT) above the phase bit and the first key's top 23 bits, then the
// second key XOR that word. A reader accepts an entry only when both words give
// back its keys, so that an entry whose words come from two different stores
// (a race between threads) reads as a miss unless 64 bits of a key happen to
// agree, and a false hit needs the whole second key and those 23 bits, which
// lie beyond the bucket index, to agree. A larger count takes entries 2 and 3
// as one wide entry: its first word holds WIDE_COUNT in place of the count,
// then come the first key XOR the count and the second key XOR the count. Four
// entries a bucket rather than two of three words keep twice as many counts in
// the same memory.
//
// The phase bit is the side to move XOR the parity of the plies left, the same
// at every node of one count (each ply flips both) and a part of the keys
// themselves: an entry of the other phase can never be found by this count (in
// the per-depth mode, those of the depth before), so it is replaced first.
inline constexpr int BUCKET_WORDS = 8;
inline constexpr int BUCKET_ENTRIES = 4;
inline constexpr int TAG_BITS = 24;
inline constexpr uint64_t TAG_MASK = (1ULL << (TAG_BITS - 1)) - 1;
inline constexpr uint64_t PHASE_BIT = 1ULL << (TAG_BITS - 1);
inline constexpr uint64_t WIDE_COUNT = (1ULL << (64 - TAG_BITS)) - 1;
inline constexpr int WIDE_ENTRY = 2;
inline constexpr uint64_t BUCKET_BYTES = BUCKET_WORDS * 8;
// Below 2^32 buckets the tag bits lie beyond the bucket index with room to spare.
inline constexpr uint64_t MAX_TABLE_BYTES = BUCKET_BYTES << 32;

struct SharedTable {
  std::atomic<uint64_t> *words = nullptr;
  uint64_t bucketMask = 0;
  uint64_t bytes = 0;  // the part in use, at the start of the mapping
  uint64_t phase = 0;  // PHASE_BIT or 0: the phase of the count under way
};

extern SharedTable sharedTable;

// The memory a new mapping may have now: MemAvailable of /proc/meminfo, or
// the machine's memory when that cannot be read.
uint64_t memoryAvailable();

// Replaces the table by one of `bytes` (a power of two, at least one bucket),
// empty: a fresh mapping, which the kernel gives zeroed, page by page as the
// count first touches it, so it is not cleared again. False, with no table,
// when the memory cannot be had.
bool allocateSharedTable(uint64_t bytes);
void freeSharedTable();
// Uses only the first `bytes` (a power of two, at least one bucket) of the
// table, or all of it when it is smaller: pages never used are never given
// memory, which the kernel must clear first. Entries already stored stay
// valid, only found or not; every later count sees the new size.
void useSharedTablePart(uint64_t bytes);
// Empties every entry of a table that has been used (every part used since its
// allocation), `threads` threads sharing the work.
void clearSharedTable(int threads);
// Empties the first `bytes` of the table (all of a part that size), whatever
// was used before: for a caller that knows where entries may lie.
void clearSharedTablePart(uint64_t bytes, int threads);

inline std::atomic<uint64_t> *bucketOf(uint64_t key) {
  return sharedTable.words + (key & sharedTable.bucketMask) * BUCKET_WORDS;
}

inline uint64_t keyTag(uint64_t key) { return key >> (64 - TAG_BITS + 1); }

// The phase of a count of `depth` plies with `side` to move at its root.
inline uint64_t countPhase(int side, int depth) { return (side ^ depth) & 1 ? PHASE_BIT : 0; }

inline bool probeShared(uint64_t key, uint64_t verify, uint64_t &count) {
  std::atomic<uint64_t> *bucket = bucketOf(key);
  uint64_t tag = keyTag(key);
  for (int e = 0; e < BUCKET_ENTRIES; e++) {
    uint64_t word = bucket[2 * e].load(std::memory_order_relaxed);
    if ((word & TAG_MASK) != tag || (bucket[2 * e + 1].load(std::memory_order_relaxed) ^ word) != verify) continue;
    count = word >> TAG_BITS;
    if (count != WIDE_COUNT) return true;
    if (e != WIDE_ENTRY) return false;
    count = bucket[2 * WIDE_ENTRY + 2].load(std::memory_order_relaxed) ^ key;
    return (bucket[2 * WIDE_ENTRY + 3].load(std::memory_order_relaxed) ^ count) == verify;
  }
  return false;
}

// A count (not 0) replaces the entry of its own tag, else an entry of the
// other phase, else the entry of the smallest count: the one whose loss costs
// least to count again. Entry 3 of a wide entry is not an entry of its own.
inline void storeShared(uint64_t key, uint64_t verify, uint64_t count) {
  std::atomic<uint64_t> *bucket = bucketOf(key);
  uint64_t tag = keyTag(key), phase = sharedTable.phase;
  if (count >= WIDE_COUNT) {
    uint64_t word = WIDE_COUNT << TAG_BITS | phase | tag;
    bucket[2 * WIDE_ENTRY].store(word, std::memory_order_relaxed);
    bucket[2 * WIDE_ENTRY + 1].store(verify ^ word, std::memory_order_relaxed);
    bucket[2 * WIDE_ENTRY + 2].store(key ^ count, std::memory_order_relaxed);
    bucket[2 * WIDE_ENTRY + 3].store(verify ^ count, std::memory_order_relaxed);
    return;
  }
  int victim = 0;
  uint64_t least = UINT64_MAX;
  bool wide = false;
  for (int e = 0; e < BUCKET_ENTRIES; e++) {
    uint64_t word = bucket[2 * e].load(std::memory_order_relaxed);
    if ((word & TAG_MASK) == tag) {
      victim = e;
      break;
    }
    if (wide) continue;
    uint64_t stored = word >> TAG_BITS;
    wide = e == WIDE_ENTRY && stored == WIDE_COUNT;
    // Entries of this phase rank after every entry of the other.
    uint64_t rank = stored | ((word & PHASE_BIT) == phase ? WIDE_COUNT + 1 : 0);
    if (rank < least) least = rank, victim = e;
  }
  uint64_t word = count << TAG_BITS | phase | tag;
  bucket[2 * victim].store(word, std::memory_order_relaxed);
  bucket[2 * victim + 1].store(verify ^ word, std::memory_order_relaxed);
}

}  // namespace perft
