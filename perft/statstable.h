// The statistics' tables: the single-thread one, and the entries in the
// shared table for counts on several threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "perft/search.h"
#include "perft/statscolumns.h"
#include "perft/table.h"

namespace perft {

namespace ownstats {

// One cache line: two small entries or one large one. Most subtrees have
// fewer than 2^16 leaves (every leaf parent's), and a small entry keeps one in
// half the line: word 0 holds the probe key's bits 16-63 over the nodes, words
// 1-3 the twelve other columns in 16 bits each; a key's small entry may stand
// in either half. A large entry, of a subtree
// of fewer than 2^32 leaves, fills the line: word 0 the key's bits 16-63 over
// zero, then the thirteen columns in 32 bits each. An empty half is zero.
struct alignas(64) Bucket {
  uint64_t w[8];
};

constexpr uint64_t SMALL_NODES = 0xffff;
constexpr uint64_t KEY_BITS = ~SMALL_NODES;

// Aligned to 2 MiB so that the kernel can back it with huge pages: every probe
// is a random access. Set by allocateStatsTable.
extern Bucket *table;
extern uint64_t tableMask;

inline bool isLarge(const uint64_t *w) { return w[0] && !(w[0] & SMALL_NODES); }

inline uint64_t pair16(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return a | b << 16 | c << 32 | d << 48; }
inline uint64_t pair32(uint64_t low, uint64_t high) { return low | high << 32; }

inline void loadSmall(const uint64_t *h, Stats &s) {
  auto column = [h](int word, int i) { return (h[word] >> (16 * i)) & 0xffff; };
  s.nodes = h[0] & SMALL_NODES;
  s.captures = column(1, 0), s.enpassants = column(1, 1), s.castles = column(1, 2), s.promotions = column(1, 3);
  for (int i = 0; i < 4; i++) s.checks[i] = column(2, i), s.mates[i] = column(3, i);
}

inline void storeSmall(uint64_t *h, uint64_t key, const Stats &s) {
  h[0] = (key & KEY_BITS) | s.nodes;
  h[1] = pair16(s.captures, s.enpassants, s.castles, s.promotions);
  h[2] = pair16(s.checks[0], s.checks[1], s.checks[2], s.checks[3]);
  h[3] = pair16(s.mates[0], s.mates[1], s.mates[2], s.mates[3]);
}

inline void loadLarge(const uint64_t *w, Stats &s) {
  auto low = [](uint64_t x) { return x & 0xffffffff; };
  s.nodes = low(w[1]), s.captures = w[1] >> 32, s.enpassants = low(w[2]), s.castles = w[2] >> 32;
  s.promotions = low(w[3]), s.checks[0] = w[3] >> 32, s.checks[1] = low(w[4]), s.checks[2] = w[4] >> 32;
  s.checks[3] = low(w[5]), s.mates[0] = w[5] >> 32, s.mates[1] = low(w[6]), s.mates[2] = w[6] >> 32;
  s.mates[3] = low(w[7]);
}

inline void storeLarge(uint64_t *w, uint64_t key, const Stats &s) {
  w[0] = key & KEY_BITS;
  w[1] = pair32(s.nodes, s.captures), w[2] = pair32(s.enpassants, s.castles);
  w[3] = pair32(s.promotions, s.checks[0]), w[4] = pair32(s.checks[1], s.checks[2]);
  w[5] = pair32(s.checks[3], s.mates[0]), w[6] = pair32(s.mates[1], s.mates[2]);
  w[7] = s.mates[3];
}

// The single-thread table, its entries checked against the whole key (the
// bucket index and bits 16-63). A bucket's two small entries are the ways of
// one set: a key is looked for in both, and a small count not found replaces
// the smaller of the two (an empty half first), so that the entries of nodes
// far from the leaves stay while the leaf parents' come and go. A large count
// replaces the bucket when it is larger than what the bucket held, and a small
// count never replaces a large one. Subtrees too big for a large entry, and
// empty ones, are not kept, and neither is a large one whose key has no bit
// above 15 set, which would read as empty.
struct OwnStatsTable : PlainTable {
  static constexpr bool DROPS_UNUSABLE_EP = true;
  using Slot = uint64_t *;
  // Read at the probe for the replacement: the nodes of what a count would
  // replace, and for a small count the half (word offset 0 or 4) it goes to.
  struct Stored {
    uint32_t nodes;
    uint32_t half;
  };
  static Slot slot(uint64_t key) { return table[key & tableMask].w; }
  static bool find(Slot b, uint64_t key, uint64_t, Stats &s, Stored &stored) {
    if (isLarge(b)) {
      stored = {(uint32_t)b[1], 0};
      if ((b[0] ^ key) & KEY_BITS) return false;
      loadLarge(b, s);
      return true;
    }
    uint64_t first = b[0], second = b[4];
    if (first && !((first ^ key) & KEY_BITS)) {
      loadSmall(b, s);
      return true;
    }
    if (second && !((second ^ key) & KEY_BITS)) {
      loadSmall(b + 4, s);
      return true;
    }
    uint32_t a = first & SMALL_NODES, c = second & SMALL_NODES;
    stored = c < a ? Stored{c, 4} : Stored{a, 0};
    return false;
  }
  static void keep(Slot b, uint64_t key, uint64_t, Stored stored, const Stats &st) {
    if (st.nodes > SMALL_NODES) {
      if (st.nodes > stored.nodes && st.nodes <= UINT32_MAX && (key & KEY_BITS)) storeLarge(b, key, st);
    } else if (st.nodes && !isLarge(b)) {
      storeSmall(b + stored.half, key, st);
    }
  }
};

}  // namespace ownstats

using ownstats::OwnStatsTable;

// The table the threads share: the buckets of the shared table, each one
// entry of eight words written and read without locks. Words 1 to 7 hold the
// thirteen columns and the high half of the second key; word 0 is the first
// key XOR a non-linear checksum of words 1 to 7. An entry read while another
// thread writes it mixes words of two stores, and the checksum of the mixture
// then differs from the one word 0 was made with, unless a 64-bit mix happens
// to cancel: it reads as a miss. A false hit needs the first key and 32 bits of
// the second to agree beyond the bucket index.
struct SharedStatsTable : PlainTable {
  static constexpr bool VERIFIED = true;
  static constexpr const uint64_t *VERIFY_KEYS = verifyKeys;
  // A leaf parent's statistics cost many moves made, well above a probe, so
  // leaf parents are looked up.
  static constexpr bool DROPS_UNUSABLE_EP = true;
  using Slot = std::atomic<uint64_t> *;
  using Stored = uint32_t;
  static Slot slot(uint64_t key) { return bucketOf(key); }
  static uint64_t checksum(const uint64_t w[8]) {
    uint64_t h = 0x243f6a8885a308d3ULL;
    for (int i = 1; i < 8; i++) {
      h = (h ^ w[i]) * 0x9e3779b97f4a7c15ULL;
      h ^= h >> 32;
    }
    return h;
  }
  static bool find(Slot b, uint64_t key, uint64_t verify, Stats &s, Stored &stored) {
    uint64_t w[8];
    for (int i = 0; i < 8; i++) w[i] = b[i].load(std::memory_order_relaxed);
    stored = (uint32_t)w[1];
    if (!(uint32_t)w[1] || (w[7] >> 32) != (verify >> 32) || (w[0] ^ checksum(w)) != key) return false;
    s.nodes = (uint32_t)w[1], s.captures = w[1] >> 32;
    s.enpassants = (uint32_t)w[2], s.castles = w[2] >> 32;
    s.promotions = (uint32_t)w[3], s.checks[0] = w[3] >> 32;
    s.checks[1] = (uint32_t)w[4], s.checks[2] = w[4] >> 32;
    s.checks[3] = (uint32_t)w[5], s.mates[0] = w[5] >> 32;
    s.mates[1] = (uint32_t)w[6], s.mates[2] = w[6] >> 32;
    s.mates[3] = (uint32_t)w[7];
    return true;
  }
  static void keep(Slot b, uint64_t key, uint64_t verify, Stored stored, const Stats &s) {
    if (s.nodes <= stored || s.nodes > UINT32_MAX) return;
    auto pair = [](uint64_t low, uint64_t high) { return low | high << 32; };
    uint64_t w[8] = {0,
                     pair(s.nodes, s.captures),
                     pair(s.enpassants, s.castles),
                     pair(s.promotions, s.checks[0]),
                     pair(s.checks[1], s.checks[2]),
                     pair(s.checks[3], s.mates[0]),
                     pair(s.mates[1], s.mates[2]),
                     pair(s.mates[3], verify >> 32)};
    w[0] = key ^ checksum(w);
    for (int i = 0; i < 8; i++) b[i].store(w[i], std::memory_order_relaxed);
  }
};

}  // namespace perft
