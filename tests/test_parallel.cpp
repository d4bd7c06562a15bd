// The threaded count over the shared table: published counts for every thread
// count and table size, the cut into jobs at its edges, and the table's
// refusal of torn entries.
#include <gtest/gtest.h>

#include "helpers.h"
#include "movegen/generate.h"
#include "perft/counter.h"
#include "perft/parallel.h"
#include "perft/perft.h"
#include "perft/table.h"

using namespace perft;

namespace {

constexpr uint64_t LIMIT = bySanitizers<uint64_t>(200000, 20000000);

// A table of 16 buckets keeps almost nothing and makes threads overwrite each
// other's entries all the time; 64 MiB keeps almost everything.
constexpr uint64_t TINY = 16 * BUCKET_BYTES, LARGE = 64ULL << 20;

uint64_t perDepth(int depth, int threads, bool *overflowed = nullptr) {
  uint64_t result = 0;
  bool over = false;
  CountResult r = testCounter(threads).count(pos, depth);
  result = r.leaves;
  over = r.overflowed;
  if (overflowed) *overflowed = over;
  return result;
}

// The root loop of the divide report: counted by threads over the shared
// table, or (threads 0) by the single-thread search with the classic table.
std::vector<uint64_t> divideCounts(int depth, int threads) {
  MoveList roots;
  generateMoves(pos, pos.sideToMove, roots);
  std::vector<uint64_t> counts;
  bool done = testCounter(threads).divide(
      pos, depth,
      [&](const RootCount &root) {
        EXPECT_EQ(root.move, roots[counts.size()]) << "root moves out of order";
        EXPECT_FALSE(root.overflowed);
        counts.push_back(root.count);
        return true;
      });
  EXPECT_TRUE(done);
  EXPECT_EQ((int)counts.size(), roots.size());
  return counts;
}

std::vector<uint64_t> classicDivide(int depth) {
  clearHashTable();
  return divideCounts(depth, 0);
}

uint64_t sum(const std::vector<uint64_t> &v) {
  uint64_t s = 0;
  for (uint64_t x : v) s += x;
  return s;
}

}  // namespace

TEST(Parallel, PublishedCountsForEveryThreadCountAndTableSize) {
  struct Case {
    int threads;
    uint64_t bytes;
  } cases[] = {{2, TINY}, {3, TINY}, {8, TINY}, {1, LARGE}, {2, LARGE}, {5, LARGE}, {8, LARGE}};
  for (const Case &c : cases) {
    ASSERT_TRUE(allocateSharedTable(c.bytes));
    // Twice over one table: the second pass reads what the first stored.
    for (int pass = 0; pass < 2; pass++)
      for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
        setFen(e.fen);
        for (size_t d = 1; d <= e.counts.size() && e.counts[d - 1] <= LIMIT; d++)
          EXPECT_EQ(perDepth((int)d, c.threads), e.counts[d - 1])
              << e.fen << " depth " << d << ", " << c.threads << " threads, " << c.bytes << " bytes";
      }
  }
  freeSharedTable();
}

TEST(Parallel, DivideEqualsTheSingleThreadCountOfEveryRootMove) {
  struct Case {
    int threads;
    uint64_t bytes;
  } cases[] = {{2, TINY}, {8, TINY}, {4, LARGE}, {7, LARGE}};
  for (const Case &c : cases) {
    ASSERT_TRUE(allocateSharedTable(c.bytes));
    for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
      setFen(e.fen);
      for (size_t d = 1; d <= e.counts.size() && e.counts[d - 1] <= LIMIT; d++) {
        clearHashTable();
        std::vector<uint64_t> expected = classicDivide((int)d);
        ASSERT_EQ(sum(expected), e.counts[d - 1]) << e.fen << " depth " << d;
        EXPECT_EQ(divideCounts((int)d, c.threads), expected) << e.fen << " depth " << d << ", " << c.threads << " threads";
      }
    }
  }
  clearHashTable();
  freeSharedTable();
}

