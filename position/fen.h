// The FEN reader.
#pragma once

#include "position/position.h"

// The starting position of chess, the programs' default.
inline constexpr const char *START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Longest fields the reader accepts, terminator excluded.
inline constexpr int FEN_BOARD_MAX = 127;
inline constexpr int FEN_CASTLING_MAX = 15;
inline constexpr int FEN_EP_MAX = 3;

// Reads the text into pos, every field of it. Returns nullptr on success, or a
// description of what is wrong (the position is then unspecified). Missing
// trailing fields read as "w", "-", "-"; unknown board characters are skipped;
// castling rights whose king or rook is not where the right needs them, and an
// en-passant square that no double step can have produced, are dropped. The
// move counters are not read, and nothing may follow them. The
// castling field is read as position/castling.h says, into pos.castling;
// KQkq is read as X-FEN without chess960Reading where only that reading gives
// a right of the field (a king or rook off its standard square).
const char *parseFen(Position &pos, const char *text);

// What the last reading said about castling rights it dropped or replaced, one
// note each (at most four), for the caller to print as warnings.
int castlingNoteTotal();
const char *castlingNote(int i);

// The note of the last reading when it took KQkq as Chess960 by itself,
// naming the right and its pieces; nullptr when it did not.
const char *chess960ReadingNote();
