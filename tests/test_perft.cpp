// The perft recursion and its table: published counts and the replacement rule.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/modes.h"
#include "helpers.h"
#include "movegen/generate.h"
#include "perft/counter.h"
#include "perft/perft.h"
#include "perft/search.h"
#include "perft/table.h"
#include "position/makemove.h"
#include "position/zobrist.h"

using namespace perft;

namespace {

uint64_t count(int depth) {
  CountResult result = countOf(pos, depth);
  EXPECT_FALSE(result.overflowed);
  return result.leaves;
}

uint64_t *bucketAt(int side, int depth) { return hashBucket(probeKey(pos, side, depth)); }

// The classic table's key of pos: without an en-passant square that no pawn
// of the side to move attacks.
uint64_t classicKey(int side, int depth) {
  return zobrist[keyBlock(depth, side) | keyFlagsWithoutUnusableEp(pos, pos.stateFlags, side)] ^ pos.hashKey;
}

bool bucketEmpty(const uint64_t *bucket) {
  for (int i = 0; i < BUCKET_SLOTS; i++)
    if (bucket[i]) return false;
  return true;
}

}  // namespace

TEST(Perft, PositionAndFlagsUnchangedAfterEveryCall) {
  for (const char *fen : {START_FEN, KIWIPETE, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"}) {
    setFen(fen);
    Bitboard pieces[8];
    for (int i = 0; i < 8; i++) pieces[i] = pos.pieceBoards[i];
    Bitboard colours[2] = {pos.colourBoards[0], pos.colourBoards[1]}, occ = pos.occupied;
    uint64_t hash = pos.hashKey;
    int flags = pos.stateFlags, kings[2] = {pos.kingSquare[0], pos.kingSquare[1]};
    for (int d = 1; d <= 3; d++) {
      count(d);
      for (int i = 0; i < 8; i++) EXPECT_EQ(pos.pieceBoards[i], pieces[i]);
      EXPECT_EQ(pos.colourBoards[0], colours[0]);
      EXPECT_EQ(pos.colourBoards[1], colours[1]);
      EXPECT_EQ(pos.occupied, occ);
      EXPECT_EQ(pos.hashKey, hash);
      EXPECT_EQ(pos.stateFlags, flags);
      EXPECT_EQ(pos.kingSquare[0], kings[0]);
      EXPECT_EQ(pos.kingSquare[1], kings[1]);
    }
  }
}

// Plays the moves (coordinate texts) from the start position.
static void play(std::initializer_list<const char *> moves) {
  setFen(START_FEN);
  for (const char *text : moves) {
    Move found = findUciMove(pos, pos.sideToMove, text);
    ASSERT_NE(found, 0) << text;
    makeMove(pos, found);
  }
}

TEST(Perft, TransposedPositionIsCountedFromTheTable) {
  clearHashTable();
  play({"g1f3", "g8f6", "b1c3"});
  uint64_t key = probeKey(pos, BLACK, 2);
  uint64_t counted = count(2);
  uint64_t *bucket = hashBucket(key);
  EXPECT_EQ(bucket[0], entryTag(key) | counted);
  for (int i = 1; i < BUCKET_SLOTS; i++) EXPECT_EQ(bucket[i], 0u) << i;
  // Plant a different count in another slot of the bucket: the other move
  // order must find it and return it as the count.
  bucket[0] = 0;
  bucket[5] = entryTag(key) | 12345;
  play({"b1c3", "g8f6", "g1f3"});
  EXPECT_EQ(probeKey(pos, BLACK, 2), key);
  EXPECT_EQ(count(2), 12345u);
  clearHashTable();
}

// An en-passant square that no pawn of the side to move attacks changes
// nothing below, so the position after a double step shares the entry of the
// same position without the square; one that a pawn attacks keeps its own
// (865 leaves at depth 2, as stockfish counts them).
TEST(Perft, UnusableEnPassantSquareSharesTheEntryWithoutIt) {
  struct Case {
    const char *withoutSquare, *withSquare;
    uint64_t counted;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 12345},
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
       "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 865},
  };
  for (const Case &c : cases) {
    clearHashTable();
    setFen(c.withoutSquare);
    uint64_t key = probeKey(pos, BLACK, 2);
    hashBucket(key)[3] = entryTag(key) | 12345;
    setFen(c.withSquare);
    EXPECT_EQ(count(2), c.counted) << c.withSquare;
  }
  clearHashTable();
}

