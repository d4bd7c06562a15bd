// Test helpers over the whole global position: a full copy of it, for telling
// that an operation left it as it was, and its hash computed from scratch.
#pragma once

#include "position/zobrist.h"

struct PositionState {
  Bitboard pieces[8], colours[2], occ;
  int kings[2], side, flags;
  uint64_t hash;
};

inline PositionState captureState() {
  PositionState s;
  for (int i = 0; i < 8; i++) s.pieces[i] = pieceBoards[i];
  s.colours[0] = colourBoards[0];
  s.colours[1] = colourBoards[1];
  s.occ = occupied;
  s.kings[0] = kingSquare[0];
  s.kings[1] = kingSquare[1];
  s.side = sideToMove;
  s.flags = stateFlags;
  s.hash = hashKey;
  return s;
}

inline void restoreState(const PositionState &s) {
  for (int i = 0; i < 8; i++) pieceBoards[i] = s.pieces[i];
  colourBoards[0] = s.colours[0];
  colourBoards[1] = s.colours[1];
  occupied = s.occ;
  kingSquare[0] = s.kings[0];
  kingSquare[1] = s.kings[1];
  sideToMove = s.side;
  stateFlags = s.flags;
  hashKey = s.hash;
}

// Boards, occupancy, king squares and hash: what a move applied twice restores.
inline bool sameBoards(const PositionState &a, const PositionState &b) {
  for (int i = 0; i < 8; i++)
    if (a.pieces[i] != b.pieces[i]) return false;
  return a.colours[0] == b.colours[0] && a.colours[1] == b.colours[1] && a.occ == b.occ &&
         a.kings[0] == b.kings[0] && a.kings[1] == b.kings[1] && a.hash == b.hash;
}

// Everything, side to move and flags included.
inline bool sameState(const PositionState &a, const PositionState &b) {
  return sameBoards(a, b) && a.side == b.side && a.flags == b.flags;
}

// The XOR of the piece keys of every piece on the board, as hashKey should be.
inline uint64_t placementHash() {
  uint64_t hash = 0;
  for (Square s = 0; s < 64; s++)
    if (occupied & squareBit[s]) hash ^= pieceKey(isBlackAt(s), pieceAt(s), s);
  return hash;
}
