// The statistics count: the published values of every column, hand-built
// positions for the rare kinds of check and mate, and agreement with a plain
// classifier that makes every leaf's move and asks the generator.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "attack_reference.h"
#include "helpers.h"
#include "movegen/generate.h"
#include "perft/counter.h"
#include "perft/perft.h"
#include "perft/walk.h"
#include "perft/table.h"
#include "position/makemove.h"
#include "position/position.h"
#include "perft/statstable.h"
#include "perft/stats.h"

using namespace perft;

namespace {

constexpr uint64_t NODE_LIMIT = bySanitizers<uint64_t>(2000000, 200000000);
// The leaves the reference classifier is given at the most.
constexpr uint64_t REFERENCE_LIMIT = bySanitizers<uint64_t>(5000, 40000);

// The statistics of the tests' position, asked as a front end asks them.
StatsResult statsWith(int depth, int threads = 0) { return testCounter(threads).countStats(pos, depth); }

Stats statsOf(int depth) {
  StatsResult r = statsWith(depth);
  EXPECT_FALSE(r.overflowed);
  return r.stats;
}

uint64_t plainCount(int depth) { return countOf(pos, depth).leaves; }

std::string describe(const Stats &s) {
  uint64_t v[STATS_COLUMNS];
  statsColumns(s, v);
  std::string text;
  for (int c = 0; c < STATS_COLUMNS; c++) text += std::string(statsColumnNames[c]) + " " + std::to_string(v[c]) + "\n";
  return text;
}

// A leaf, reached by the move last, classified by having made the move and
// asking the generator, with none of the count's shortcuts:
// the checkers are the attackers of the king of the side to move, the moved
// piece stands on the move's target (the rook's for castling), and a mate is a
// check with an empty move list. Outside the rules more than two pieces that
// did not move may check; they count as a double discovered check.
void referenceLeaf(int side, Move last, Stats &out) {
  out.nodes++;
  int captured = moveCaptured(last);
  out.captures += captured != 0;
  out.enpassants += captured == ENPASSANT;
  Square moved = moveTo(last);
  bool castling = movePiece(last) == KING && isCastling(last);
  if (castling) {
    int rookFrom;
    castlingRook(*pos.castling, moveTo(last), rookFrom, moved);
  }
  out.castles += castling;
  out.promotions += movePromotion(last) != 0;
  Bitboard checkers = allAttackers(pos, pos.kingSquare[side], side);
  if (!checkers) return;
  bool direct = (checkers & squareBit[moved]) != 0;
  int others = popCount(checkers) - direct;
  int kind = direct ? (others ? DIRECT_DISCOVERED : DIRECT) : (others >= 2 ? DOUBLE_DISCOVERED : SINGLE_DISCOVERED);
  MoveList replies;
  generateMoves(pos, side, replies);
  (!replies.empty() ? out.checks : out.mates)[kind]++;
}

// The leaves of every move sequence of `depth` plies, each classified as above;
// last reached the position when depth is 0.
void referenceStats(int depth, Move last, Stats &out) {
  walkTree(pos, depth, [&](int sideOfLeaf, int left, Move reached) {
    if (left == 0) referenceLeaf(sideOfLeaf, reached, out);
  }, last);
}

Stats referenceOf(int depth) {
  Stats s;
  referenceStats(depth, 0, s);
  return s;
}

// The deepest listed depth, from `from` on, whose count is within the
// reference's limit; from when there is none (unlisted depths have count 0).
int referenceDepth(const EpdEntry &e, int from) {
  int depth = from;
  for (int d = from; d <= (int)e.counts.size(); d++)
    if (e.counts[d - 1] && e.counts[d - 1] <= REFERENCE_LIMIT) depth = d;
  return depth;
}

struct Published {
  std::string fen;
  int depth;
  uint64_t values[STATS_COLUMNS];
};

std::vector<Published> readPublished() {
  std::ifstream in(EXTENDED_TSV);
  std::string line;
  std::getline(in, line);
  std::istringstream header(line);
  std::string name;
  std::getline(header, name, '\t');
  std::getline(header, name, '\t');
  for (int c = 0; c < STATS_COLUMNS; c++) {
    std::getline(header, name, '\t');
    EXPECT_EQ(name, statsColumnNames[c]) << "column " << c + 3 << " of the published table";
  }
  std::vector<Published> rows;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    Published row;
    std::string field;
    std::getline(fields, row.fen, '\t');
    std::getline(fields, field, '\t');
    row.depth = std::stoi(field);
    for (uint64_t &v : row.values) {
      std::getline(fields, field, '\t');
      v = std::stoull(field);
    }
    rows.push_back(row);
  }
  return rows;
}

