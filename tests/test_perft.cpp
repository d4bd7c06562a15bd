// The perft recursion and its table: published counts and the replacement rule.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/modes.h"
#include "helpers.h"
#include "movegen/generate.h"
#include "perft/counter.h"
#include "perft/perft.h"
#include "perft/table.h"
#include "position/makemove.h"
#include "position/zobrist.h"

namespace {

uint64_t count(int depth) {
  CountResult result = countOf(pos, depth);
  EXPECT_FALSE(result.overflowed);
  return result.leaves;
}

uint64_t *pairOf(int side, int depth) { return hashPair(probeKey(pos, side, depth)); }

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
  uint64_t *pair = hashPair(key);
  EXPECT_EQ(pair[0], entryTag(key) | counted);
  EXPECT_EQ(pair[1], 0u);
  // Plant a different count in the pair's other slot: the other move order
  // must find it and return it as the count.
  pair[0] = 0;
  pair[1] = entryTag(key) | 12345;
  play({"b1c3", "g8f6", "g1f3"});
  EXPECT_EQ(probeKey(pos, BLACK, 2), key);
  EXPECT_EQ(count(2), 12345u);
  clearHashTable();
}

TEST(Perft, ReplacementRule) {
  clearHashTable();
  setFen(START_FEN);
  uint64_t key = probeKey(pos, WHITE, 2), other = entryTag(~key);
  uint64_t *pair = hashPair(key);
  // Of two other keys' counts the smaller gives way to a larger count; two
  // larger ones are kept. The key's bit 0 is in the tag: the same key with it
  // flipped, which shares the pair, is another key.
  pair[0] = other | 7;
  pair[1] = entryTag(key ^ 1) | 5;
  EXPECT_EQ(count(2), 400u);
  EXPECT_EQ(pair[0], other | 7);
  EXPECT_EQ(pair[1], entryTag(key) | 400);
  pair[0] = other | 1000;
  pair[1] = other | 2000;
  EXPECT_EQ(count(2), 400u);
  EXPECT_EQ(pair[0], other | 1000);
  EXPECT_EQ(pair[1], other | 2000);
  // A position without moves stores nothing.
  setFen("7k/5Q2/8/8/8/8/8/K7 b - - 0 1");
  uint64_t *mate = pairOf(BLACK, 1);
  mate[0] = mate[1] = 0;
  EXPECT_EQ(count(1), 0u);
  EXPECT_EQ(mate[0], 0u);
  EXPECT_EQ(mate[1], 0u);
  clearHashTable();
}

// A count of 4 plies or more keeps its leaf parents in their own quarter of
// the table rather than in the pairs; a shallower one in the pairs: the leaf
// parent after two plies of a count of 3, and after three plies of a count of
// 4, each with its moves.
TEST(Perft, LeafParentsAreKeptInThePairsOnlyBelowDepthFour) {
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
    uint64_t key = probeKey(pos, side, 1), *pair = hashPair(key), entry = entryTag(key) | (uint64_t)moves.size();
    bool kept = pair[0] == entry || pair[1] == entry;
    EXPECT_EQ(kept, depth < 4) << depth;
    EXPECT_EQ(*leafParentSlot(key) == leafParentEntry(key, moves.size()), depth >= 4) << depth;
  }
  clearHashTable();
}

// A deep count reads its leaf parents from their quarter: a count planted
// there for the first leaf parent the count of 6 from the start position
// meets (the first move of each list, five times) replaces its moves each
// time it is reached outside a subtree found in the pairs: the count grows by
// a multiple of 200 less those moves. Another key planted in its slot is not
// taken for it. No pair lies in the quarter: the index of one that would is
// moved up.
TEST(Perft, DeepCountReadsLeafParentsFromTheirQuarter) {
  clearHashTable();
  setFen(START_FEN);
  int side = WHITE;
  MoveList moves;
  for (int ply = 0; ply < 5; ply++, side ^= 1) {
    generateMoves(pos, side, moves);
    makeMove(pos, moves[0]);
  }
  uint64_t key = probeKey(pos, side, 1);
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
    EXPECT_GE(hashPair(k), &hashTable[LEAF_PARENT_ENTRIES]) << k;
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
