// The FEN writer: the inverse of the reader for every position it produces.
#pragma once

#include "position/position.h"

// Longest text writeFen produces, terminator included: 64 pieces and 7 slashes,
// " w", " KQkq", " e3" and " 0 1".
inline constexpr int FEN_TEXT_SIZE = 86;

// Writes the global position, sideToMove and stateFlags as a FEN text: board,
// side, castling ("KQkq" subset, rook files "HAha" for Chess960, or "-"),
// en-passant square or "-", "0 1".
// Returns false, with out an empty string, when size is too small.
bool writeFen(const Position &pos, char *out, int size);
