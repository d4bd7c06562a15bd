// The table that counting threads share: wide entries that hold any 64-bit
// count, checked against two independent keys, read and written without locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/makemove.h"
#include "position/zobrist.h"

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

// One 64-byte bucket holds two entries of three words: the first key XOR the
// count, the second key XOR the count, and the count. A reader accepts an entry
// only when both XORs give back its keys, so an entry whose words come from two
// different stores (a race between threads) reads as a miss, unless two 64-bit
// keys happen to agree. Entry 0 keeps the larger counts, entry 1 takes the rest.
inline constexpr int BUCKET_WORDS = 8;
inline constexpr int ENTRY_WORDS = 3;
inline constexpr uint64_t BUCKET_BYTES = BUCKET_WORDS * 8;
// With more buckets than 2^32 fewer than 96 bits of the two keys would lie
// beyond the bucket index.
inline constexpr uint64_t MAX_TABLE_BYTES = BUCKET_BYTES << 32;

struct SharedTable {
  std::atomic<uint64_t> *words = nullptr;
  uint64_t bucketMask = 0;
  uint64_t bytes = 0;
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
// Empties every entry of a table that has been used, `threads` threads
// sharing the work.
void clearSharedTable(int threads);

inline std::atomic<uint64_t> *bucketOf(uint64_t key) {
  return sharedTable.words + (key & sharedTable.bucketMask) * BUCKET_WORDS;
}

inline bool probeShared(uint64_t key, uint64_t verify, uint64_t &count) {
  std::atomic<uint64_t> *bucket = bucketOf(key);
  for (int e = 0; e < 2 * ENTRY_WORDS; e += ENTRY_WORDS) {
    uint64_t c = bucket[e + 2].load(std::memory_order_relaxed);
    if (c && (bucket[e].load(std::memory_order_relaxed) ^ c) == key &&
        (bucket[e + 1].load(std::memory_order_relaxed) ^ c) == verify) {
      count = c;
      return true;
    }
  }
  return false;
}

inline void storeShared(uint64_t key, uint64_t verify, uint64_t count) {
  std::atomic<uint64_t> *bucket = bucketOf(key);
  int e = count > bucket[2].load(std::memory_order_relaxed) ? 0 : ENTRY_WORDS;
  bucket[e].store(key ^ count, std::memory_order_relaxed);
  bucket[e + 1].store(verify ^ count, std::memory_order_relaxed);
  bucket[e + 2].store(count, std::memory_order_relaxed);
}
