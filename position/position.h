// The one global position and the small operations on it.
#pragma once

#include "position/types.h"

extern Bitboard squareBit[64];

// Each counting thread has a position of its own. The GNU form of thread-local
// storage is used because the standard one makes every access from another
// file go through an initialisation check, which costs the generator's inner
// loops; in the executable these are plain segment-relative loads.
extern __thread Bitboard pieceBoards[8];   // by piece code, both colours; [0] and [4] stay empty
extern __thread Bitboard colourBoards[2];  // by colour
extern __thread Bitboard occupied;         // colourBoards[WHITE] | colourBoards[BLACK]
extern __thread int kingSquare[2];
extern __thread int sideToMove;  // read only by the driver; everything else takes the side as an argument
extern __thread int stateFlags;
extern __thread uint64_t hashKey;  // piece placement only; side, flags and depth enter at the probe

// What a move can change besides stateFlags, for one colour's king.
struct PositionSnapshot {
  uint64_t hash;
  int king;
  Bitboard colours[2];
  Bitboard pieces[8];
};

void initSquareBits();

// Piece code on the square, colour ignored; ENPASSANT (4) for an empty square.
inline int pieceAt(Square sq) {
  Bitboard b = squareBit[sq];
  if (pieceBoards[PAWN] & b) return PAWN;
  if (pieceBoards[KNIGHT] & b) return KNIGHT;
  if (pieceBoards[KING] & b) return KING;
  if (pieceBoards[BISHOP] & b) return BISHOP;
  if (pieceBoards[ROOK] & b) return ROOK;
  if (pieceBoards[QUEEN] & b) return QUEEN;
  return ENPASSANT;
}

inline int isBlackAt(Square sq) { return (colourBoards[BLACK] & squareBit[sq]) ? 1 : 0; }

inline void saveSnapshot(PositionSnapshot &snapshot, int colour) {
  snapshot.hash = hashKey;
  snapshot.king = kingSquare[colour];
  snapshot.colours[0] = colourBoards[0];
  snapshot.colours[1] = colourBoards[1];
  for (int i = 0; i < 8; i++) snapshot.pieces[i] = pieceBoards[i];
}

inline void restoreSnapshot(const PositionSnapshot &snapshot, int colour) {
  hashKey = snapshot.hash;
  kingSquare[colour] = snapshot.king;
  colourBoards[0] = snapshot.colours[0];
  colourBoards[1] = snapshot.colours[1];
  for (int i = 0; i < 8; i++) pieceBoards[i] = snapshot.pieces[i];
  occupied = colourBoards[WHITE] | colourBoards[BLACK];
}
