// The plain attack queries, one question each, that the fused and set-wise
// queries of the product (checkersAndPins, safeSquares) are checked against.
#pragma once

#include "attacks/attacks.h"

// pieceAttackers plus the attacking pawns; never the king.
inline Bitboard allAttackers(Square sq, int side) {
  return pieceAttackers(sq, side) | (pawnAttacks[side][sq] & colourBoards[side ^ 1] & pieceBoards[PAWN]);
}

// Pieces of colour side ^ 1 standing alone between sq and a slider of colour
// side that moves along that line. A candidate is the second piece seen from
// sq; the two attack sets meet only on the single square between them.
inline Bitboard pinnedPieces(Square sq, int side) {
  Bitboard result = 0;
  Bitboard victims = colourBoards[side ^ 1];
  int rankI = rankIndex(occupied, sq), fileI = fileIndex(occupied, sq);
  Bitboard candidates = (lineTable[4][sq][rankI] | lineTable[5][sq][fileI]) &
                        (pieceBoards[ROOK] | pieceBoards[QUEEN]) & colourBoards[side];
  if (candidates) {
    Bitboard fromSq = lineTable[0][sq][rankI] | lineTable[1][sq][fileI];
    while (candidates) {
      Square p = popLowest(candidates);
      result |= fromSq & rookAttacks(p, occupied) & victims;
    }
  }
  int diagI = diagIndex(occupied, sq), antiI = antiDiagIndex(occupied, sq);
  candidates = (lineTable[6][sq][diagI] | lineTable[7][sq][antiI]) &
               (pieceBoards[BISHOP] | pieceBoards[QUEEN]) & colourBoards[side];
  if (candidates) {
    Bitboard fromSq = lineTable[2][sq][diagI] | lineTable[3][sq][antiI];
    while (candidates) {
      Square p = popLowest(candidates);
      result |= fromSq & bishopAttacks(p, occupied) & victims;
    }
  }
  return result;
}

// Adds to *count the squares of set that no piece of colour side ^ 1 attacks,
// one isAttacked call per square.
inline void countSafeSquares(Bitboard set, int *count, int side) {
  while (set)
    if (!isAttacked(popLowest(set), side)) ++*count;
}
