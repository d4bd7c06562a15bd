// Attack queries on the current position: attacked squares, attackers, pins.
// Ray lookups read `occupied`; the attacking pieces come from the piece and
// colour boards, so a piece lifted off `occupied` alone neither blocks nor is
// seen by a ray.
#pragma once

#include "tables/leapers.h"
#include "tables/lines.h"

// The four whole lines through sq, for telling cheaply that no slider can be on
// one: a line lookup is made only when an enemy slider stands on its line.
inline Bitboard rankLine(Square sq) { return 0xffULL << (sq & 56); }
inline Bitboard fileLine(Square sq) { return 0x0101010101010101ULL << (sq & 7); }

// 1 when a piece of colour side ^ 1 attacks sq. The piece on sq itself, if
// any, does not block rays leaving sq.
inline int isAttacked(Square sq, int side) {
  Bitboard enemy = colourBoards[side ^ 1];
  if (pawnAttacks[side][sq] & enemy & pieceBoards[PAWN]) return 1;
  if (knightAttacks[sq] & enemy & pieceBoards[KNIGHT]) return 1;
  if (kingAttacks[sq] & enemy & pieceBoards[KING]) return 1;
  Bitboard orthogonal = enemy & (pieceBoards[ROOK] | pieceBoards[QUEEN]);
  if ((rankLine(sq) & orthogonal) && (rankAttacks(sq, occupied) & orthogonal)) return 1;
  if ((fileLine(sq) & orthogonal) && (fileAttacks(sq, occupied) & orthogonal)) return 1;
  Bitboard diagonal = enemy & (pieceBoards[BISHOP] | pieceBoards[QUEEN]);
  if ((diagMask[sq] & diagonal) && (diagAttacks(sq, occupied) & diagonal)) return 1;
  if ((antiDiagMask[sq] & diagonal) && (antiDiagAttacks(sq, occupied) & diagonal)) return 1;
  return 0;
}

// Knights, bishops, rooks and queens of colour side ^ 1 attacking sq.
inline Bitboard pieceAttackers(Square sq, int side) {
  return ((bishopAttacks(sq, occupied) & (pieceBoards[BISHOP] | pieceBoards[QUEEN])) |
          (rookAttacks(sq, occupied) & (pieceBoards[ROOK] | pieceBoards[QUEEN])) |
          (knightAttacks[sq] & pieceBoards[KNIGHT])) &
         colourBoards[side ^ 1];
}

// The checkers of the king of `side` on k and the pieces of `side` pinned
// against it, sharing the four line lookups at k between the two. The tests
// hold the plain queries for each (allAttackers, pinnedPieces) it must equal.
inline void checkersAndPins(Square k, int side, Bitboard &checkers, Bitboard &pinned) {
  Bitboard own = colourBoards[side], enemy = colourBoards[side ^ 1];
  Bitboard orthogonal = enemy & (pieceBoards[ROOK] | pieceBoards[QUEEN]);
  Bitboard diagonal = enemy & (pieceBoards[BISHOP] | pieceBoards[QUEEN]);
  checkers = (knightAttacks[k] & enemy & pieceBoards[KNIGHT]) | (pawnAttacks[side][k] & enemy & pieceBoards[PAWN]);
  pinned = 0;
  // A line without an enemy slider on it holds neither a checker nor a pin.
  if ((rankLine(k) | fileLine(k)) & orthogonal) {
    int rankI = rankIndex(occupied, k), fileI = fileIndex(occupied, k);
    Bitboard rookFromK = lineTable[0][k][rankI] | lineTable[1][k][fileI];
    checkers |= rookFromK & orthogonal;
    Bitboard candidates = (lineTable[4][k][rankI] | lineTable[5][k][fileI]) & orthogonal;
    while (candidates) pinned |= rookFromK & rookAttacks(popLowest(candidates), occupied) & own;
  }
  if ((diagMask[k] | antiDiagMask[k]) & diagonal) {
    int diagI = diagIndex(occupied, k), antiI = antiDiagIndex(occupied, k);
    Bitboard bishopFromK = lineTable[2][k][diagI] | lineTable[3][k][antiI];
    checkers |= bishopFromK & diagonal;
    Bitboard candidates = (lineTable[6][k][diagI] | lineTable[7][k][antiI]) & diagonal;
    while (candidates) pinned |= bishopFromK & bishopAttacks(popLowest(candidates), occupied) & own;
  }
}

// Direction classes, one bit per line kind, all above the mover bits of the
// piece codes.
inline constexpr int ALONG_RANK = 8;
inline constexpr int ALONG_FILE = 16;
inline constexpr int ALONG_DIAG = 32;       // step 9
inline constexpr int ALONG_ANTIDIAG = 64;   // step 7

// The class of the line two distinct squares share; only meaningful for two
// squares known to share one.
inline int directionClass(Square a, Square b) {
  int x = a ^ b;
  if ((x & 0x38) == 0) return ALONG_RANK;
  if ((x & 7) == 0) return ALONG_FILE;
  if ((a - b) % 9 == 0) return ALONG_DIAG;
  return ALONG_ANTIDIAG;
}

// Whether a slider with this piece code moves along lines of the class.
inline bool movesAlong(int code, int lineClass) {
  return code & ((lineClass & (ALONG_RANK | ALONG_FILE)) ? ORTHOGONAL_MOVER : DIAGONAL_MOVER);
}

// The attacks from sq along the one line of the class.
inline Bitboard lineAttacks(int lineClass, Square sq) {
  if (lineClass == ALONG_RANK) return rankAttacks(sq, occupied);
  if (lineClass == ALONG_FILE) return fileAttacks(sq, occupied);
  if (lineClass == ALONG_DIAG) return diagAttacks(sq, occupied);
  return antiDiagAttacks(sq, occupied);
}

// The squares of set that no piece of colour side ^ 1 attacks.
inline Bitboard safeSquares(Bitboard set, int side) {
  Bitboard safe = 0;
  while (set) {
    Square sq = popLowest(set);
    if (!isAttacked(sq, side)) safe |= squareBit[sq];
  }
  return safe;
}