TEST(Perft, ReplacementRule) {
  clearHashTable();
  setFen(START_FEN);
  uint64_t key = probeKey(pos, WHITE, 2), other = entryTag(~key);
  uint64_t *bucket = hashBucket(key);
  // The smallest count of the bucket gives way to a new one, larger or
  // smaller. The key's top bit is in the tag: the same key with it flipped,
  // which shares the bucket, is another key.
  struct Case {
    int smallest;
    uint64_t least, others;
  } cases[] = {{3, 5, 7}, {7, 1000, 2000}, {0, 401, 402}};
  for (const Case &c : cases) {
    for (int i = 0; i < BUCKET_SLOTS; i++) bucket[i] = other | c.others;
    bucket[c.smallest] = entryTag(key ^ 1ULL << 63) | c.least;
    EXPECT_EQ(count(2), 400u);
    for (int i = 0; i < BUCKET_SLOTS; i++)
      EXPECT_EQ(bucket[i], i == c.smallest ? entryTag(key) | 400 : other | c.others) << c.smallest << " " << i;
  }
  // A wide entry keeps its two slots from a narrow count, though the count
  // in its second slot reads as the smallest of the bucket's words.
  for (int i = 0; i < WIDE_SLOT; i++) bucket[i] = other | 2000;
  bucket[WIDE_SLOT] = other | WIDE_MARK;
  bucket[WIDE_SLOT + 1] = 1u << 20;
  EXPECT_EQ(count(2), 400u);
  EXPECT_EQ(bucket[0], entryTag(key) | 400);
  EXPECT_EQ(bucket[WIDE_SLOT], other | WIDE_MARK);
  EXPECT_EQ(bucket[WIDE_SLOT + 1], 1u << 20);
  // A position without moves stores nothing.
  setFen("7k/5Q2/8/8/8/8/8/K7 b - - 0 1");
  uint64_t *mate = bucketAt(BLACK, 1);
  for (int i = 0; i < BUCKET_SLOTS; i++) mate[i] = 0;
  EXPECT_EQ(count(1), 0u);
  EXPECT_TRUE(bucketEmpty(mate));
  clearHashTable();
}

// Counts of WIDE_MARK (2^19 - 1) and more take the bucket's wide entry, exact
// to all 64 bits: the start position's 4,865,609 leaves at depth 5, stored
// and found again, and a planted count above 2^32 read back as it is.
TEST(Perft, WideEntryHoldsLargeCountsExactly) {
  clearHashTable();
  setFen(START_FEN);
  uint64_t key = probeKey(pos, WHITE, 5), *bucket = hashBucket(key);
  EXPECT_EQ(count(5), 4865609u);
  EXPECT_EQ(bucket[WIDE_SLOT], entryTag(key) | WIDE_MARK);
  EXPECT_EQ(bucket[WIDE_SLOT + 1], 4865609u);
  EXPECT_EQ(count(5), 4865609u);
  bucket[WIDE_SLOT + 1] = (1ULL << 40) + 12345;
  EXPECT_EQ(count(5), (1ULL << 40) + 12345);
  // A narrow slot holding WIDE_MARK in its count field at another slot is
  // no entry; a count just below it is a narrow one.
  bucket[WIDE_SLOT] = bucket[WIDE_SLOT + 1] = 0;
  bucket[2] = entryTag(key) | WIDE_MARK;
  EXPECT_EQ(count(5), 4865609u);
  clearHashTable();
  bucket[1] = entryTag(key) | (WIDE_MARK - 1);
  EXPECT_EQ(count(5), WIDE_MARK - 1);
  clearHashTable();
}

