// Test helpers over the whole position: comparing two copies of it, makeMove's promise that a second application takes a move back, and the
// hash computed from scratch.
#pragma once

#include "position/castling.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/zobrist.h"

using namespace perft;

// Boards, occupancy, king squares and hash: what a move applied twice restores.
inline bool sameBoards(const Position &a, const Position &b) {
  for (int i = 0; i < 8; i++)
    if (a.pieceBoards[i] != b.pieceBoards[i]) return false;
  return a.colourBoards[0] == b.colourBoards[0] && a.colourBoards[1] == b.colourBoards[1] &&
         a.occupied == b.occupied && a.kingSquare[0] == b.kingSquare[0] && a.kingSquare[1] == b.kingSquare[1] &&
         a.hashKey == b.hashKey;
}

// Everything, side to move and flags included.
inline bool sameState(const Position &a, const Position &b) {
  return sameBoards(a, b) && a.sideToMove == b.sideToMove && a.stateFlags == b.stateFlags;
}

// Whether the move applied a second time leaves the boards as they were: all
// but stateFlags, and but the king square when the king that moves is not the
// one kingSquare tracks (a colour with two kings). The position is put back
// either way.
inline bool undoneByRepeating(Position &pos, Move move, int side) {
  Position before = pos;
  applyMove(pos, move, side);
  applyMove(pos, move, side);
  Position after = pos;
  pos = before;
  if (movePiece(move) == KING && before.kingSquare[side] != moveFrom(move)) after.kingSquare[side] = before.kingSquare[side];
  return sameBoards(before, after);
}

// The XOR of the piece keys of every piece on the board, and of the game's
// castling salt, as hashKey should be.
inline uint64_t placementHash(const Position &pos) {
  uint64_t hash = castlingSalt(*pos.castling, zobrist);
  for (Square s = 0; s < 64; s++)
    if (pos.occupied & squareBit[s]) hash ^= pieceKey(isBlackAt(pos, s), pieceAt(pos, s), s);
  return hash;
}
