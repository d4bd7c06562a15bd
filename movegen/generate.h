// The legal move generator.
#pragma once

#include "movegen/movelist.h"

namespace perft {

// Fills the list with every legal move of the side, in the fixed order: king,
// pawns, knights, rooks (castling after its rook), bishops, queens, pinned
// sliders; by square within a kind, captures before quiet moves within a piece.
// Returns 0, or in check the number of checkers.
int generateMoves(const Position &pos, int side, MoveList &list);

}  // namespace perft
