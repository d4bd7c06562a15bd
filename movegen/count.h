// The legal move counter: the length of the generator's list without the list.
#pragma once

#include <cstdint>

#include "movegen/movelist.h"

namespace perft {

// The number of legal moves of the side; no move is written, in check neither.
int countMoves(const Position &pos, int side);

// The leaves two plies below the position, side to move: the sum of
// countMoves over the positions after each of its legal moves, made without a
// list but in check, when scratch gets the evasions.
uint64_t countTwoPlies(const Position &pos, int side, MoveList &scratch);

}  // namespace perft
