// The line tables and the leaper, pawn and castling tables.
#include <gtest/gtest.h>

#include "helpers.h"
#include "tables/leapers.h"
#include "tables/lines.h"

using namespace perft;

TEST(LineTables, MasksAndEmptyBoardEntries) {
  EXPECT_EQ(diagMask[sq("a1")], 0x8040201008040201ULL);
  EXPECT_EQ(diagMask[sq("h1")], 0x80u);
  EXPECT_EQ(antiDiagMask[sq("h1")], 0x102040810204080ULL);
  EXPECT_EQ(antiDiagMask[sq("a1")], 1u);
  Bitboard attacks[4] = {0xfe, 0x101010101010100ULL, 0x8040201008040200ULL, 0};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(lineTable[k][0][0], attacks[k]) << k;
    EXPECT_EQ(lineTable[4 + k][0][0], 0u) << k;
  }
}

TEST(LineTables, IndexFunctions) {
  Bitboard start = 0xffff00000000ffffULL;
  EXPECT_EQ(rankIndex(start, 0), 63);
  EXPECT_EQ(fileIndex(start, 0), 33);
  EXPECT_EQ(diagIndex(start, 0), 33);
  EXPECT_EQ(antiDiagIndex(start, 0), 0);
  struct Case {
    const char *square;
    int index;
  } fileCases[] = {{"e2", 32}, {"e7", 1}, {"e1", 0}, {"e8", 0}};
  for (const Case &c : fileCases) EXPECT_EQ(fileIndex(squareBit[sq(c.square)], sq("e4")), c.index) << c.square;
  struct Case diagCases[] = {{"a1", 0}, {"b2", 1}, {"g7", 32}, {"h8", 0}};
  for (const Case &c : diagCases) EXPECT_EQ(diagIndex(squareBit[sq(c.square)], sq("d4")), c.index) << c.square;
}

TEST(LineTables, XraysAndUnnamedSquares) {
  // d4 in the start position: x-rays reach the second piece on each line.
  Bitboard start = 0xffff00000000ffffULL;
  Square d4 = sq("d4");
  EXPECT_EQ(lineTable[4][d4][rankIndex(start, d4)], 0u);
  EXPECT_EQ(lineTable[5][d4][fileIndex(start, d4)], squareBit[sq("d1")] | squareBit[sq("d8")]);
  EXPECT_EQ(lineTable[6][d4][diagIndex(start, d4)], squareBit[sq("a1")] | squareBit[sq("h8")]);
  EXPECT_EQ(lineTable[7][d4][antiDiagIndex(start, d4)], squareBit[sq("g1")]);
  // d1 with b1, d1, f1: a1 and h1 count as occupied in the x-ray entry.
  EXPECT_EQ(rankIndex(0x2a, 3), 21);
  EXPECT_EQ(lineTable[0][3][21], 0x36u);
  EXPECT_EQ(lineTable[4][3][21], 0x81u);
  EXPECT_EQ(rankIndex(0xab, 3), 21);
  // The square's own occupancy changes the index but not the entry.
  Bitboard other = squareBit[sq("b4")] | squareBit[sq("g4")];
  EXPECT_NE(rankIndex(other, d4), rankIndex(other | squareBit[d4], d4));
  EXPECT_EQ(rankAttacks(d4, other), rankAttacks(d4, other | squareBit[d4]));
}

