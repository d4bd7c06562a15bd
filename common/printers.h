// Printers for standard output: the board diagram and the move text.
#pragma once

#include "position/position.h"

namespace perft {

// The pieces of the position, black in lower case, "." for empty; rank 8
// first, then an empty line.
void printBoard(const Position &pos);

// "Pe2-e4", "Pe5xd6", "Pb2xa1q": piece letter, from, "-" or "x", to, and the
// promotion letter; no line end. A Chess960 castling is "O-O" (g-file) or
// "O-O-O" (c-file): pos is a position of the move's game.
void printMove(const Position &pos, Move move);

// The same text into out, with its terminating zero.
void formatMove(const Position &pos, Move move, char out[8]);

}  // namespace perft