// The hand-built positions of the rare kinds, each with the statistics of its
// moves worked out on the board (see each case), as the columns' values.
struct HandCase {
  const char *what;
  const char *fen;
  uint64_t values[STATS_COLUMNS];
};

// nodes captures enpassants castles promotions, checks by kind and total,
// mates by kind and total.
const HandCase HAND_CASES[] = {
    // Ke6 behind Pd5 (just played from d7) on the bishop's diagonal and behind
    // Pe5 on the rook's file: exd6 e.p. opens both lines, a double check by
    // two pieces that did not move; Kd7 and Kxd6 remain. Bxd5+ is direct.
    // 17 moves: Kh1 3, Re1 9, Ba2 4, exd6.
    {"double check by en passant",
     "8/8/4k3/3pP3/8/8/B7/4R2K w - d6 0 1",
     {17, 2, 1, 0, 0, 1, 0, 0, 1, 2, 0, 0, 0, 0, 0}},
    // O-O-O puts the rook on d1, which checks Kh1 along the first rank through
    // e1, the square the king left: the rook counts as the moved piece, so the
    // check is direct. Kd2, Ke2 and Kf2 uncover Ra1's check instead. 16 moves:
    // Ke1 5 and O-O-O, Ra1 10.
    {"castling's rook checks through the king's square",
     "8/8/8/8/8/8/8/R3K2k w Q - 0 1",
     {16, 0, 0, 1, 0, 1, 3, 0, 0, 4, 0, 0, 0, 0, 0}},
    // a8=Q and a8=R mate along the eighth rank, a8=N and a8=B do not check.
    // 7 moves: Ka1 3, four promotions.
    {"mate by promotion",
     "7k/P5pp/8/8/8/8/8/K7 w - - 0 1",
     {7, 0, 0, 0, 4, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2}},
    // Any knight move opens Ra8's rank to Kh8: Nc7, Nd6 and Nf6 mate, Nxg7 is
    // met by Kxg7. 16 moves: Ka1 3, Ra8 9, Ne8 4.
    {"discovered mate",
     "R3N2k/6pp/8/8/8/8/8/K7 w - - 0 1",
     {16, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 3, 0, 0, 3}},
    // Every knight move opens Ba1's diagonal to Kh8; Ng6 and Nf7 also check
    // themselves. Kg8 or Kh7 answers each. 14 moves: Kh1 3, Ba1 3, Ne5 8.
    {"discovered checks along a diagonal, two also direct",
     "7k/8/8/4N3/8/8/8/B6K w - - 0 1",
     {14, 0, 0, 0, 0, 0, 6, 2, 0, 8, 0, 0, 0, 0, 0}},
    // b2-b4+ leaves Ka5 no square (a4 and b5 to the bishop, a6 and b6 to the
    // rook, b4 guarded by a3): only c4xb3 e.p. answers it, so it is no mate.
    // Ra6+ and Rh5+ check too. 28 moves: Kh1 3, Rh6 13, Bd7 9, a4, b3, b4.
    {"a double step checks and is answered only en passant",
     "8/3B4/7R/k7/2p5/P7/1P6/7K w - - 0 1",
     {28, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0}},
    // O-O puts the rook on f1, on Kf8's file; Rf1+ and Rh8+ check as well.
    // 15 moves: Ke1 5 and O-O, Rh1 9.
    {"castling's rook checks along the enemy king's file",
     "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
     {15, 0, 0, 1, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0}},
    // Kd4 alone stands between Ra4 and Kh4: its six moves off the fourth rank
    // uncover the rook, Kc4 and Ke4 do not. 17 moves: Kd4 8, Ra4 9.
    {"the king uncovers a check, except along the line",
     "8/8/8/8/R2K3k/8/8/8 w - - 0 1",
     {17, 0, 0, 0, 0, 0, 6, 0, 0, 6, 0, 0, 0, 0, 0}},
    // Pe4 blocks Re1's file to Ke8: exd5 leaves it and uncovers the check,
    // e5 stays on it. 13 moves: Kh1 3, Re1 8, e5, exd5.
    {"a pawn uncovers a check by capturing, not by pushing",
     "4k3/8/8/3p4/4P3/8/8/4R2K w - - 0 1",
     {13, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}},
    // e8=Q and e8=R check Ke3 down the file through e7, the square the pawn
    // left. 7 moves: Ka1 3, four promotions.
    {"a promoted piece checks through the pawn's square",
     "8/4P3/8/8/8/4k3/8/K7 w - - 0 1",
     {7, 0, 0, 0, 4, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
    // Pe7 alone blocks Ra7's rank to Kh7: every promotion uncovers the check,
    // and Kh6 is left after each. 16 moves: Ka1 3, Ra7 9, four promotions.
    {"promotions uncover a check",
     "8/R3P2k/8/8/8/8/8/K7 w - - 0 1",
     {16, 0, 0, 0, 4, 0, 4, 0, 0, 4, 0, 0, 0, 0, 0}},
    // Outside the rules: Ke8 stands in check from Re1 before White moves.
    // Re2-Re7 check from the moved rook; the five king moves leave the rook's
    // check, which is one piece that did not move; Ra1-Rd1 and Rf1 leave the
    // file, and Rxe8 takes the king. 17 moves: Kg1 5, Re1 12.
    {"the side not to move stands in check",
     "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",
     {17, 1, 0, 0, 0, 6, 5, 0, 0, 11, 0, 0, 0, 0, 0}},
};

// Positions outside the rules in which the side not to move already stands
// in check, so that its checkers stay for moves that the sets would count as
// no check: en passant, castling, a pinned pawn, a promotion, both kings in
// check, three checkers standing.
const char *const STANDING_CHECKS[] = {
    "4k3/8/8/1B1pP3/8/8/8/4K3 w - d6 0 1",
    "4k3/8/8/1B6/8/8/8/R3K2R w KQ - 0 1",
    "k7/8/1N6/8/4r3/8/4P3/4K3 w - - 0 1",
    "4k3/1P6/8/8/8/8/8/4R1K1 w - - 0 1",
    "4k3/8/8/8/8/8/6r1/4R1K1 w - - 0 1",
    "4k3/8/3N4/1B6/8/8/8/4R1K1 w - - 0 1",
    "4r1k1/8/8/8/8/8/8/4K3 b - - 0 1",
};

// The statistics by threads over the shared table: one group in per-depth
// mode, one per root move in divide mode, checked to come in list order.
std::vector<Stats> threadedStats(int depth, bool divide, int threads) {
  std::vector<Stats> groups;
  bool done = true;
  if (divide) {
    MoveList roots;
    generateMoves(pos, pos.sideToMove, roots);
    done = testCounter(threads).divideStats(pos, depth, [&](const RootStats &root) {
      EXPECT_EQ(root.move, roots[groups.size()]) << "groups out of order";
      EXPECT_FALSE(root.result.overflowed);
      groups.push_back(root.result.stats);
      return true;
    });
  } else {
    StatsResult r = statsWith(depth, threads);
    EXPECT_FALSE(r.overflowed);
    groups.push_back(r.stats);
  }
  EXPECT_TRUE(done);
  return groups;
}

// The statistics below each root move by the single-thread count (depth >= 2),
// or by the reference.
std::vector<Stats> rootStats(int depth, bool reference) {
  std::vector<Stats> out;
  auto below = [&](Move move) {
    Stats s;
    if (reference)
      referenceStats(depth - 1, move, s);
    else
      s = statsWith(depth - 1).stats;
    return s;
  };
  forEachRootMove(pos, below, [&](const Stats &s) {
    out.push_back(s);
    return true;
  });
  return out;
}

Stats sumOf(const std::vector<Stats> &v) {
  Stats s;
  bool overflowed = false;
  for (const Stats &x : v) addStats(s, x, overflowed);
  EXPECT_FALSE(overflowed);
  return s;
}

// A table of 16 buckets keeps almost nothing and makes the threads overwrite
// each other's entries all the time; 64 MiB keeps almost everything.
constexpr uint64_t TINY_TABLE = 16 * BUCKET_BYTES, LARGE_TABLE = 64ULL << 20;
struct ThreadCase {
  int threads;
  uint64_t bytes;
};
constexpr ThreadCase THREAD_CASES[] = {{2, TINY_TABLE}, {3, LARGE_TABLE}, {4, TINY_TABLE},
                                       {5, LARGE_TABLE}, {7, TINY_TABLE}, {8, LARGE_TABLE}};

Stats fromValues(const uint64_t v[STATS_COLUMNS]) {
  Stats s;
  s.nodes = v[0], s.captures = v[1], s.enpassants = v[2], s.castles = v[3], s.promotions = v[4];
  for (int i = 0; i < 4; i++) s.checks[i] = v[5 + i], s.mates[i] = v[10 + i];
  return s;
}

}  // namespace

TEST(Stats, PublishedValuesOfEveryColumn) {
  allocateStatsTable(32 << 20);
  std::vector<Published> rows = readPublished();
  ASSERT_EQ(rows.size(), 16u);
  for (const Published &row : rows) {
    if (row.values[0] > NODE_LIMIT) continue;
    setFen(row.fen);
    EXPECT_EQ(describe(statsOf(row.depth)), describe(fromValues(row.values))) << row.fen << " depth " << row.depth;
  }
}

TEST(Stats, HandBuiltPositionsOfTheRareKinds) {
  allocateStatsTable(1 << 20);
  for (const HandCase &c : HAND_CASES) {
    setFen(c.fen);
    Stats expected = fromValues(c.values);
    // The published columns' totals are the sums of their parts.
    EXPECT_EQ(expected.totalChecks(), c.values[9]) << c.what;
    EXPECT_EQ(expected.totalMates(), c.values[14]) << c.what;
    EXPECT_EQ(describe(statsOf(1)), describe(expected)) << c.what;
    EXPECT_EQ(describe(referenceOf(1)), describe(expected)) << c.what << " (reference)";
  }
}

TEST(Stats, StandingCheckAgreesWithTheReference) {
  allocateStatsTable(1 << 20);
  for (const char *fen : STANDING_CHECKS) {
    setFen(fen);
    for (int depth = 1; depth <= 2; depth++)
      EXPECT_EQ(describe(statsOf(depth)), describe(referenceOf(depth))) << fen << " depth " << depth;
  }
}

// The fast path against the reference over a published suite, each position
// to the deepest listed depth within a small count: every column equal, the
// nodes equal to the published count and the plain count, and the same with a
// table of one entry, which keeps almost nothing.
TEST(Stats, AgreeWithTheReferenceOverASuite) {
  std::vector<EpdEntry> entries = readEpd(SUITE_EPD);
  ASSERT_GT(entries.size(), 100u);
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) entries.push_back(e);
  for (uint64_t tableBytes : {uint64_t(1) << 20, uint64_t(0)}) {
    allocateStatsTable(tableBytes);
    for (const EpdEntry &e : entries) {
      setFen(e.fen);
      int depth = referenceDepth(e, 1);
      Stats fast = statsOf(depth);
      EXPECT_EQ(describe(fast), describe(referenceOf(depth))) << e.fen << " depth " << depth;
      if (e.counts[depth - 1]) {
        EXPECT_EQ(fast.nodes, e.counts[depth - 1]) << e.fen << " depth " << depth;
      }
      EXPECT_EQ(fast.nodes, plainCount(depth)) << e.fen << " depth " << depth;
      EXPECT_LE(fast.enpassants, fast.captures) << e.fen;
    }
    for (const HandCase &c : HAND_CASES) {
      setFen(c.fen);
      EXPECT_EQ(describe(statsOf(3)), describe(referenceOf(3))) << c.what;
    }
  }
  allocateStatsTable(1 << 20);
}

