// Builds the knight, king and pawn tables.
#include "tables/leapers.h"

namespace perft {

// Squares count from a1 = 0, eight to a rank, so 17 is two ranks up and one file right.
const int knightOffsets[8] = {-17, -10, 6, 15, 17, 10, -6, -15};
const int kingOffsets[8] = {-9, -1, 7, 8, 9, 1, -7, -8};

alignas(64) Bitboard knightAttacks[64];
alignas(64) Bitboard kingAttacks[64];
alignas(64) Bitboard pawnPushes[2][64];
alignas(64) Bitboard pawnAttacks[6][64];

// initPawnTables only ORs bits in, so older ones would stay without this.
void clearPawnTables() {
  for (int c = 0; c < 2; c++)
    for (int s = 0; s < 64; s++) pawnPushes[c][s] = 0;
  for (int r = 0; r < 6; r++)
    for (int s = 0; s < 64; s++) pawnAttacks[r][s] = 0;
}

// A real step changes the file by at most 2; a wrapping one by 6 or 7.
void initLeaperTable(Bitboard *table, const int *offsets) {
  for (int i = 0; i < 8; i++) {
    int d = offsets[i];
    for (int s = 0; s < 64; s++) {
      int t = s + d;
      int df = (t & 7) - (s & 7);
      // Knight offset 10 from h1 (7) gives t = 17 and df = 1 - 7 = -6; 36 > 4 rejects it.
      if (t >= 0 && t <= 63 && df * df <= 4) table[s] |= squareBit[t];
    }
  }
}

// attacks must point at row colour of pawnAttacks, as the single-step rows are reached by offsets
// from it.
void initPawnTables(Bitboard *pushes, Bitboard *attacks, int colour) {
  int d = pawnStep(colour);
  for (int s = 0; s < 64; s++) {
    int t = s + d;
    if (t < 0 || t > 63) continue;
    pushes[s] |= squareBit[t];
    // The rows colour | 2 and colour | 4 lie 2 * 64 and 4 * 64 entries on.
    if ((s & 7) != 0) {
      // Either way one file down: white 12 (e2) to 19 (d3), black 52 (e7) to 43 (d6).
      int c = colour == WHITE ? s + 7 : s - 9;
      if (c >= 0 && c <= 63) {
        attacks[s] |= squareBit[c];
        attacks[(colour == WHITE ? PAWN_STEP7_ROW : PAWN_STEP9_ROW) * 64 + s] |= squareBit[c];
      }
    }
    if ((s & 7) != 7) {
      int c = colour == WHITE ? s + 9 : s - 7;
      if (c >= 0 && c <= 63) {
        attacks[s] |= squareBit[c];
        attacks[(colour == WHITE ? PAWN_STEP9_ROW : PAWN_STEP7_ROW) * 64 + s] |= squareBit[c];
      }
    }
  }
}

void initLeaperTables() {
  clearPawnTables();
  initLeaperTable(knightAttacks, knightOffsets);
  initLeaperTable(kingAttacks, kingOffsets);
  initPawnTables(pawnPushes[WHITE], pawnAttacks[WHITE], WHITE);
  initPawnTables(pawnPushes[BLACK], pawnAttacks[BLACK], BLACK);
}

}  // namespace perft
