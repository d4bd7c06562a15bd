// Check geometry around the enemy king: the squares each piece kind gives
// check from, the pieces that uncover a line to it, and the whole line two
// squares share.
#pragma once

#include "attacks/attacks.h"

namespace perft {

// Where a move of side can give check against the enemy king on king: a move
// of piece code p onto a square of to[p] attacks the king from there, and a
// move from a square of discoverers off the line it shares with the king opens
// that line for one of side's sliders. Both are read before the move; a
// slider's own from-square cannot lie between its target and the king, since
// it would then give check already.
struct CheckSquares {
  Bitboard to[8];
  Bitboard discoverers;
  Square king;
};

inline void findCheckSquares(const Position &pos, int side, CheckSquares &cs) {
  Square ek = pos.kingSquare[side ^ 1];
  Bitboard own = pos.colourBoards[side];
  Bitboard orthogonal = own & (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]);
  Bitboard diagonal = own & (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN]);
  int rankI = rankIndex(pos.occupied, ek), fileI = fileIndex(pos.occupied, ek);
  int diagI = diagIndex(pos.occupied, ek), antiI = antiDiagIndex(pos.occupied, ek);
  Bitboard rookFromK = lineTable[RANK_ATTACKS][ek][rankI] | lineTable[FILE_ATTACKS][ek][fileI];
  Bitboard bishopFromK = lineTable[DIAG_ATTACKS][ek][diagI] | lineTable[ANTI_ATTACKS][ek][antiI];
  cs.king = ek;
  cs.to[PAWN] = pawnAttacks[side ^ 1][ek];
  cs.to[KNIGHT] = knightAttacks[ek];
  cs.to[BISHOP] = bishopFromK;
  cs.to[ROOK] = rookFromK;
  cs.to[QUEEN] = rookFromK | bishopFromK;
  cs.to[KING] = cs.to[NO_PIECE] = cs.to[EMPTY] = 0;
  // Own pieces alone between the king and an own slider of the line's kind:
  // the slider is the second piece seen from the king.
  cs.discoverers = 0;
  Bitboard candidates = (lineTable[RANK_XRAY][ek][rankI] | lineTable[FILE_XRAY][ek][fileI]) & orthogonal;
  while (candidates) cs.discoverers |= rookFromK & rookAttacks(popLowest(candidates), pos.occupied) & own;
  candidates = (lineTable[DIAG_XRAY][ek][diagI] | lineTable[ANTI_XRAY][ek][antiI]) & diagonal;
  while (candidates) cs.discoverers |= bishopFromK & bishopAttacks(popLowest(candidates), pos.occupied) & own;
}

// The whole line through two squares that share one.
inline Bitboard lineThrough(Square a, Square b) {
  switch (directionClass(a, b)) {
    case ALONG_RANK: return rankLine(a);
    case ALONG_FILE: return fileLine(a);
    case ALONG_DIAG: return diagMask[a];
    default: return antiDiagMask[a];
  }
}

}  // namespace perft
