// The castling rules of a game: for each of the four rights its rook's square
// and what the castling needs, found by the FEN reader. A position refers to
// the rules of its game (Position::castling); a rules value never changes once
// made, so that positions of several games can be read and counted at once.
#pragma once

#include "position/types.h"

namespace perft {

// One right: the king on `king` goes to `kingTo` (g- or c-file of its first
// rank), the rook on `rook` to `rookTo` (f- or d-file). Either may already
// stand on its target, and they may swap squares.
struct CastlingRight {
  int right;           // the stateFlags bit
  Square rook, king, kingTo, rookTo;
  Bitboard empty;      // squares that must be empty: both paths and targets, king and rook left out
  Bitboard safe;       // squares the king crosses or lands on, its own square left out
  Move move;           // the castling move word
};

struct CastlingRules {
  CastlingRight rights[2][2];  // by colour, then wing: 0 the queen side (c-file), 1 the king side (g-file)
  int mask[64];                // ANDed into stateFlags when a rook leaves or is taken on the square
  // Folded into hashKey (and its like into the threaded count's second key,
  // castlingSalt below): 0 when every right's rook stands on its corner, else
  // a key for each right whose rook does not, so that two games with the same
  // placement and rights bits but other castling rooks never share table
  // entries (the UCI front end and the suite keep their tables across games).
  uint64_t hashSalt;
  bool chess960;  // read as Chess960: move texts name castling as such
};

inline constexpr int CASTLING_RIGHT_BITS[2][2] = {{CASTLE_WQ, CASTLE_WK}, {CASTLE_BQ, CASTLE_BK}};

// The squares from a to b, both included, on one rank.
constexpr Bitboard rankSpan(Square a, Square b) {
  Bitboard set = 0;
  for (Square s = a < b ? a : b; s <= (a < b ? b : a); s++) set |= 1ULL << s;
  return set;
}

inline constexpr Square castlingCorner(int colour, int wing) { return (colour ? 56 : 0) + (wing ? 7 : 0); }

// Sets the right of colour and wing to the king on `king` and the rook on
// `rook`, both on the colour's first rank, with the mask to match. hashSalt is
// left to keepCastlingRules, which needs the key table.
constexpr void setCastlingRight(CastlingRules &rules, int colour, int wing, Square king, Square rook) {
  Square base = colour ? 56 : 0;
  CastlingRight &r = rules.rights[colour][wing];
  // A rook taken or leaving that square, the old one first, loses the right.
  rules.mask[r.rook] |= CASTLING_RIGHT_BITS[colour][wing];
  r.right = CASTLING_RIGHT_BITS[colour][wing];
  r.king = king;
  r.rook = rook;
  r.kingTo = base + (wing ? 6 : 2);
  r.rookTo = base + (wing ? 5 : 3);
  Bitboard pieces = (1ULL << king) | (1ULL << rook);
  r.empty = (rankSpan(king, r.kingTo) | rankSpan(rook, r.rookTo)) & ~pieces;
  r.safe = rankSpan(king, r.kingTo) & ~(1ULL << king);
  r.move = encodeMove(king, r.kingTo, colour, KING) | CASTLING_FLAG;
  rules.mask[rook] &= ~r.right;
}

// The rules of standard chess, every right's rook on its corner and the king
// on the e-file, read as standard or as Chess960.
constexpr CastlingRules standardCastlingRules(bool chess960) {
  CastlingRules rules{};
  for (int s = 0; s < 64; s++) rules.mask[s] = CASTLE_ALL | EP_MASK;
  for (int c = 0; c < 2; c++)
    for (int w = 0; w < 2; w++) {
      rules.rights[c][w].rook = castlingCorner(c, w);
      setCastlingRight(rules, c, w, c ? 60 : 4, castlingCorner(c, w));
    }
  rules.chess960 = chess960;
  return rules;
}

// The game of every position that no reader has given other rules.
inline constexpr CastlingRules STANDARD_CASTLING = standardCastlingRules(false);

// The lasting copy of rules made by a reader, with its hashSalt: the standard
// rules themselves, or one kept for the life of the process for each distinct
// set of castling squares and reading (safe from any thread), so that every
// position of a game refers to the same immutable value.
const CastlingRules *keepCastlingRules(const CastlingRules &rules);


// The salt of the rules under a key table laid out as zobrist is: the key of
// the unused piece code 0 on square wing * 8 + rook file, of the right's
// colour, for each right whose rook is not on its corner. These entries are
// neither piece keys nor probe keys of any flags a position can have.
uint64_t castlingSalt(const CastlingRules &rules, const uint64_t *keys);

// The right whose king target is kingTo (g1, c1, g8 or c8).
inline const CastlingRight &castlingRightTo(const CastlingRules &rules, Square kingTo) {
  return rules.rights[kingTo >> 5][(kingTo & 7) == 6];
}

// The rook's squares of a castling move, by the king's destination.
inline void castlingRook(const CastlingRules &rules, Square kingTo, int &rookFrom, int &rookTo) {
  const CastlingRight &r = castlingRightTo(rules, kingTo);
  rookFrom = r.rook;
  rookTo = r.rookTo;
}

}  // namespace perft