// Depth 1, a position without moves, and more threads than root moves (or than
// jobs), in both modes. A count of -1 stands for the single-thread count with
// the classic table, checked against the published counts elsewhere.
TEST(Parallel, EdgesOfTheCut) {
  struct Case {
    const char *fen;
    int depth, threads;
    int64_t count;
  } cases[] = {
      {START_FEN, 1, 8, 20},
      {START_FEN, 2, 15, 400},
      {"7k/5Q2/8/8/8/8/8/K7 b - - 0 1", 1, 4, 0},  // stalemate
      {"7k/5Q2/8/8/8/8/8/K7 b - - 0 1", 3, 4, 0},
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 2, 2, 0},  // checkmate
      {"8/8/8/8/8/8/1r6/K6k w - - 0 1", 1, 8, 1},   // Kxb2 only
      {"8/8/8/8/8/8/1r6/K6k w - - 0 1", 5, 8, -1},
      {"K7/8/8/8/8/8/8/7k w - - 0 1", 6, 16, -1},  // three root moves
  };
  ASSERT_TRUE(allocateSharedTable(LARGE));
  for (const Case &c : cases) {
    setFen(c.fen);
    clearHashTable();
    uint64_t single = testCounter().count(pos, c.depth).leaves;
    uint64_t expected = c.count < 0 ? single : (uint64_t)c.count;
    EXPECT_EQ(single, expected) << c.fen << " depth " << c.depth << " (single thread)";
    EXPECT_EQ(perDepth(c.depth, c.threads), expected) << c.fen << " depth " << c.depth;
    std::vector<uint64_t> moves = divideCounts(c.depth, c.threads);
    EXPECT_EQ(sum(moves), expected) << c.fen << " depth " << c.depth;
    EXPECT_EQ(moves, classicDivide(c.depth)) << c.fen << " depth " << c.depth;
  }
  clearHashTable();
  freeSharedTable();
}

// A report that returns false ends the threaded divide there, as it ends the
// single-thread one.
TEST(Parallel, DivideStopsWhenTheReportSaysSo) {
  ASSERT_TRUE(allocateSharedTable(LARGE));
  setFen(KIWIPETE);
  int reported = 0;
  EXPECT_FALSE(testCounter(4).divide(pos, 4, [&](const RootCount &) { return ++reported < 3; }));
  EXPECT_EQ(reported, 3);
  freeSharedTable();
}

// An entry whose words come from two different stores is no entry at all,
// whichever of its words the second store reached, for the two-word entries
// and for the wide ones of entries 2 and 3.
TEST(SharedTable, TornEntryReadsAsAMiss) {
  ASSERT_TRUE(allocateSharedTable(TINY));
  struct Store {
    uint64_t key, verify;
  } a{0x1234567890abcdefULL << 4, 0x0fedcba987654321ULL}, b{0x7777000011112222ULL << 4, 0x5555aaaa5555aaaaULL};
  std::atomic<uint64_t> *bucket = bucketOf(a.key);
  ASSERT_EQ(bucket, bucketOf(b.key));
  struct Case {
    uint64_t countA, countB;
    int first, words;  // the words that the entry takes
  } cases[] = {{1000, 999, 0, 2}, {1ULL << 50, (1ULL << 40) + 3, 2 * WIDE_ENTRY, 4}};
  auto empty = [&] {
    for (int w = 0; w < BUCKET_WORDS; w++) bucket[w].store(0);
  };
  for (const Case &c : cases)
    for (int torn = 1; torn < 1 << c.words; torn++) {  // bit w set: word first + w comes from the second store
      empty();
      storeShared(b.key, b.verify, c.countB);
      uint64_t second[BUCKET_WORDS];
      for (int w = 0; w < BUCKET_WORDS; w++) second[w] = bucket[w].load();
      empty();
      storeShared(a.key, a.verify, c.countA);
      uint64_t count;
      ASSERT_TRUE(probeShared(a.key, a.verify, count));
      ASSERT_EQ(count, c.countA);
      for (int w = 0; w < c.words; w++)
        if (torn >> w & 1) bucket[c.first + w].store(second[c.first + w]);
      bool whole = torn == (1 << c.words) - 1;
      EXPECT_EQ(probeShared(b.key, b.verify, count), whole) << c.countA << " " << torn;
      if (whole) {
        EXPECT_EQ(count, c.countB);
      }
      EXPECT_FALSE(probeShared(a.key, a.verify, count)) << c.countA << " " << torn;
    }
  freeSharedTable();
}

