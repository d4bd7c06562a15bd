// The plain attack queries, one question each, that the fused and set-wise
// queries of the product (checkersAndPins, safeSquares) are checked against.
#pragma once

#include "attacks/attacks.h"

using namespace perft;

// pieceAttackers plus the attacking pawns; never the king.
inline Bitboard allAttackers(const Position &pos, Square sq, int side) {
  return pieceAttackers(pos, sq, side) | (pawnAttacks[side][sq] & pos.colourBoards[side ^ 1] & pos.pieceBoards[PAWN]);
}

// Pieces of colour side ^ 1 standing alone between sq and a slider of colour
// side that moves along that line, one line at a time: along one line the
// attacks from both ends meet only on a single piece between them.
inline Bitboard pinnedPieces(const Position &pos, Square sq, int side) {
  Bitboard orthogonal = pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN], diagonal = pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN];
  struct Line {
    int lineClass;
    Bitboard squares, sliders;
  } lines[4] = {{ALONG_RANK, rankLine(sq), orthogonal},
                {ALONG_FILE, fileLine(sq), orthogonal},
                {ALONG_DIAG, diagMask[sq], diagonal},
                {ALONG_ANTIDIAG, antiDiagMask[sq], diagonal}};
  Bitboard result = 0;
  for (const Line &line : lines) {
    Bitboard pinners = line.squares & line.sliders & pos.colourBoards[side];
    while (pinners)
      result |= lineAttacks(pos, line.lineClass, sq) & lineAttacks(pos, line.lineClass, popLowest(pinners)) &
                pos.colourBoards[side ^ 1];
  }
  return result;
}

// Adds to *count the squares of set that no piece of colour side ^ 1 attacks,
// one isAttacked call per square.
inline void countSafeSquares(const Position &pos, Bitboard set, int *count, int side) {
  while (set)
    if (!isAttacked(pos, popLowest(set), side)) ++*count;
}