// The same over Chess960 positions from games, castling rights kept, where
// the king and the rook start anywhere on the first rank and a castling may
// check from the rook or uncover a line the king or the rook leaves.
TEST(Stats, AgreeWithTheReferenceInChess960) {
  std::vector<EpdEntry> entries = readEpd(CHESS960_RANDOM);
  ASSERT_GT(entries.size(), 100u);
  allocateStatsTable(1 << 20);
  uint64_t castles = 0;
  for (const EpdEntry &e : entries) {
    setFen(e.fen, {true});
    int depth = referenceDepth(e, 1);
    Stats fast = statsOf(depth);
    EXPECT_EQ(describe(fast), describe(referenceOf(depth))) << e.fen << " depth " << depth;
    EXPECT_EQ(fast.nodes, e.counts[depth - 1]) << e.fen << " depth " << depth;
    castles += fast.castles;
  }
  EXPECT_GT(castles, 0u);
}

TEST(Stats, PositionAndFlagsUnchanged) {
  allocateStatsTable(1 << 20);
  for (const HandCase &c : HAND_CASES) {
    setFen(c.fen);
    Position before = pos;
    statsOf(3);
    Position after = pos;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << c.what;
  }
}

TEST(Stats, OverflowOfTheNodesIsFlagged) {
  bool overflowed = false;
  Stats big;
  big.nodes = UINT64_MAX - 1;
  Stats two;
  two.nodes = 2;
  addStats(big, two, overflowed);
  EXPECT_TRUE(overflowed);
}

