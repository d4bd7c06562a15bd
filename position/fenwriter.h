// The FEN writer: the inverse of the reader for every position it produces.
#pragma once

#include "position/position.h"

// Longest text writeFen produces, terminator included: 64 pieces and 7 slashes,
// " w", " KQkq", " e3" and two counters of up to 9 digits.
inline constexpr int FEN_TEXT_SIZE = 102;

// What a FEN text of a game holds beside its position: the move counters,
// and how the rights of a Chess960 game are named, Shredder-FEN (the rook's
// file) or X-FEN (K or Q for the outermost rook on its side of the king, the
// file for an inner one). Standard chess is KQkq either way.
struct FenForm {
  unsigned halfmoves = 0, fullmoves = 1;  // below 10^9
  bool xfen = false;
};

// The form of a text the reader took: its counters (0 and 1 where they are
// missing, not plain digits, or 10^9 or more), X-FEN unless its castling field
// names rooks by file letters only.
FenForm fenFormOf(const char *text);

// The counters after the move of side: the halfmove clock back to 0 on a
// pawn's move or a capture, the move number one more after black's.
void advanceFenForm(FenForm &form, Move move, int side);

// Writes the position as a FEN text: board, side, castling ("KQkq" subset,
// rook files "HAha" for Chess960, or "-"), en-passant square or "-", "0 1";
// with a form, in that form. Returns false, with out an empty string, when
// size is too small.
bool writeFen(const Position &pos, char *out, int size);
bool writeFen(const Position &pos, char *out, int size, const FenForm &form);
