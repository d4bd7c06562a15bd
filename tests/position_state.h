// Test helpers over the whole global position: comparing two saved copies of
// it, makeMove's promise that a second application takes a move back, and the
// hash computed from scratch.
#pragma once

#include "position/castling.h"
#include "position/makemove.h"
#include "position/takeback.h"
#include "position/zobrist.h"

// Boards, occupancy, king squares and hash: what a move applied twice restores.
inline bool sameBoards(const SavedPosition &a, const SavedPosition &b) {
  for (int i = 0; i < 8; i++)
    if (a.pieces[i] != b.pieces[i]) return false;
  return a.colours[0] == b.colours[0] && a.colours[1] == b.colours[1] && a.occupancy == b.occupancy &&
         a.kings[0] == b.kings[0] && a.kings[1] == b.kings[1] && a.hash == b.hash;
}

// Everything, side to move and flags included.
inline bool sameState(const SavedPosition &a, const SavedPosition &b) {
  return sameBoards(a, b) && a.side == b.side && a.flags == b.flags;
}

// Whether the move applied a second time leaves the boards as they were: all
// but stateFlags, and but the king square when the king that moves is not the
// one kingSquare tracks (a colour with two kings). The position is put back
// either way.
inline bool undoneByRepeating(Move move, int side) {
  SavedPosition before = savePosition();
  makeMove(move, side);
  makeMove(move, side);
  SavedPosition after = savePosition();
  restorePosition(before);
  if (movePiece(move) == KING && before.kings[side] != moveFrom(move)) after.kings[side] = before.kings[side];
  return sameBoards(before, after);
}

// The XOR of the piece keys of every piece on the board, and of the game's
// castling salt, as hashKey should be.
inline uint64_t placementHash() {
  uint64_t hash = castlingSalt(zobrist);
  for (Square s = 0; s < 64; s++)
    if (occupied & squareBit[s]) hash ^= pieceKey(isBlackAt(s), pieceAt(s), s);
  return hash;
}
