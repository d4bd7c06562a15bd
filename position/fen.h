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
// castling field is read as position/castling.h says, and sets castlingRules.
const char *parseFen(Position &pos, const char *text);

// What the last reading said about castling rights it dropped, one note each
// (at most four), for the caller to print as warnings.
int castlingNoteTotal();
const char *castlingNote(int i);
