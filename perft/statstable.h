// The statistics' entries in the shared table, for counts on several threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "perft/search.h"
#include "perft/stats.h"
#include "perft/table.h"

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
