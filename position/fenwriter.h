// The FEN writer: the inverse of the reader for every position it produces.
#pragma once

#include "position/fen.h"
#include "position/position.h"

namespace perft {

// Longest text writeFen produces, terminator included: 64 pieces and 7 slashes,
// " w", " KQkq", " e3" and two counters of up to 9 digits.
inline constexpr int FEN_TEXT_SIZE = 102;

// The counters after the move of side: the halfmove clock back to 0 on a
// pawn's move or a capture, the move number one more after black's.
void advanceFenForm(FenForm &form, Move move, int side);

// Writes the position as a FEN text: board, side, castling ("KQkq" subset,
// rook files "HAha" for Chess960, or "-"), en-passant square or "-", "0 1";
// with a form, in that form. Returns false, with out an empty string, when
// size is too small.
bool writeFen(const Position &pos, char *out, int size);
bool writeFen(const Position &pos, char *out, int size, const FenForm &form);

}  // namespace perft
