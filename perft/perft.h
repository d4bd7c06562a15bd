// The classic table of subtree counts and the single-thread count over it.
#pragma once

#include <cstdint>

#include "perft/state.h"

// 4,194,304 entries: bits 22-63 of the probe key over a 22-bit leaf count. The
// slot is key & HASH_MASK, so the whole key is compared on a probe.
inline constexpr int HASH_BITS = 22;
inline constexpr uint64_t HASH_ENTRIES = 1ULL << HASH_BITS;
inline constexpr uint64_t HASH_MASK = HASH_ENTRIES - 1;

extern uint64_t hashTable[HASH_ENTRIES];

void clearHashTable();

// Starts a new generation of the table: every later count meets none of the
// entries made before, as after clearing it, at no cost. The generation's key
// is XORed into the placement key of the counted copy of the position, so
// generation 0 (from start-up until the first call) leaves every key as it is.
void newHashGeneration();

// The leaves `depth` (>= 1) plies below the state's position, side to move,
// with the classic table; the position is the same on return.
uint64_t countClassic(CountState &state, int side, int depth);
