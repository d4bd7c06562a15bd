// Builds the line masks and the eight line sub-tables by tracing rays over
// every occupancy of each line.
#include "tables/lines.h"

alignas(64) Bitboard diagMask[64];
alignas(64) Bitboard antiDiagMask[64];
alignas(64) Bitboard lineTable[2 * LINE_KINDS][64][128];

namespace {

// Walks one direction from sq, sorting the squares it meets into the empty run,
// the first blockers and the second blockers.
struct RayResult {
  Bitboard empty = 0, first = 0, second = 0;
};

void walk(RayResult &r, int sq, Bitboard occ, int step, int stopFile) {
  bool blocked = false;
  for (int s = sq + step; s >= 0 && s <= 63 && (s & 7) != stopFile; s += step) {
    if (occ & squareBit[s]) {
      if (blocked) {
        r.second |= squareBit[s];
        return;
      }
      r.first |= squareBit[s];
      blocked = true;
    } else if (!blocked) {
      r.empty |= squareBit[s];
    }
  }
}

Bitboard trace(int sq, Bitboard occ, int mode, int step, int upStopFile, int downStopFile) {
  RayResult r;
  walk(r, sq, occ, step, upStopFile);
  walk(r, sq, occ, -step, downStopFile);
  if (mode <= 1) return r.empty;
  if (mode == 2) return r.first;
  return r.second;
}

}  // namespace

// A stop file of -1 never matches: the file walk ends only at the board's edge.
Bitboard rayRank(int sq, Bitboard occ, int mode) { return trace(sq, occ, mode, 1, 0, 7); }
Bitboard rayFile(int sq, Bitboard occ, int mode) { return trace(sq, occ, mode, 8, -1, -1); }
Bitboard rayDiag(int sq, Bitboard occ, int mode) { return trace(sq, occ, mode, 9, 0, 7); }
Bitboard rayAntiDiag(int sq, Bitboard occ, int mode) { return trace(sq, occ, mode, 7, 7, 0); }

Bitboard subsetOf(int count, int n, Bitboard mask) {
  Bitboard result = mask;
  for (int i = 0; i < count; i++) {
    Bitboard lowest = mask & (~mask + 1);
    mask ^= lowest;
    if (!(n & (1 << i))) result ^= lowest;
  }
  return result;
}

void initLineMasks() {
  for (int s = 0; s < 64; s++) diagMask[s] = rayDiag(s, 0, 0) | squareBit[s];
  for (int s = 0; s < 64; s++) antiDiagMask[s] = rayAntiDiag(s, 0, 0) | squareBit[s];
}

// Later occupancies overwrite earlier ones at the same index; the last writer has
// every unnamed square occupied, which fixes the x-ray entries' edge squares.
void buildLineTable(int k, RayTracer tracer, IndexFunction indexFn) {
  for (int s = 0; s < 64; s++) {
    Bitboard mask = tracer(s, 0, 0) | squareBit[s];
    int count = popCount(mask);
    for (int n = 0; n < (1 << count); n++) {
      Bitboard occ = subsetOf(count, n, mask);
      int i = indexFn(occ, s);
      lineTable[k][s][i] = tracer(s, occ, 1) | tracer(s, occ, 2);
      lineTable[LINE_KINDS + k][s][i] = tracer(s, occ, 3);
    }
  }
}

void initLineTables() {
  buildLineTable(RANK_ATTACKS, rayRank, rankIndex);
  buildLineTable(FILE_ATTACKS, rayFile, fileIndex);
  buildLineTable(DIAG_ATTACKS, rayDiag, diagIndex);
  buildLineTable(ANTI_ATTACKS, rayAntiDiag, antiDiagIndex);
}
