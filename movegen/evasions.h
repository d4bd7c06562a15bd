// Legal moves of a side whose king is in check.
#pragma once

#include "movegen/movelist.h"

namespace perft {

// Appends king moves, then in single check captures of the checker, en-passant
// captures of a checking pawn and blocks. Returns the number of checkers.
int generateEvasions(const Position &pos, Bitboard checkers, Bitboard movable, int side, Square k, MoveList &list);

// The number of moves generateEvasions would append for side S, without a list.
template <int S>
int countEvasions(const Position &pos, Bitboard checkers, Bitboard movable, Square k);

}  // namespace perft