// The start position's published count at depth 7 (depth 5 under the
// sanitizers), whose subtrees near the root are wide entries that the
// transpositions of the third ply meet.
TEST(Perft, DeepPublishedCountThroughWideEntries) {
  const int depth = bySanitizers(5, 7);
  const uint64_t published[] = {4865609, 119060324, 3195901860};
  clearHashTable();
  setFen(START_FEN);
  EXPECT_EQ(count(depth), published[depth - 5]);
  clearHashTable();
}

// A count of 4 plies or more keeps its leaf parents in their own quarter of
// the table rather than in the buckets; a shallower one in the buckets: the leaf
// parent after two plies of a count of 3, and after three plies of a count of
// 4, each with its moves.
TEST(Perft, LeafParentsAreKeptInTheBucketsOnlyBelowDepthFour) {
  for (int depth : {3, 4}) {
    clearHashTable();
    setFen(START_FEN);
    count(depth);
    if (depth == 3)
      play({"e2e4", "e7e5"});
    else
      play({"e2e4", "e7e5", "g1f3"});
    int side = depth == 3 ? WHITE : BLACK;
    MoveList moves;
    generateMoves(pos, side, moves);
    uint64_t key = classicKey(side, 1), *bucket = hashBucket(key), entry = entryTag(key) | (uint64_t)moves.size();
    bool kept = false;
    for (int i = 0; i < BUCKET_SLOTS; i++) kept |= bucket[i] == entry;
    EXPECT_EQ(kept, depth < 4) << depth;
    EXPECT_EQ(*leafParentSlot(key) == leafParentEntry(key, moves.size()), depth >= 4) << depth;
  }
  clearHashTable();
}

// A deep count reads its leaf parents from their quarter: a count planted
// there for the first leaf parent the count of 6 from the start position
// meets (the first move of each list, five times) replaces its moves each
// time it is reached outside a subtree found in the buckets: the count grows
// by a multiple of 200 less those moves. Another key planted in its slot is
// not taken for it. No bucket lies in the quarter: the index of one that
// would is moved up.
TEST(Perft, DeepCountReadsLeafParentsFromTheirQuarter) {
  clearHashTable();
  setFen(START_FEN);
  int side = WHITE;
  MoveList moves;
  for (int ply = 0; ply < 5; ply++, side ^= 1) {
    generateMoves(pos, side, moves);
    makeMove(pos, moves[0]);
  }
  uint64_t key = classicKey(side, 1);
  generateMoves(pos, side, moves);
  ASSERT_GT(moves.size(), 0);
  setFen(START_FEN);
  *leafParentSlot(key) = leafParentEntry(key, 200);
  uint64_t planted = count(6);
  EXPECT_GT(planted, 119060324u);
  EXPECT_EQ((planted - 119060324u) % (200 - moves.size()), 0u) << planted;
  clearHashTable();
  *leafParentSlot(key) = leafParentEntry(key ^ LEAF_PARENT_ENTRIES, 200);
  EXPECT_EQ(count(6), 119060324u);
  clearHashTable();
  for (uint64_t k : {uint64_t(0), uint64_t(1), LEAF_PARENT_ENTRIES - 1, LEAF_PARENT_ENTRIES, HASH_MASK, ~uint64_t(0), key, ~key})
    EXPECT_GE(hashBucket(k), &hashTable[LEAF_PARENT_ENTRIES]) << k;
}

// On a board of fewer than 16 pieces the nodes above the leaf parents are
// counted at once, and the quarter stays empty: position 3 (10 pieces) at
// depth 5; Kiwipete (32) at depth 4 fills some of it.
TEST(Perft, FewPiecesLeaveTheLeafParentsQuarterEmpty) {
  auto quarterUsed = [] {
    size_t used = 0;
    for (uint64_t i = 0; i < LEAF_PARENT_ENTRIES; i++) used += hashTable[i] != 0;
    return used;
  };
  clearHashTable();
  setFen("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1");
  EXPECT_EQ(count(5), 674624u);
  EXPECT_EQ(quarterUsed(), 0u);
  setFen(KIWIPETE);
  EXPECT_EQ(count(4), 4085603u);
  EXPECT_GT(quarterUsed(), 0u);
  clearHashTable();
}

