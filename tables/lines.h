// Sliding attacks by table: for each square and each line through it, the
// attacks (RANK_ATTACKS..ANTI_ATTACKS) and the x-ray squares behind the first
// blocker (RANK_XRAY..ANTI_XRAY), indexed by the occupancy of the line's six
// inner squares: 256 KiB in all, the attacks' half within the L2 beside the
// walk's own data. Bishops and rooks read their own tables, by multiplication
// (below).
#pragma once

#include "position/position.h"

#if defined(__BMI2__) && !defined(__znver1__) && !defined(__znver2__) && !defined(PERFT_PORTABLE_BUILD)
#define PERFT_PEXT_SLIDERS 1
#include <immintrin.h>
#else
#define PERFT_PEXT_SLIDERS 0
#endif

namespace perft {

extern Bitboard diagMask[64];      // step-9 diagonal through s, s included
extern Bitboard antiDiagMask[64];  // step-7 anti-diagonal through s, s included
// The sub-tables of lineTable: the attacks along each kind of line, then the
// x-ray squares behind the first blocker along the same kinds, LINE_KINDS on.
enum LineTable : int {
  RANK_ATTACKS, FILE_ATTACKS, DIAG_ATTACKS, ANTI_ATTACKS,
  RANK_XRAY, FILE_XRAY, DIAG_XRAY, ANTI_XRAY
};
inline constexpr int LINE_KINDS = RANK_XRAY;
inline constexpr int LINE_INDICES = 64;
extern Bitboard lineTable[2 * LINE_KINDS][64][LINE_INDICES];
// The squares strictly between two squares on one line, none for two squares
// on no common line or next to each other: 32 KiB, for telling a check from
// a pin by the pieces between the king and a slider.
extern Bitboard betweenSquares[64][64];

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
// The masks, the line tables, betweenSquares and the bishops' and rooks' own
// tables, from squareBit.
void initLineTables();

// Each index holds the line's six inner squares only: an end square's
// occupancy never changes the attacks (the x-ray entries take it as
// occupied). On the rank, files b..g.
inline int rankIndex(Bitboard occ, int sq) { return (occ >> ((sq & 56) + 1)) & 0x3f; }

// The multiplier gathers ranks 2..7 of the file into bits 63..58 (rank 2
// highest) without carries.
inline int fileIndex(Bitboard occ, int sq) {
  return (((occ >> (sq & 7)) & 0x0101010101010101ULL) * 0x0080402010080400ULL) >> 58;
}

// A diagonal has at most one square per file; the multiplier stacks them by
// file, files b..g into bits 58..63.
inline int collapseIndex(Bitboard x) { return (x * 0x0202020202020202ULL) >> 58; }
inline int diagIndex(Bitboard occ, int sq) { return collapseIndex(occ & diagMask[sq]); }
inline int antiDiagIndex(Bitboard occ, int sq) { return collapseIndex(occ & antiDiagMask[sq]); }

inline Bitboard rankAttacks(int sq, Bitboard occ) { return lineTable[RANK_ATTACKS][sq][rankIndex(occ, sq)]; }
inline Bitboard fileAttacks(int sq, Bitboard occ) { return lineTable[FILE_ATTACKS][sq][fileIndex(occ, sq)]; }
inline Bitboard diagAttacks(int sq, Bitboard occ) { return lineTable[DIAG_ATTACKS][sq][diagIndex(occ, sq)]; }
inline Bitboard antiDiagAttacks(int sq, Bitboard occ) {
  return lineTable[ANTI_ATTACKS][sq][antiDiagIndex(occ, sq)];
}

// Both diagonals of a bishop, or the rank and file of a rook, in one lookup
// into the square's run of its table, indexed by the occupancy of the inner
// squares of both lines. Where `pext` is fast (BMI2, but not on AMD before
// Zen 3, where it is microcoded) it gathers that occupancy into the index:
// measured 0.96 of the time of the multiplication in perft-nodes. Otherwise
// the occupancy multiplied by the square's number gives in its top `shift`
// bits an index where occupancies that share an index share their attacks.
// The portable build may run on a processor of either kind, and multiplies.
struct SliderMagic {
  Bitboard mask;  // both lines through the square, without it and the board's edge
  Bitboard multiplier;
  const Bitboard *attacks;
  int shift;
};
extern SliderMagic bishopMagics[64];
extern Bitboard bishopTable[];
void initBishopMagics();

inline Bitboard sliderLookup(const SliderMagic &m, Bitboard occ) {
#if PERFT_PEXT_SLIDERS
  return m.attacks[_pext_u64(occ, m.mask)];
#else
  return m.attacks[((occ & m.mask) * m.multiplier) >> m.shift];
#endif
}

inline Bitboard bishopAttacks(int sq, Bitboard occ) { return sliderLookup(bishopMagics[sq], occ); }

// The rooks' table is 800 KiB, most of this processor's L2, yet measured
// faster than the rank and file looked up apart: a count's rooks move little,
// so the entries it reads stay cached.
extern SliderMagic rookMagics[64];
extern Bitboard rookTable[];
void initRookMagics();

inline Bitboard rookAttacks(int sq, Bitboard occ) { return sliderLookup(rookMagics[sq], occ); }

}  // namespace perft