// Four counts fill a bucket; a fifth replaces the smallest, whatever its
// size, and a count too large for an entry's 40 bits takes entries 2 and 3 as
// a whole: every count reads back as it was stored, or is gone.
TEST(SharedTable, ANewCountReplacesTheSmallest) {
  ASSERT_TRUE(allocateSharedTable(TINY));
  auto key = [](int n) { return (0x9e3779b97f4a7c15ULL * (uint64_t)(n + 1)) << 4; };
  auto verify = [](int n) { return 0xc2b2ae3d27d4eb4fULL * (uint64_t)(n + 7); };
  struct Case {
    uint64_t counts[5];
    bool kept[5];
  } cases[] = {
      {{30, 10, 40, 20, 25}, {true, false, true, true, true}},
      {{30, 40, 20, 10, 5}, {true, true, true, false, true}},
      {{(1ULL << 40) - 2, 9, 7, 8, 6}, {true, true, false, true, true}},
      {{5, 6, 7, 8, (1ULL << 40) - 1}, {true, true, false, false, true}},
      {{5, 6, 7, 8, UINT64_MAX}, {true, true, false, false, true}},
  };
  for (const Case &c : cases) {
    for (int w = 0; w < BUCKET_WORDS; w++) bucketOf(key(0))[w].store(0);
    for (int n = 0; n < 5; n++) {
      ASSERT_EQ(bucketOf(key(n)), bucketOf(key(0)));
      storeShared(key(n), verify(n), c.counts[n]);
    }
    for (int n = 0; n < 5; n++) {
      uint64_t count = 0;
      EXPECT_EQ(probeShared(key(n), verify(n), count), c.kept[n]) << c.counts[n];
      if (c.kept[n]) {
        EXPECT_EQ(count, c.counts[n]);
      }
    }
  }
  freeSharedTable();
}

// An entry of the other phase (one the count under way can never find) goes
// before any of this phase, the smallest of them first, however large its
// count; and the second half of a wide entry, whose first word is no count,
// is never taken for one, of either phase.
TEST(SharedTable, EntriesOfTheOtherPhaseAreReplacedFirst) {
  ASSERT_TRUE(allocateSharedTable(TINY));
  auto key = [](int n) { return (0x9e3779b97f4a7c15ULL * (uint64_t)(n + 1)) << 4; };
  auto verify = [](int n) { return 0xc2b2ae3d27d4eb4fULL * (uint64_t)(n + 7); };
  auto empty = [&] {
    for (int w = 0; w < BUCKET_WORDS; w++) bucketOf(key(0))[w].store(0);
  };
  auto kept = [&](int n, uint64_t count) {
    uint64_t found = 0;
    return probeShared(key(n), verify(n), found) && found == count;
  };
  for (int n = 0; n < 8; n++) ASSERT_EQ(bucketOf(key(n)), bucketOf(key(0)));
  for (uint64_t first : {(uint64_t)0, PHASE_BIT}) {
    empty();
    sharedTable.phase = first;
    for (int n = 0; n < 4; n++) storeShared(key(n), verify(n), 1000 * (n + 1));
    sharedTable.phase = first ^ PHASE_BIT;
    storeShared(key(4), verify(4), 5);
    storeShared(key(5), verify(5), 6);
    EXPECT_TRUE(kept(4, 5) && kept(5, 6) && kept(2, 3000) && kept(3, 4000)) << first;
    EXPECT_FALSE(kept(0, 1000) || kept(1, 2000)) << first;
  }
  // The wide count shares the key's bits above the tag, so that the second
  // half's first word (key XOR count) reads as an entry of count 0 and of the
  // other phase: the cheapest victim, were it one.
  for (uint64_t phase : {(uint64_t)0, PHASE_BIT}) {
    empty();
    sharedTable.phase = phase;
    uint64_t wide = (key(6) & ~((1ULL << TAG_BITS) - 1)) | ((key(6) & PHASE_BIT) ^ phase ^ PHASE_BIT);
    ASSERT_GE(wide, WIDE_COUNT);
    ASSERT_EQ((key(6) ^ wide) >> TAG_BITS, 0u);
    ASSERT_EQ((key(6) ^ wide) & PHASE_BIT, phase ^ PHASE_BIT);
    storeShared(key(6), verify(6), wide);
    for (int n = 0; n < 3; n++) storeShared(key(n), verify(n), 10 * (n + 1));
    EXPECT_TRUE(kept(6, wide)) << phase;
    EXPECT_TRUE(kept(1, 20) && kept(2, 30)) << phase;
    EXPECT_FALSE(kept(0, 10)) << phase;
  }
  sharedTable.phase = 0;
  freeSharedTable();
}

// Clearing a part of the table empties its first bytes and nothing after
// them; a size beyond the table clears the table and no further.
TEST(SharedTable, ClearingAPartEmptiesItsFirstBytesOnly) {
  ASSERT_TRUE(allocateSharedTable(TINY));
  const uint64_t words = TINY / 8;
  for (uint64_t cleared : {TINY / 4, TINY, TINY * 64}) {
    for (uint64_t i = 0; i < words; i++) sharedTable.words[i].store(i + 1);
    clearSharedTablePart(cleared, 2);
    uint64_t zeros = 0, kept = 0;
    for (uint64_t i = 0; i < words; i++) {
      uint64_t word = sharedTable.words[i].load();
      zeros += word == 0 && i < cleared / 8;
      kept += word == i + 1 && i >= cleared / 8;
    }
    EXPECT_EQ(zeros, std::min(cleared, TINY) / 8) << cleared;
    EXPECT_EQ(kept, words - std::min(cleared, TINY) / 8) << cleared;
  }
  freeSharedTable();
}

