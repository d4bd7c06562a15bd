// The leaf classifier: the statistics of the moves one ply above the leaves.
#pragma once

#include "perft/statscolumns.h"
#include "position/position.h"

// Adds the statistics of the leaves one ply below pos, side to move, to st;
// evasions and replies are lists with room for the moves of pos and of the
// positions after it.
void leafStats(Position &pos, int side, Stats &st, int *evasions, int *replies);

// Adds the move itself as one leaf, classified, to out: the move must be legal
// for side in pos, which is the same on return.
void classifyMove(Position &pos, Move move, int side, Stats &out);
