// Attack queries on the current position: attacked squares, attackers, pins.
// Ray lookups read `occupied`; the attacking pieces come from the piece and
// colour boards, so a piece lifted off `occupied` alone neither blocks nor is
// seen by a ray.
#pragma once

#include "tables/leapers.h"
#include "tables/lines.h"

namespace perft {

// The four whole lines through sq, for telling cheaply that no slider can be on
// one: a line lookup is made only when an enemy slider stands on its line.
inline Bitboard rankLine(Square sq) { return 0xffULL << (sq & 56); }
inline Bitboard fileLine(Square sq) { return 0x0101010101010101ULL << (sq & 7); }

// 1 when a piece of colour side ^ 1 attacks sq, the rays blocked by the
// pieces of `occupied` (pos.occupied unless a piece is lifted off it). The
// piece on sq itself, if any, does not block rays leaving sq.
inline int isAttacked(const Position &pos, Square sq, int side, Bitboard occupied) {
  Bitboard enemy = pos.colourBoards[side ^ 1];
  if (pawnAttacks[side][sq] & enemy & pos.pieceBoards[PAWN]) return 1;
  if (knightAttacks[sq] & enemy & pos.pieceBoards[KNIGHT]) return 1;
  if (kingAttacks[sq] & enemy & pos.pieceBoards[KING]) return 1;
  Bitboard orthogonal = enemy & (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]);
  if ((rankLine(sq) & orthogonal) && (rankAttacks(sq, occupied) & orthogonal)) return 1;
  if ((fileLine(sq) & orthogonal) && (fileAttacks(sq, occupied) & orthogonal)) return 1;
  Bitboard diagonal = enemy & (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN]);
  return ((diagMask[sq] | antiDiagMask[sq]) & diagonal) && (bishopAttacks(sq, occupied) & diagonal);
}

inline int isAttacked(const Position &pos, Square sq, int side) { return isAttacked(pos, sq, side, pos.occupied); }

// Knights, bishops, rooks and queens of colour side ^ 1 attacking sq.
inline Bitboard pieceAttackers(const Position &pos, Square sq, int side) {
  return ((bishopAttacks(sq, pos.occupied) & (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN])) |
          (rookAttacks(sq, pos.occupied) & (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN])) |
          (knightAttacks[sq] & pos.pieceBoards[KNIGHT])) &
         pos.colourBoards[side ^ 1];
}

// The checkers and pins of the king on k by the enemy sliders of `snipers`,
// each standing on a line through k along which it moves: with nothing
// between the two it checks, and with one piece alone between them it pins
// that piece if it is the side's own.
inline void lineCheckersAndPins(Bitboard occupied, Square k, Bitboard snipers, Bitboard own, Bitboard &checkers,
                                Bitboard &pinned) {
  while (snipers) {
    Square s = popLowest(snipers);
    Bitboard between = betweenSquares[k][s] & occupied;
    if (!between)
      checkers |= squareBit[s];
    else if (!(between & (between - 1)))
      pinned |= between & own;
  }
}

// The enemy pieces that may check the king of `side` on k: the knights and
// pawns that attack it, and the sliders on the empty board's lines through k
// along which they move. A move of the enemy changes them by its own piece
// only, so the two-ply counter finds a child's from its node's.
struct KingWatch {
  Bitboard leapers, snipers;
};

inline KingWatch kingWatch(const Position &pos, Square k, int side) {
  Bitboard enemy = pos.colourBoards[side ^ 1];
  Bitboard orthogonal = enemy & (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]);
  Bitboard diagonal = enemy & (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN]);
  return {(knightAttacks[k] & enemy & pos.pieceBoards[KNIGHT]) | (pawnAttacks[side][k] & enemy & pos.pieceBoards[PAWN]),
          ((rankLine(k) | fileLine(k)) & orthogonal) | ((diagMask[k] | antiDiagMask[k]) & diagonal)};
}

// The checkers of the king of `side` on k and the pieces of `side` pinned
// against it, from its watch. The sliders come from the empty board's lines
// through k, and only those are looked at: one table read each instead of a
// line lookup per line. The tests hold the plain queries for each
// (allAttackers, pinnedPieces) it must equal.
inline void checkersAndPins(const Position &pos, Square k, int side, const KingWatch &watch, Bitboard &checkers,
                            Bitboard &pinned) {
  checkers = watch.leapers;
  pinned = 0;
  lineCheckersAndPins(pos.occupied, k, watch.snipers, pos.colourBoards[side], checkers, pinned);
}

inline void checkersAndPins(const Position &pos, Square k, int side, Bitboard &checkers, Bitboard &pinned) {
  checkersAndPins(pos, k, side, kingWatch(pos, k, side), checkers, pinned);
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
inline Bitboard lineAttacks(const Position &pos, int lineClass, Square sq) {
  if (lineClass == ALONG_RANK) return rankAttacks(sq, pos.occupied);
  if (lineClass == ALONG_FILE) return fileAttacks(sq, pos.occupied);
  if (lineClass == ALONG_DIAG) return diagAttacks(sq, pos.occupied);
  return antiDiagAttacks(sq, pos.occupied);
}

// The squares of set that no piece of colour side ^ 1 attacks, the rays
// blocked by `occupied` as in isAttacked.
inline Bitboard safeSquares(const Position &pos, Bitboard set, int side, Bitboard occupied) {
  Bitboard safe = 0;
  while (set) {
    Square sq = popLowest(set);
    if (!isAttacked(pos, sq, side, occupied)) safe |= squareBit[sq];
  }
  return safe;
}
inline Bitboard safeSquares(const Position &pos, Bitboard set, int side) {
  return safeSquares(pos, set, side, pos.occupied);
}

}  // namespace perft