TEST(LineTables, EveryRankAndFileIndexIsUsedAndTracerModes) {
  // The ranks' and files' indices have no unused bit: every entry is written,
  // and a rook always attacks at least one square along each of its lines.
  for (int s = 0; s < 64; s++)
    for (int i = 0; i < LINE_INDICES; i++)
      for (int k : {0, 1}) EXPECT_NE(lineTable[k][s][i], 0u) << k << " " << s << " " << i;
  // c1's diagonal (c1-h6) has no square on file b, index bit 0: those
  // entries stay empty.
  for (int i = 0; i < LINE_INDICES; i++)
    if (i % 2) {
      EXPECT_EQ(lineTable[2][sq("c1")][i], 0u) << i;
    } else {
      EXPECT_NE(lineTable[2][sq("c1")][i], 0u) << i;
    }
  Bitboard occ = squareBit[sq("d6")] | squareBit[sq("d7")];
  EXPECT_EQ(rayFile(sq("d4"), occ, -3), rayFile(sq("d4"), occ, 0));
  EXPECT_EQ(rayFile(sq("d4"), occ, 9), squareBit[sq("d7")]);
  EXPECT_EQ(subsetOf(2, 2, 0x7), 0x6u);  // the third square stays beyond count
}

// Every inner occupancy of both diagonals of every square gives the two line
// lookups' attacks joined: no two occupancies with different attacks share a
// slot under the square's multiplier.
TEST(LineTables, BishopLookupMatchesTheDiagonals) {
  constexpr Bitboard EDGES = 0xff818181818181ffULL;
  for (int s = 0; s < 64; s++) {
    Bitboard mask = (diagMask[s] | antiDiagMask[s]) & ~squareBit[s] & ~EDGES;
    EXPECT_EQ(bishopMagics[s].mask, mask) << s;
    int bits = popCount(mask);
    for (int n = 0; n < (1 << bits); n++) {
      // The edge squares and the rest of the board add bits that the lookup
      // must ignore.
      Bitboard occ = subsetOf(bits, n, mask) | (n & 1 ? EDGES : 0) | (n & 2 ? ~(mask | EDGES) : 0);
      ASSERT_EQ(bishopAttacks(s, occ), diagAttacks(s, occ) | antiDiagAttacks(s, occ)) << s << " " << n;
    }
  }
  // b2 with c3 and a3 taken: a1, c1, a3 and c3.
  Bitboard occ = squareBit[sq("c3")] | squareBit[sq("a3")];
  EXPECT_EQ(bishopAttacks(sq("b2"), occ), squareBit[sq("a1")] | squareBit[sq("c1")] | occ);
}

TEST(LineTables, RookLookupMatchesTheRankAndFile) {
  constexpr Bitboard FILE_EDGES = 0x8181818181818181ULL, RANK_EDGES = 0xff000000000000ffULL;
  for (int s = 0; s < 64; s++) {
    Bitboard mask = (rayRank(s, 0, 0) & ~FILE_EDGES) | (rayFile(s, 0, 0) & ~RANK_EDGES);
    EXPECT_EQ(rookMagics[s].mask, mask) << s;
    int bits = popCount(mask);
    for (int n = 0; n < (1 << bits); n++) {
      // The edge squares, the square itself and the rest of the board add
      // bits that the lookup must ignore.
      Bitboard rest = ~(mask | squareBit[s]);
      Bitboard occ = subsetOf(bits, n, mask) | (n & 1 ? rest & (FILE_EDGES | RANK_EDGES) : 0) | (n & 2 ? rest : 0) |
                     (n & 4 ? squareBit[s] : 0);
      ASSERT_EQ(rookAttacks(s, occ), rankAttacks(s, occ) | fileAttacks(s, occ)) << s << " " << n;
    }
  }
  // d4 in the start position: d2 and d7 on the file, the whole rank.
  Bitboard start = 0xffff00000000ffffULL;
  EXPECT_EQ(rookAttacks(sq("d4"), start), 0x00080808f7080800ULL);
}

