// Builds the line masks and the eight line sub-tables by tracing rays over
// every occupancy of each line.
#include "tables/lines.h"

#include <initializer_list>

namespace perft {

alignas(64) Bitboard diagMask[64];
alignas(64) Bitboard antiDiagMask[64];
alignas(64) Bitboard lineTable[2 * LINE_KINDS][64][LINE_INDICES];
alignas(64) Bitboard betweenSquares[64][64];
// 2^(inner squares of its diagonals) entries per square.
alignas(64) Bitboard bishopTable[5248];
alignas(64) SliderMagic bishopMagics[64];
// 2^(inner squares of its rank and file) entries per square.
alignas(64) Bitboard rookTable[102400];
alignas(64) SliderMagic rookMagics[64];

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

namespace {

// With the other square as the only blocker, the empty runs from both ends
// overlap exactly between them.
void initBetweenSquares() {
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      betweenSquares[a][b] = 0;
      for (RayTracer tracer : {rayRank, rayFile, rayDiag, rayAntiDiag})
        if (tracer(a, 0, 0) & squareBit[b]) betweenSquares[a][b] = tracer(a, squareBit[b], 1) & tracer(b, squareBit[a], 1);
    }
}

}  // namespace

void initLineTables() {
  initLineMasks();
  buildLineTable(RANK_ATTACKS, rayRank, rankIndex);
  buildLineTable(FILE_ATTACKS, rayFile, fileIndex);
  buildLineTable(DIAG_ATTACKS, rayDiag, diagIndex);
  buildLineTable(ANTI_ATTACKS, rayAntiDiag, antiDiagIndex);
  initBetweenSquares();
  initBishopMagics();
  initRookMagics();
}

// Found once by a random search over sparse numbers (the AND of three random
// words), keeping for each square the first one under which no two inner
// occupancies with different attacks share an index; the tests check every
// occupancy of every square against the line tables.
constexpr Bitboard BISHOP_MULTIPLIERS[64] = {
    0x8008029802002200ULL, 0x4291040808802804ULL, 0x0008180040800300ULL, 0x00088a0202aa1050ULL,
    0x000410a800000000ULL, 0x0009100804040009ULL, 0x0801140121080011ULL, 0xa040808400824000ULL,
    0x000008a004040048ULL, 0x0600200440808114ULL, 0x2020410401204403ULL, 0x000404106200c001ULL,
    0x0100011040800026ULL, 0x00080088200a0820ULL, 0x0008004804642080ULL, 0x4000004402981800ULL,
    0x0710002220020088ULL, 0x2010808202020402ULL, 0x8010080844002820ULL, 0x800c000124028000ULL,
    0x0002000422010040ULL, 0x6438402200422000ULL, 0x0010a1004c0c2000ULL, 0x000a00e109010190ULL,
    0x08022010400414c0ULL, 0x8428022220240101ULL, 0x0008088004040010ULL, 0x0008080000220020ULL,
    0x0421010000104000ULL, 0x219102082500a000ULL, 0x0018008042120150ULL, 0x02108020a09c0402ULL,
    0x301c202000890208ULL, 0xa004022000080100ULL, 0x100c024100881200ULL, 0x8000080800460a00ULL,
    0x1004010804440040ULL, 0x420c920080041000ULL, 0x05018c0114440100ULL, 0x00040100308a0080ULL,
    0x0020821042801000ULL, 0x0202026120001c02ULL, 0x0002001044000800ULL, 0x20aa844200800801ULL,
    0x0000012011001200ULL, 0x0860209008808042ULL, 0x0008100080a80200ULL, 0x0808020050420201ULL,
    0x00051c0104c00000ULL, 0x0000840108820022ULL, 0x000a461842080004ULL, 0x2400400914880002ULL,
    0x00040040102481b4ULL, 0x2104a14202020060ULL, 0x0004081041020060ULL, 0x00a0840082005100ULL,
    0x0000412210101482ULL, 0x0108504208042210ULL, 0x000020044c040405ULL, 0x4140050206051401ULL,
    0x0122008051820200ULL, 0x0082800428109100ULL, 0x9104042454440401ULL, 0x141e200c00820848ULL};

