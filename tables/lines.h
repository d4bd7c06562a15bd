// Sliding attacks by table: for each square and each line through it, the
// attacks (RANK_ATTACKS..ANTI_ATTACKS) and the x-ray squares behind the first
// blocker (RANK_XRAY..ANTI_XRAY), indexed by the line's occupancy collapsed to 7 bits.
#pragma once

#include "position/position.h"

extern Bitboard diagMask[64];      // step-9 diagonal through s, s included
extern Bitboard antiDiagMask[64];  // step-7 anti-diagonal through s, s included
// The sub-tables of lineTable: the attacks along each kind of line, then the
// x-ray squares behind the first blocker along the same kinds, LINE_KINDS on.
enum LineTable : int {
  RANK_ATTACKS, FILE_ATTACKS, DIAG_ATTACKS, ANTI_ATTACKS,
  RANK_XRAY, FILE_XRAY, DIAG_XRAY, ANTI_XRAY
};
inline constexpr int LINE_KINDS = RANK_XRAY;
extern Bitboard lineTable[2 * LINE_KINDS][64][128];

using RayTracer = Bitboard (*)(int sq, Bitboard occ, int mode);
using IndexFunction = int (*)(Bitboard occ, int sq);

// Builders; mode <= 1 gives the empty run, 2 the first blockers, >= 3 the second.
Bitboard rayRank(int sq, Bitboard occ, int mode);
Bitboard rayFile(int sq, Bitboard occ, int mode);
Bitboard rayDiag(int sq, Bitboard occ, int mode);
Bitboard rayAntiDiag(int sq, Bitboard occ, int mode);
Bitboard subsetOf(int count, int n, Bitboard mask);
void initLineMasks();
void buildLineTable(int k, RayTracer tracer, IndexFunction indexFn);
void initLineTables();

// The six inner squares of the rank: an end square's occupancy never changes
// the attacks (the x-ray entries take it as occupied), so the index leaves it out.
inline int rankIndex(Bitboard occ, int sq) { return (occ >> (sq & 56)) & 0x7e; }

// The multiplier gathers ranks 2..7 of the file into bits 57..62 without carries.
inline int fileIndex(Bitboard occ, int sq) {
  return (((occ >> (sq & 7)) & 0x0101010101010101ULL) * 0x0080402010080400ULL) >> 57;
}

// A diagonal has at most one square per file; the multiplier stacks them by file.
inline int collapseIndex(Bitboard x) { return (x * 0x0202020202020202ULL) >> 57; }
inline int diagIndex(Bitboard occ, int sq) { return collapseIndex(occ & diagMask[sq]); }
inline int antiDiagIndex(Bitboard occ, int sq) { return collapseIndex(occ & antiDiagMask[sq]); }

inline Bitboard rankAttacks(int sq, Bitboard occ) { return lineTable[RANK_ATTACKS][sq][rankIndex(occ, sq)]; }
inline Bitboard fileAttacks(int sq, Bitboard occ) { return lineTable[FILE_ATTACKS][sq][fileIndex(occ, sq)]; }
inline Bitboard diagAttacks(int sq, Bitboard occ) { return lineTable[DIAG_ATTACKS][sq][diagIndex(occ, sq)]; }
inline Bitboard antiDiagAttacks(int sq, Bitboard occ) {
  return lineTable[ANTI_ATTACKS][sq][antiDiagIndex(occ, sq)];
}
inline Bitboard rookAttacks(int sq, Bitboard occ) { return rankAttacks(sq, occ) | fileAttacks(sq, occ); }
inline Bitboard bishopAttacks(int sq, Bitboard occ) {
  return diagAttacks(sq, occ) | antiDiagAttacks(sq, occ);
}
