// The perft recursion and its table: published counts and the replacement rule.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/modes.h"
#include "helpers.h"
#include "movegen/generate.h"
#include "perft/perft.h"
#include "position/makemove.h"
#include "position/zobrist.h"

namespace {

uint64_t count(int depth) {
  plyCount[depth - 1] = 0;
  perft(sideToMove, depth, 0);
  return plyCount[depth - 1];
}

uint64_t &slotOf(int side, int depth) { return hashTable[probeKey(side, depth) & HASH_MASK]; }

}  // namespace

TEST(Perft, PositionAndFlagsUnchangedAfterEveryCall) {
  for (const char *fen : {START_FEN, KIWIPETE, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"}) {
    setFen(fen);
    Bitboard pieces[8];
    for (int i = 0; i < 8; i++) pieces[i] = pieceBoards[i];
    Bitboard colours[2] = {colourBoards[0], colourBoards[1]}, occ = occupied;
    uint64_t hash = hashKey;
    int flags = stateFlags, kings[2] = {kingSquare[0], kingSquare[1]};
    for (int d = 1; d <= 3; d++) {
      count(d);
      for (int i = 0; i < 8; i++) EXPECT_EQ(pieceBoards[i], pieces[i]);
      EXPECT_EQ(colourBoards[0], colours[0]);
      EXPECT_EQ(colourBoards[1], colours[1]);
      EXPECT_EQ(occupied, occ);
      EXPECT_EQ(hashKey, hash);
      EXPECT_EQ(stateFlags, flags);
      EXPECT_EQ(kingSquare[0], kings[0]);
      EXPECT_EQ(kingSquare[1], kings[1]);
    }
  }
}

// Plays the moves (coordinate texts) from the start position.
static void play(std::initializer_list<const char *> moves) {
  setFen(START_FEN);
  int side = WHITE;
  for (const char *text : moves) {
    Move found = findUciMove(side, text);
    ASSERT_NE(found, 0) << text;
    makeMove(found, side);
    side ^= 1;
  }
}

TEST(Perft, TransposedPositionIsCountedFromTheTable) {
  clearHashTable();
  play({"g1f3", "g8f6", "b1c3"});
  uint64_t key = probeKey(BLACK, 2);
  plyCount[1] = 0;
  perft(BLACK, 2, 0);
  uint64_t &slot = hashTable[key & HASH_MASK];
  EXPECT_EQ(slot, (key & ~HASH_MASK) | plyCount[1]);
  // Plant a different count: the other move order must find it, and add it to
  // the deepest counter alone.
  slot = (key & ~HASH_MASK) | 12345;
  play({"b1c3", "g8f6", "g1f3"});
  EXPECT_EQ(probeKey(BLACK, 2), key);
  plyCount[0] = 7;
  plyCount[1] = 0;
  perft(BLACK, 2, 0);
  EXPECT_EQ(plyCount[1], 12345u);
  EXPECT_EQ(plyCount[0], 7u);
  clearHashTable();
}

TEST(Perft, ReplacementRule) {
  clearHashTable();
  setFen(START_FEN);
  uint64_t key = probeKey(WHITE, 2);
  uint64_t &slot = hashTable[key & HASH_MASK];
  // Another key's smaller count is replaced; a larger one is kept.
  slot = (~key & ~HASH_MASK) | 5;
  EXPECT_EQ(count(2), 400u);
  EXPECT_EQ(slot, (key & ~HASH_MASK) | 400);
  slot = (~key & ~HASH_MASK) | 1000;
  EXPECT_EQ(count(2), 400u);
  EXPECT_EQ(slot, (~key & ~HASH_MASK) | 1000);
  // A position without moves stores nothing.
  setFen("7k/5Q2/8/8/8/8/8/K7 b - - 0 1");
  uint64_t &mate = slotOf(BLACK, 1);
  mate = 0;
  EXPECT_EQ(count(1), 0u);
  EXPECT_EQ(mate, 0u);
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
  setFen("8/8/8/8/8/8/8/K6k w - - 0 1");
  clearHashTable();
  countOverflowed = false;
  plyCount[0] = UINT64_MAX - 2;  // three king moves would pass the limit
  perft(WHITE, 1, 0);
  EXPECT_TRUE(countOverflowed);
  countOverflowed = false;
  plyCount[0] = UINT64_MAX - 3;
  perft(WHITE, 1, 0);
  EXPECT_FALSE(countOverflowed);
  EXPECT_EQ(plyCount[0], UINT64_MAX);
}

// The driver prints no count that passed 2^64 - 1, in either mode, whether the
// leaf counter or the total overflowed; only the counts that fit stay printed.
TEST(Perft, DriverRefusesAnOverflowedCount) {
  const std::string refusal = "perft: the count exceeds 18446744073709551615 and cannot be printed\n";
  struct Case {
    bool divide;
    int depth;
    uint64_t total, leaves;  // the total and the first root move's leaf counter before the run
    bool refused;
    const char *printed;  // standard output, or its start when the run goes on
  } cases[] = {
      {false, 1, UINT64_MAX - 2, 0, true, ""},                       // three king moves pass the limit
      {false, 1, UINT64_MAX - 3, 0, false, " 1     0"},              // three reach it
      {true, 2, 0, UINT64_MAX - 2, true, ""},                        // three replies pass it
      {true, 2, UINT64_MAX - 5, 0, true, "Ka1-b1: 3\nKa1-a2: 3\n"},  // the total passes it
  };
  for (const Case &c : cases) {
    setFen("8/8/8/8/8/8/8/K6k w - - 0 1");
    clearHashTable();
    countOverflowed = false;
    plyCount[c.depth - 1] = c.leaves;
    uint64_t total = c.total;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok = c.divide ? runDivide(c.depth, total) : runPerDepth(c.depth, 0, total);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, !c.refused) << c.printed;
    if (c.refused) {
      EXPECT_EQ(out, c.printed);
      EXPECT_EQ(err, refusal);
    } else {
      EXPECT_EQ(out.substr(0, std::strlen(c.printed)), c.printed);
      EXPECT_EQ(total, UINT64_MAX);
      EXPECT_EQ(err, "");
    }
  }
  countOverflowed = false;
  plyCount[0] = plyCount[1] = 0;
  clearHashTable();
}
