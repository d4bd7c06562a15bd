// The legal move counter: the length of the generator's list without the list.
#pragma once

#include "movegen/movelist.h"

// The number of legal moves of the side; no move is written, in check neither.
int countMoves(const Position &pos, int side);