// The squares between two squares: a queen on one sees the other exactly
// when none of them is taken, whatever stands elsewhere.
TEST(LineTables, BetweenSquares) {
  struct Case {
    const char *a, *b;
    Bitboard between;
  } cases[] = {{"a1", "h8", 0x0040201008040200ULL}, {"e1", "e8", 0x0010101010101000ULL},
               {"c1", "f1", 0x18}, {"h1", "a8", 0x0002040810204000ULL},
               {"d4", "d5", 0}, {"d4", "e5", 0}, {"a1", "b3", 0}, {"a1", "h7", 0}, {"b1", "a1", 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(betweenSquares[sq(c.a)][sq(c.b)], c.between) << c.a << c.b;
    EXPECT_EQ(betweenSquares[sq(c.b)][sq(c.a)], c.between) << c.b << c.a;
  }
  Bitboard others = 0x00a5005a00a5005aULL;
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      Bitboard occ = (others & ~squareBit[a]) | squareBit[b];
      bool seen = (rookAttacks(a, occ) | bishopAttacks(a, occ)) & squareBit[b];
      bool aligned = (rookAttacks(a, squareBit[b]) | bishopAttacks(a, squareBit[b])) & squareBit[b];
      ASSERT_EQ(seen, aligned && !(betweenSquares[a][b] & occ)) << a << " " << b;
    }
}

TEST(LeaperTables, KnightAndKingTargets) {
  struct Case {
    const Bitboard *table;
    const char *square;
    Bitboard targets;
  } cases[] = {
      {knightAttacks, "a1", 0x20400},
      {knightAttacks, "b1", 0x50800},
      {knightAttacks, "h1", 0x402000},
      {knightAttacks, "d4", 0x142200221400ULL},
      {kingAttacks, "a1", 0x302},
      {kingAttacks, "h1", 0xc040},
      {kingAttacks, "h8", 0x40c0000000000000ULL},
  };
  for (const Case &c : cases) EXPECT_EQ(c.table[sq(c.square)], c.targets) << c.square;
  int sizes[9] = {};
  for (int s = 0; s < 64; s++) sizes[popCount(knightAttacks[s])]++;
  EXPECT_EQ(sizes[2] + sizes[3] + sizes[4] + sizes[6] + sizes[8], 64);
}

TEST(PawnTables, PushesAndCaptures) {
  struct Case {
    const Bitboard *row;
    const char *square;
    Bitboard targets;
  } cases[] = {
      {pawnPushes[WHITE], "a1", 0x100},
      {pawnPushes[WHITE], "h8", 0},
      {pawnPushes[BLACK], "a2", 1},
      {pawnPushes[BLACK], "h1", 0},
      {pawnPushes[WHITE], "e2", 0x100000},
      {pawnAttacks[0], "e2", 0x280000},
      {pawnAttacks[2], "e2", 0x200000},
      {pawnAttacks[4], "e2", 0x80000},
      {pawnAttacks[1], "e2", 0x28},
      {pawnAttacks[3], "e2", 0x8},
      {pawnAttacks[5], "e2", 0x20},
      {pawnAttacks[0], "a2", 0x20000},
      {pawnAttacks[4], "a2", 0},
      {pawnAttacks[0], "h7", 0x4000000000000000ULL},
  };
  for (const Case &c : cases) EXPECT_EQ(c.row[sq(c.square)], c.targets) << c.square;
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(pawnAttacks[2][f * 8 + 7], 0u);
    for (int r : {0, 2, 4}) EXPECT_EQ(pawnAttacks[r][56 + f], 0u);
    for (int r : {1, 3, 5}) EXPECT_EQ(pawnAttacks[r][f], 0u);
    EXPECT_EQ(pawnPushes[WHITE][56 + f], 0u);
    EXPECT_EQ(pawnPushes[BLACK][f], 0u);
  }
}

TEST(CastleMasks, CornersLoseOneRight) {
  for (int s = 0; s < 64; s++) {
    int expected = s == 0 ? 0x2ff : s == 7 ? 0x3bf : s == 56 ? 0x1ff : s == 63 ? 0x37f : 0x3ff;
    EXPECT_EQ(STANDARD_CASTLING.mask[s], expected) << s;
  }
  EXPECT_EQ(0x3c0 & STANDARD_CASTLING.mask[63], 0x340);
}
