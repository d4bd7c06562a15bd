// The position record and the small operations on it.
#pragma once

#include "position/castling.h"
#include "position/types.h"

namespace perft {

extern Bitboard squareBit[64];

// Everything a count reads and changes. Each counting thread has one of its
// own, handed down by reference, so that the hot loops read it through one
// pointer rather than through thread-local storage.
struct alignas(64) Position {
  Bitboard pieceBoards[8];   // by piece code, both colours; [0] and [4] stay empty
  Bitboard colourBoards[2];  // by colour
  Bitboard occupied;         // colourBoards[WHITE] | colourBoards[BLACK]
  int kingSquare[2];
  int sideToMove;  // makeMove hands it over; the walk takes the side as an argument and leaves it as at its root
  int stateFlags;
  uint64_t hashKey;  // piece placement only; side, flags and depth enter at the probe
  const CastlingRules *castling = &STANDARD_CASTLING;  // the game's, shared by all its positions
};

// What a move can change besides stateFlags, for one colour's king.
struct PositionSnapshot {
  uint64_t hash;
  int king;
  Bitboard colours[2];
  Bitboard pieces[8];
};

void initSquareBits();

// Piece code on the square, colour ignored; EMPTY for an empty square.
inline int pieceAt(const Position &pos, Square sq) {
  Bitboard b = squareBit[sq];
  if (pos.pieceBoards[PAWN] & b) return PAWN;
  if (pos.pieceBoards[KNIGHT] & b) return KNIGHT;
  if (pos.pieceBoards[KING] & b) return KING;
  if (pos.pieceBoards[BISHOP] & b) return BISHOP;
  if (pos.pieceBoards[ROOK] & b) return ROOK;
  if (pos.pieceBoards[QUEEN] & b) return QUEEN;
  return EMPTY;
}

inline int isBlackAt(const Position &pos, Square sq) { return (pos.colourBoards[BLACK] & squareBit[sq]) ? 1 : 0; }

inline void saveSnapshot(const Position &pos, PositionSnapshot &snapshot, int colour) {
  snapshot.hash = pos.hashKey;
  snapshot.king = pos.kingSquare[colour];
  snapshot.colours[0] = pos.colourBoards[0];
  snapshot.colours[1] = pos.colourBoards[1];
  for (int i = 0; i < 8; i++) snapshot.pieces[i] = pos.pieceBoards[i];
}

inline void restoreSnapshot(Position &pos, const PositionSnapshot &snapshot, int colour) {
  pos.hashKey = snapshot.hash;
  pos.kingSquare[colour] = snapshot.king;
  pos.colourBoards[0] = snapshot.colours[0];
  pos.colourBoards[1] = snapshot.colours[1];
  for (int i = 0; i < 8; i++) pos.pieceBoards[i] = snapshot.pieces[i];
  pos.occupied = pos.colourBoards[WHITE] | pos.colourBoards[BLACK];
}

}  // namespace perft