// Every published row by 2 to 8 threads on a tiny and a large table, per depth
// and as the sum of a divide; each root move's row equal to the single-thread
// count below it.
TEST(StatsThreads, PublishedValuesForEveryThreadCountAndTableSize) {
  allocateStatsTable(1 << 20);
  std::vector<Published> rows = readPublished();
  for (ThreadCase c : THREAD_CASES) {
    ASSERT_TRUE(allocateSharedTable(c.bytes));
    for (const Published &row : rows) {
      if (row.values[0] > NODE_LIMIT / 4) continue;
      setFen(row.fen);
      std::string expected = describe(fromValues(row.values));
      std::string where = row.fen + " depth " + std::to_string(row.depth) + ", " + std::to_string(c.threads) +
                          " threads, " + std::to_string(c.bytes) + " bytes";
      std::vector<Stats> whole = threadedStats(row.depth, false, c.threads);
      ASSERT_EQ(whole.size(), 1u);
      EXPECT_EQ(describe(whole[0]), expected) << where;
      if (row.depth < 2) continue;
      std::vector<Stats> byMove = threadedStats(row.depth, true, c.threads);
      EXPECT_EQ(describe(sumOf(byMove)), expected) << where << ", divide";
      std::vector<Stats> single = rootStats(row.depth, false);
      ASSERT_EQ(byMove.size(), single.size()) << where;
      for (size_t i = 0; i < single.size(); i++) EXPECT_EQ(describe(byMove[i]), describe(single[i])) << where;
    }
  }
  freeSharedTable();
}

