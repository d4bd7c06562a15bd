// The legal move counter: the length of the generator's list without the list.
#pragma once

#include "movegen/movelist.h"

// The number of legal moves of the side. In check the evasions are generated
// into scratch, a list with room for the position's moves.
int countMoves(const Position &pos, int side, int *scratch);
