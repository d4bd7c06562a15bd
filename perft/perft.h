// The recursive leaf count with its table of subtree counts.
#pragma once

#include "position/types.h"

// 4,194,304 entries: bits 22-63 of the probe key over a 22-bit leaf count. The
// slot is key & HASH_MASK, so the whole key is compared on a probe.
inline constexpr int HASH_BITS = 22;
inline constexpr uint64_t HASH_ENTRIES = 1ULL << HASH_BITS;
inline constexpr uint64_t HASH_MASK = HASH_ENTRIES - 1;

extern uint64_t hashTable[HASH_ENTRIES];

// plyCount[p + d - 1] receives the leaves of a count of depth d from ply p.
// Per thread, like the position.
extern __thread uint64_t plyCount[MAX_DEPTH + 2];

// Set when a leaf counter would have passed 2^64 - 1; the counts are then void.
extern __thread bool countOverflowed;

void clearHashTable();

// Adds the leaves `depth` plies below the position (side to move) to
// plyCount[ply + depth - 1]; depth >= 1. The position and stateFlags are the
// same on return.
void perft(int side, int depth, int ply);
