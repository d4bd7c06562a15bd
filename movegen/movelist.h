// The move list every generator fills, and the three appenders that write
// encoded moves into it.
#pragma once

#include <iterator>

#include "attacks/attacks.h"

// The most moves one generator call can write, for any contents of the boards,
// including the inconsistent ones that a position outside the rules (a king
// captured, a side without a king) can reach: the king writes at most 8, and
// every other square is visited at most once per piece kind, where a pawn
// writes at most 12 (three targets, four promotions each), a knight 8, a bishop
// 13, a rook 14 and one castling, a queen 27. A pinned slider's square is not
// visited by the unpinned loops and writes at most 7. The evasion generator
// writes well under this (at most 8 king moves, then one or four moves per
// capturing or blocking square). Legal chess positions stay under 219.
inline constexpr int MAX_MOVES = 8 + 64 * (12 + 8 + 13 + 15 + 27);
inline constexpr int MOVE_LIST_SIZE = MAX_MOVES + 1;

// Word 0 is the count, words 1..count the moves in the order appended.
using MoveList = int[MOVE_LIST_SIZE];

// Moves of the piece on `from` to each target, captures first.
inline void appendMoves(Square from, int side, int piece, Bitboard captures, Bitboard quiets, MoveList &list) {
  int n = list[0];
  while (captures) {
    Square t = popLowest(captures);
    list[++n] = encodeMove(from, t, side, piece, pieceAt(t));
  }
  while (quiets) {
    Square t = popLowest(quiets);
    list[++n] = encodeMove(from, t, side, piece);
  }
  list[0] = n;
}

inline constexpr int PROMOTION_ORDER[] = {QUEEN, KNIGHT, ROOK, BISHOP};
inline constexpr int PROMOTION_CHOICES = std::size(PROMOTION_ORDER);

// Four moves per target, in PROMOTION_ORDER.
inline void appendPromotions(Square from, int side, Bitboard captures, Bitboard quiets, MoveList &list) {
  int n = list[0];
  while (captures) {
    Square t = popLowest(captures);
    int captured = pieceAt(t);
    for (int promotion : PROMOTION_ORDER) list[++n] = encodeMove(from, t, side, PAWN, captured, promotion);
  }
  while (quiets) {
    Square t = popLowest(quiets);
    for (int promotion : PROMOTION_ORDER) list[++n] = encodeMove(from, t, side, PAWN, NO_PIECE, promotion);
  }
  list[0] = n;
}
