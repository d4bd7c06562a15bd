// The legal move generator.
#pragma once

#include "movegen/movelist.h"

// Fills the list with every legal move of the side, in the fixed order: king,
// pawns, knights, rooks (castling after its rook), bishops, queens, pinned
// sliders; by square within a kind, captures before quiet moves within a piece.
// Returns 0, or in check the number of checkers.
int generateMoves(int side, MoveList &list);

// Ranks by colour.
inline constexpr Bitboard START_RANK[2] = {0xff00ULL, 0xff000000000000ULL};
inline constexpr Bitboard EVE_RANK[2] = {0xff000000000000ULL, 0xff00ULL};
inline constexpr Bitboard EP_RANK[2] = {0xff0000000000ULL, 0xff0000ULL};

// En passant onto ep by the unpinned pawn on q is refused when both pawns
// leaving the rank would open it between the king and an enemy rook or queen:
// "8/8/8/KPp4r/8/8/8/7k w - c6 0 1" has no b5xc6.
inline bool enPassantExposesKing(Square q, int ep, Square k, Bitboard enemy) {
  Bitboard r = rankAttacks(q, occupied ^ squareBit[ep ^ 8]);
  return (r & squareBit[k]) && (r & (pieceBoards[ROOK] | pieceBoards[QUEEN]) & enemy);
}

// Castling through the unpinned rook on q: the right, the empty path (the
// rook's rank attacks reach the king's square) and the two squares the king
// crosses and lands on not attacked. b1 and b8 may be attacked.
struct CastlingRow {
  int right;
  Square rook, king, cross, land;
  Move move;
};
inline constexpr int CASTLE_RIGHTS_OF[2] = {CASTLE_WK | CASTLE_WQ, CASTLE_BK | CASTLE_BQ};
inline constexpr CastlingRow CASTLING_ROWS[2][2] = {
    {{CASTLE_WQ, 0, 4, 3, 2, encodeMove(4, 2, WHITE, KING)}, {CASTLE_WK, 7, 4, 5, 6, encodeMove(4, 6, WHITE, KING)}},
    {{CASTLE_BQ, 56, 60, 59, 58, encodeMove(60, 58, BLACK, KING)},
     {CASTLE_BK, 63, 60, 61, 62, encodeMove(60, 62, BLACK, KING)}}};

// The castling move tied to the rook on q, whose rank attacks are given, or 0.
// `known` holds squares already tested for attack and `safe` those of them
// found safe: the square the king crosses is one of its own targets.
inline Move castlingThrough(Square q, int side, Bitboard rookRankAttacks, Bitboard known = 0, Bitboard safe = 0) {
  for (const CastlingRow &row : CASTLING_ROWS[side]) {
    if (q != row.rook || !(stateFlags & row.right)) continue;
    if (!(rookRankAttacks & squareBit[row.king])) return 0;
    bool crossAttacked = (known & squareBit[row.cross]) ? !(safe & squareBit[row.cross]) : isAttacked(row.cross, side);
    if (crossAttacked || isAttacked(row.land, side)) return 0;
    return row.move;
  }
  return 0;
}
