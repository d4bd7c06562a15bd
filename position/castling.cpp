// The castling rules of the game: the record and how a right is set up.
#include "position/castling.h"

#include <utility>

#include "position/zobrist.h"
#include "tables/leapers.h"

CastlingRules castlingRules;

namespace {

constexpr int RIGHT_BITS[2][2] = {{CASTLE_WQ, CASTLE_WK}, {CASTLE_BQ, CASTLE_BK}};

// The squares from a to b, both included, on one rank.
Bitboard span(Square a, Square b) {
  if (a > b) std::swap(a, b);
  Bitboard set = 0;
  for (Square s = a; s <= b; s++) set |= squareBit[s];
  return set;
}

Square corner(int colour, int wing) { return (colour ? 56 : 0) + (wing ? 7 : 0); }

}  // namespace

void setCastlingRight(int colour, int wing, Square king, Square rook) {
  Square base = colour ? 56 : 0;
  CastlingRight &r = castlingRules.rights[colour][wing];
  // A rook taken or leaving that square, the old one first, loses the right.
  castleMask[r.rook] |= r.right;
  r.right = RIGHT_BITS[colour][wing];
  r.king = king;
  r.rook = rook;
  r.kingTo = base + (wing ? 6 : 2);
  r.rookTo = base + (wing ? 5 : 3);
  Bitboard pieces = squareBit[king] | squareBit[rook];
  r.empty = (span(king, r.kingTo) | span(rook, r.rookTo)) & ~pieces;
  r.safe = span(king, r.kingTo) & ~squareBit[king];
  r.move = encodeMove(king, r.kingTo, colour, KING) | CASTLING_FLAG;
  castleMask[rook] &= ~r.right;
  castlingRules.hashSalt = castlingSalt(zobrist);
}

void setStandardCastling() {
  fillCastleMasks();
  castlingRules.chess960 = false;
  for (int c = 0; c < 2; c++)
    for (int w = 0; w < 2; w++) {
      castlingRules.rights[c][w].rook = corner(c, w);
      setCastlingRight(c, w, c ? 60 : 4, corner(c, w));
    }
}

SavedCastling saveCastling() {
  SavedCastling saved;
  saved.rules = castlingRules;
  for (int s = 0; s < 64; s++) saved.mask[s] = castleMask[s];
  return saved;
}

void restoreCastling(const SavedCastling &saved) {
  castlingRules = saved.rules;
  for (int s = 0; s < 64; s++) castleMask[s] = saved.mask[s];
}

uint64_t castlingSalt(const uint64_t *keys) {
  uint64_t salt = 0;
  for (int c = 0; c < 2; c++)
    for (int w = 0; w < 2; w++) {
      Square rook = castlingRules.rights[c][w].rook;
      if (rook != corner(c, w)) salt ^= keys[(c * 8 + NO_PIECE) * 64 + w * 8 + (rook & 7)];
    }
  return salt;
}