namespace {

// One slider's runs of its table: for each square the mask of both lines'
// inner squares, and every subset of it in turn (by the carry trick: the
// rooks' table is big enough for its build to show in a short run's
// start-up) stored at its index with the two lines' attacks joined, so
// lineTable must be built first.
template <class Attacks>
void buildSliderMagics(SliderMagic *magics, const Bitboard *multipliers, Bitboard *table, const Bitboard *masks,
                       Attacks attacks) {
  Bitboard *next = table;
  for (int s = 0; s < 64; s++) {
    Bitboard mask = masks[s];
    int bits = popCount(mask);
    magics[s] = {mask, multipliers[s], next, 64 - bits};
    Bitboard occ = 0;
    do {
#if PERFT_PEXT_SLIDERS
      next[_pext_u64(occ, mask)] = attacks(s, occ);
#else
      next[(occ * multipliers[s]) >> (64 - bits)] = attacks(s, occ);
#endif
      occ = (occ - mask) & mask;
    } while (occ);
    next += 1 << bits;
  }
}

}  // namespace

void initBishopMagics() {
  constexpr Bitboard EDGES = 0xff818181818181ffULL;
  Bitboard masks[64];
  for (int s = 0; s < 64; s++) masks[s] = (diagMask[s] | antiDiagMask[s]) & ~squareBit[s] & ~EDGES;
  buildSliderMagics(bishopMagics, BISHOP_MULTIPLIERS, bishopTable, masks,
                    [](int s, Bitboard occ) { return diagAttacks(s, occ) | antiDiagAttacks(s, occ); });
}

// Found the same way as the bishops' multipliers.
constexpr Bitboard ROOK_MULTIPLIERS[64] = {
    0x1080004008801020ULL, 0x0840092002c03000ULL, 0x1900200010400900ULL, 0x0880100008000480ULL,
    0x4200100420080200ULL, 0x8100020100080400ULL, 0x0200040110886200ULL, 0x0200008040220411ULL,
    0x0404800084400220ULL, 0x0000401000402000ULL, 0x0086001081220440ULL, 0x0408800800100280ULL,
    0x000a001201040820ULL, 0x8848800200840080ULL, 0x4001000100040200ULL, 0x0442000102105084ULL,
    0x9080010020804100ULL, 0x0040404000201009ULL, 0x0000808010002009ULL, 0x2200090021d00100ULL,
    0x0008008008040080ULL, 0x0004004002010040ULL, 0x0011040008015042ULL, 0x00000a0001768104ULL,
    0x0000800080204009ULL, 0x2010004140002001ULL, 0x9800200280100080ULL, 0x1000100080080080ULL,
    0x0442000a00049020ULL, 0x2100040080020080ULL, 0x0800120400900148ULL, 0x0010040a00128541ULL,
    0x2800804000800030ULL, 0x1010002000400041ULL, 0x4000200011004100ULL, 0x0610008410800800ULL,
    0x0400802402800800ULL, 0xc100020080800400ULL, 0x0002000802000401ULL, 0x0182085882000401ULL,
    0x0220204000808000ULL, 0x2860100040024022ULL, 0x0001002004110040ULL, 0x99101042000a0020ULL,
    0x0004080004008080ULL, 0x0010040002008080ULL, 0x2012004881020004ULL, 0x8300842444820011ULL,
    0x0088403882010200ULL, 0x0820400080210100ULL, 0x0110910040a00300ULL, 0x0801100280080480ULL,
    0x0242009008200600ULL, 0x1002000489500200ULL, 0x0040800200010080ULL, 0x0091800041000080ULL,
    0x0000209300488001ULL, 0x04c1002414824001ULL, 0x020020000b001041ULL, 0x7000100004200901ULL,
    0x8002002004100802ULL, 0x30010002084c0007ULL, 0x0888221800813004ULL, 0x4000002840840112ULL};

// The rank's end squares are files a and h, the file's ranks 1 and 8.
void initRookMagics() {
  constexpr Bitboard FILE_EDGES = 0x8181818181818181ULL, RANK_EDGES = 0xff000000000000ffULL;
  Bitboard masks[64];
  for (int s = 0; s < 64; s++) masks[s] = (rayRank(s, 0, 0) & ~FILE_EDGES) | (rayFile(s, 0, 0) & ~RANK_EDGES);
  buildSliderMagics(rookMagics, ROOK_MULTIPLIERS, rookTable, masks,
                    [](int s, Bitboard occ) { return rankAttacks(s, occ) | fileAttacks(s, occ); });
}

}  // namespace perft
