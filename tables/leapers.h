// Per-square targets of the pieces that do not slide.
#pragma once

#include "position/position.h"

namespace perft {

extern const int knightOffsets[8];
extern const int kingOffsets[8];

extern Bitboard knightAttacks[64];
extern Bitboard kingAttacks[64];
extern Bitboard pawnPushes[2][64];
// Rows: colour (both captures), colour | PAWN_STEP9_ROW (step-9 capture only),
// colour | PAWN_STEP7_ROW (step-7 capture only). Read backwards, row c at s
// gives the squares from which a pawn of the other colour captures on s.
extern Bitboard pawnAttacks[6][64];
inline constexpr int PAWN_STEP9_ROW = 2;
inline constexpr int PAWN_STEP7_ROW = 4;

void clearPawnTables();
void initLeaperTable(Bitboard *table, const int *offsets);
void initPawnTables(Bitboard *pushes, Bitboard *attacks, int colour);
// The knight, king and pawn tables, from squareBit; again from scratch when
// run twice.
void initLeaperTables();

}  // namespace perft