// Threads against the reference classifier over the suite, both modes, the
// thread count and table size changing from position to position.
TEST(StatsThreads, AgreeWithTheReferenceOverASuite) {
  std::vector<EpdEntry> entries = readEpd(SUITE_EPD);
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) entries.push_back(e);
  size_t n = 0;
  for (ThreadCase c : THREAD_CASES) {
    ASSERT_TRUE(allocateSharedTable(c.bytes));
    // Each case takes its share of the positions, so that every one is met.
    for (size_t k = 0; k < entries.size() / std::size(THREAD_CASES) + 1 && n < entries.size(); k++, n++) {
      const EpdEntry &e = entries[n];
      setFen(e.fen);
      int depth = referenceDepth(e, 2);
      std::string where = e.fen + " depth " + std::to_string(depth) + ", " + std::to_string(c.threads) + " threads";
      std::vector<Stats> whole = threadedStats(depth, false, c.threads);
      EXPECT_EQ(describe(whole[0]), describe(referenceOf(depth))) << where;
      std::vector<Stats> byMove = threadedStats(depth, true, c.threads), reference = rootStats(depth, true);
      ASSERT_EQ(byMove.size(), reference.size()) << where;
      for (size_t i = 0; i < reference.size(); i++) EXPECT_EQ(describe(byMove[i]), describe(reference[i])) << where;
    }
  }
  EXPECT_EQ(n, entries.size());
  freeSharedTable();
}

