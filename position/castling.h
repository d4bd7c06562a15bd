// The castling rules of the game being counted: for each of the four rights
// its rook's square and what the castling needs, found once by the FEN reader.
// Every thread counts positions of the one game, so the record is process-wide
// and only read while counting. For the standard set-up it holds the values of
// standard chess, so that a standard run is the run of old.
#pragma once

#include "position/position.h"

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
  // Folded into hashKey (and its like into the threaded count's second key,
  // castlingSalt below): 0 when every right's rook stands on its corner, else
  // a key for each right whose rook does not, so that two games with the same
  // placement and rights bits but other castling rooks never share table
  // entries (the UCI front end and the suite keep their tables across games).
  uint64_t hashSalt;
  bool chess960;  // read as Chess960: move texts name castling as such
};

extern CastlingRules castlingRules;

// The rules of standard chess, with every right's rook on its corner; the
// reader starts from these. castleMask is set to match.
void setStandardCastling();

// Sets the right of colour and wing to the king on `king` and the rook on
// `rook`, both on the colour's first rank, and updates castleMask and hashSalt.
void setCastlingRight(int colour, int wing, Square king, Square rook);

// The salt of the rules under a key table laid out as zobrist is: the key of
// the unused piece code 0 on square wing * 8 + rook file, of the right's
// colour, for each right whose rook is not on its corner. These entries are
// neither piece keys nor probe keys of any flags a position can have.
uint64_t castlingSalt(const uint64_t *keys);

// The rules with castleMask, for a caller that puts a game back.
struct SavedCastling {
  CastlingRules rules;
  int mask[64];
};
SavedCastling saveCastling();
void restoreCastling(const SavedCastling &saved);

// The right whose king target is kingTo (g1, c1, g8 or c8).
inline const CastlingRight &castlingRightTo(Square kingTo) {
  return castlingRules.rights[kingTo >> 5][(kingTo & 7) == 6];
}

// The rook's squares of a castling move, by the king's destination.
inline void castlingRook(Square kingTo, int &rookFrom, int &rookTo) {
  const CastlingRight &r = castlingRightTo(kingTo);
  rookFrom = r.rook;
  rookTo = r.rookTo;
}