// A count over a part of the table is exact, and so is one after the part
// grows or shrinks, with the entries stored before; clearing empties every
// part used since the allocation, not only the one in use: a wrong count
// planted in the whole table must be gone after a clear made with a small part.
TEST(SharedTable, PartsInUseCountExactlyAndAreClearedWhole) {
  ASSERT_TRUE(allocateSharedTable(LARGE));
  const uint64_t small = 64 * BUCKET_BYTES;
  setFen(START_FEN);
  for (uint64_t part : {small, LARGE, small, LARGE / 4}) {
    useSharedTablePart(part);
    EXPECT_EQ(sharedTable.bytes, part);
    EXPECT_EQ(perDepth(5, 4), 4865609u) << part;
  }
  useSharedTablePart(LARGE);
  clearSharedTable(2);
  plantSharedCounts(pos, WHITE, 20, 3, 1);
  ASSERT_EQ(perDepth(4, 1), 20u);
  useSharedTablePart(small);
  clearSharedTable(2);
  useSharedTablePart(LARGE);
  EXPECT_EQ(perDepth(4, 1), 197281u);
  // No part beyond the table.
  useSharedTablePart(LARGE * 2);
  EXPECT_EQ(sharedTable.bytes, LARGE);
  freeSharedTable();
}

// A count that passes 2^64 - 1 is reported, not wrapped: two planted counts of
// 2^63 under one root, added inside one job (one thread) or as two jobs.
TEST(Parallel, OverflowIsReported) {
  ASSERT_TRUE(allocateSharedTable(LARGE));
  setFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  plantSharedCounts(pos, BLACK, 2, 2, 1ULL << 63);
  for (int threads : {1, 2}) {
    bool overflowed = false;
    perDepth(3, threads, &overflowed);
    EXPECT_TRUE(overflowed) << threads;
  }
  freeSharedTable();
}

// An en-passant square that no pawn can take on changes no count, so the
// position has the key it has without it; one that a pawn can use keeps its own.
TEST(SharedTable, UnusableEnPassantSquareSharesTheKey) {
  struct Case {
    const char *withSquare, *without;
    bool same;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", true},
      {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", false},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", false},
      {"4k3/8/8/2Pp4/8/8/8/4K3 w - d6 0 1", "4k3/8/8/2Pp4/8/8/8/4K3 w - - 0 1", false},
      {"4k3/8/8/P2p4/8/8/8/4K3 w - d6 0 1", "4k3/8/8/P2p4/8/8/8/4K3 w - - 0 1", true},
  };
  for (const Case &c : cases) {
    uint64_t keys[2][2];
    for (int i = 0; i < 2; i++) {
      setFen(i ? c.without : c.withSquare);
      sharedKeys(pos, placementVerifyKey(pos), pos.sideToMove, 3, keys[i][0], keys[i][1]);
    }
    EXPECT_EQ(keys[0][0] == keys[1][0], c.same) << c.withSquare;
    EXPECT_EQ(keys[0][1] == keys[1][1], c.same) << c.withSquare;
  }
}

TEST(SharedTable, SizesThatCannotBeHadAreRefused) {
  for (uint64_t bytes : {(uint64_t)0, BUCKET_BYTES / 2, 3 * BUCKET_BYTES, MAX_TABLE_BYTES * 2, (uint64_t)1 << 62})
    EXPECT_FALSE(allocateSharedTable(bytes)) << bytes;
  EXPECT_EQ(sharedTable.words, nullptr);
}

// Memory that runs out on a counting thread ends the count on the calling
// thread with the same exception, whichever job and however many threads, and
// the pool counts the next count as before.
TEST(Parallel, AFailedAllocationOfAThreadIsThrownToTheCaller) {
  ASSERT_TRUE(allocateSharedTable(LARGE));
  setFen(START_FEN);
  for (int threads : {1, 2, 3}) {
    std::atomic<int> counted{0};
    JobCount failing = [&](const Job &, size_t index, CountState &, int, int, bool &) -> uint64_t {
      if (index == 5) throw std::bad_alloc();
      counted++;
      return 1;
    };
    int groups = 0;
    EXPECT_THROW(runJobs(pos, 4, true, threads, failing, [&](int, Move, uint64_t, bool) {
                   groups++;
                   return true;
                 }),
                 std::bad_alloc)
        << threads;
    EXPECT_LT(groups, 20) << threads;  // the group of job 5 is never reported whole
    EXPECT_EQ(perDepth(4, threads), 197281u) << threads;
  }
  freeSharedTable();
}