TEST(Perft, PublishedCountsWithTheTable) {
  constexpr uint64_t limit = bySanitizers<uint64_t>(2000000, 200000000);
  clearHashTable();
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    setFen(e.fen);
    for (size_t d = 1; d <= e.counts.size() && e.counts[d - 1] <= limit; d++)
      EXPECT_EQ(count((int)d), e.counts[d - 1]) << e.fen << " depth " << d;
  }
}

TEST(Perft, OverflowIsFlaggedNotWrapped) {
  bool overflowed = false;
  uint64_t sum = UINT64_MAX - 2;  // three king moves would pass the limit
  addLeaves(sum, 3, overflowed);
  EXPECT_TRUE(overflowed);
  overflowed = false;
  sum = UINT64_MAX - 3;
  addLeaves(sum, 3, overflowed);
  EXPECT_FALSE(overflowed);
  EXPECT_EQ(sum, UINT64_MAX);
}

// The driver prints no count that passed 2^64 - 1, in either mode; a total
// that passes it voids only the total, every count being printed. The leaf
// count of the first root move passes the limit by two counts of 2^63 planted
// in the shared table below it, which a threaded count finds.
TEST(Perft, DriverRefusesAnOverflowedCount) {
  const std::string refusal = "perft: the count exceeds 18446744073709551615 and cannot be printed\n";
  const std::string sumRefusal =
      "perft: the total, the sum of the counts above, exceeds 18446744073709551615 and cannot be printed\n";
  struct Case {
    bool divide;
    int depth;
    uint64_t total;  // before the run
    bool planted;    // the threaded count over the planted table
    bool refused;    // a count overflowed
    bool sumVoid;    // the total passed the limit
    const char *printed;  // standard output, or its start when the run goes on
  } cases[] = {
      {false, 1, UINT64_MAX - 2, false, false, true, " 1     0"},                             // three king moves pass the limit
      {false, 1, UINT64_MAX - 3, false, false, false, " 1     0"},                            // three reach it
      {true, 4, 0, true, true, false, ""},                                                    // the leaves below Ka1-b1 pass it
      {true, 2, UINT64_MAX - 5, false, false, true, "Ka1-b1: 3\nKa1-a2: 3\nKa1-b2: 3\n"},  // the total passes it
  };
  for (const Case &c : cases) {
    setFen("8/8/8/8/8/8/8/K6k w - - 0 1");
    clearHashTable();
    if (c.planted) {
      ASSERT_TRUE(allocateSharedTable(1 << 20));
      Position afterMove = pos;
      makeMove(afterMove, findUciMove(afterMove, WHITE, "a1b1"));
      plantSharedCounts(afterMove, BLACK, 2, 2, 1ULL << 63);
    }
    Total total;
    total.nodes = c.total;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int threads = c.planted ? 1 : 0;
    Counter &counter = testCounter(threads);
    bool ok = c.divide ? runDivide(counter, pos, c.depth, total) : runPerDepth(counter, pos, c.depth, 0, total);
    bool summed = ok && printSummary(total, 0);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, !c.refused) << c.printed;
    EXPECT_EQ(summed, !c.refused && !c.sumVoid) << c.printed;
    EXPECT_EQ(total.overflowed, c.sumVoid) << c.printed;
    if (c.refused) {
      EXPECT_EQ(out, c.printed);
      EXPECT_EQ(err, refusal);
    } else if (c.sumVoid) {
      EXPECT_EQ(out.substr(0, std::strlen(c.printed)), c.printed);
      EXPECT_EQ(out.find("Nodes:"), std::string::npos) << out;
      EXPECT_EQ(err, sumRefusal);
    } else {
      EXPECT_EQ(out.substr(0, std::strlen(c.printed)), c.printed);
      EXPECT_EQ(total.nodes, UINT64_MAX);
      EXPECT_EQ(err, "");
    }
  }
}
