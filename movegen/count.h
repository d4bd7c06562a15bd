// The legal move counter: the length of the generator's list without the list.
#pragma once

#include "movegen/movelist.h"

// list[0] = the number of legal moves of the side. In check the list also holds
// the evasions and the result is the number of checkers; otherwise 0.
int countMoves(int side, MoveList &list);