// An entry whose words come from two different stores is no entry at all,
// whichever of its words the second store reached: all 254 mixtures.
TEST(StatsThreads, TornEntryReadsAsAMiss) {
  ASSERT_TRUE(allocateSharedTable(TINY_TABLE));
  struct Store {
    uint64_t key, verify;
    Stats stats;
  } a{0x1234567890abcdefULL << 4, 0x0fedcba987654321ULL, {}}, b{0x7777000011112222ULL << 4, 0x5555aaaa5555aaaaULL, {}};
  // Every word of the two differs (a word that two stores write alike cannot
  // tear them apart); the columns need not be consistent here.
  uint64_t av[STATS_COLUMNS] = {1000, 10, 1, 2, 3, 4, 5, 6, 7, 22, 8, 9, 11, 12, 40};
  uint64_t bv[STATS_COLUMNS] = {2000, 20, 21, 22, 23, 24, 25, 26, 27, 102, 28, 29, 31, 32, 120};
  a.stats = fromValues(av), b.stats = fromValues(bv);
  SharedStatsTable::Slot bucket = SharedStatsTable::slot(a.key);
  ASSERT_EQ(bucket, SharedStatsTable::slot(b.key));
  for (int torn = 1; torn < 255; torn++) {  // bit w set: word w comes from the second store
    SharedStatsTable::keep(bucket, b.key, b.verify, 0, b.stats);
    uint64_t second[BUCKET_WORDS];
    for (int w = 0; w < BUCKET_WORDS; w++) second[w] = bucket[w].load();
    SharedStatsTable::keep(bucket, a.key, a.verify, 0, a.stats);
    Stats found;
    SharedStatsTable::Stored stored;
    ASSERT_TRUE(SharedStatsTable::find(bucket, a.key, a.verify, found, stored));
    ASSERT_EQ(describe(found), describe(a.stats));
    for (int w = 0; w < BUCKET_WORDS; w++)
      if (torn >> w & 1) bucket[w].store(second[w]);
    EXPECT_FALSE(SharedStatsTable::find(bucket, a.key, a.verify, found, stored)) << torn;
    EXPECT_FALSE(SharedStatsTable::find(bucket, b.key, b.verify, found, stored)) << torn;
    for (int w = 0; w < BUCKET_WORDS; w++) bucket[w].store(0);
  }
  // The whole of the second store is the second entry; a second key that
  // differs in its high half is a miss.
  SharedStatsTable::keep(bucket, b.key, b.verify, 0, b.stats);
  Stats found;
  SharedStatsTable::Stored stored;
  EXPECT_TRUE(SharedStatsTable::find(bucket, b.key, b.verify, found, stored));
  EXPECT_EQ(describe(found), describe(b.stats));
  EXPECT_FALSE(SharedStatsTable::find(bucket, b.key, b.verify ^ (1ULL << 40), found, stored));
  freeSharedTable();
}
