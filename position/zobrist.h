// Zobrist keys: piece keys make hashKey, probe keys add side, flags and depth.
#pragma once

#include "position/position.h"

namespace perft {

// The keys of one remaining depth and side to move: a block of one key per
// stateFlags value (which stays below 1024), the flags picking the key in it.
inline constexpr int KEY_BLOCK_BITS = 10;
inline constexpr int keyBlock(int depth, int side) { return (depth * 2 + side) << KEY_BLOCK_BITS; }

// The classic table of 32,768 keys covers depths 0 to 15; the same generator
// continues it so that every depth up to MAX_DEPTH has its own block.
inline constexpr int ZOBRIST_KEYS = keyBlock(MAX_DEPTH + 1, 0);
static_assert(ZOBRIST_KEYS >= 32768, "the first 32,768 keys are part of the table's contract");

extern uint64_t zobrist[ZOBRIST_KEYS];

void initZobrist();

inline uint64_t pieceKey(int c, int p, Square s) { return zobrist[(c * 8 + p) * 64 + s]; }

inline uint64_t probeKey(const Position &pos, int side, int depth) {
  return zobrist[keyBlock(depth, side) | pos.stateFlags] ^ pos.hashKey;
}

}  // namespace perft
