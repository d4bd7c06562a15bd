// The Counter as the owner of its counts: each count's stop ends that count
// alone, from another thread, leaving the tables as good as before.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "helpers.h"
#include "perft/counter.h"

using namespace perft;

namespace {

// perft 10 of the start position, 69 trillion leaves: a count that only a
// stop ends within the test's time.
constexpr int ENDLESS = 10;
constexpr uint64_t START_5 = 4865609, KIWIPETE_3 = 97862;

// A counter on `threads` threads over a fresh table of its own, or with 0 on
// one thread.
void configureOn(Counter &counter, int threads) {
  counter.configure(threads ? threads : 1, 16 << 20, threads != 0);
  if (threads) {
    ASSERT_TRUE(counter.allocateTable());
  }
}

Position positionOf(const char *fen) {
  FenReading read = readFen(fen);
  EXPECT_TRUE(read.ok()) << fen;
  return read.position;
}

}  // namespace

// A count stopped from another thread ends with a stopped result, a divide
// with no row after the stop, on one thread and on two; the same Counter
// then counts the position it was stopped in as if it never had been: no
// table kept a subtree that the stop cut short.
TEST(Counter, AStopFromAnotherThreadEndsTheCount) {
  buildTables();
  const Position start = positionOf(START_FEN);
  for (int threads : {0, 2}) {
    for (bool divide : {false, true}) {
      Counter counter;
      configureOn(counter, threads);
      counter.prepare(start, ENDLESS);
      CountStop stop;
      CountRequest request;
      request.stop = &stop;
      CountResult whole;
      int rows = 0;
      bool divided = true;
      std::thread counting([&] {
        if (divide)
          divided = counter.divide(start, ENDLESS, [&](const RootCount &) { return ++rows, true; }, request);
        else
          whole = counter.count(start, ENDLESS, request);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop.stop();
      counting.join();
      std::string where = std::to_string(threads) + (divide ? " threads, divide" : " threads, per depth");
      if (divide) {
        EXPECT_FALSE(divided) << where;
        EXPECT_EQ(rows, 0) << where;
      } else {
        EXPECT_TRUE(whole.stopped) << where;
      }
      CountResult again = counter.count(start, 5);
      EXPECT_FALSE(again.stopped || again.overflowed) << where;
      EXPECT_EQ(again.leaves, START_5) << where;
    }
  }
}

// A count stopped once its first root move is reported (a divide's row, or a
// count on one thread with a progress sink, which counts root move by root
// move), its other moves still to count: the same count asked again gives
// the published count, so no table kept a subtree that the stop cut short.
TEST(Counter, AStoppedCountLeavesNoEntryBehind) {
  buildTables();
  const Position position3 = positionOf("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1");
  const int depth = bySanitizers(7, 8);
  const uint64_t published = bySanitizers<uint64_t>(178633661, 3009794393);
  struct Case {
    int threads;
    bool divide;
  };
  for (Case c : {Case{0, false}, Case{0, true}, Case{2, true}}) {
    std::string where = std::to_string(c.threads) + (c.divide ? " threads, divide" : " threads, per depth");
    Counter counter;
    configureOn(counter, c.threads);
    // The tables are the process's: the case before left this count in them,
    // which would end it before the stop could.
    counter.clearTables(2);
    counter.prepare(position3, depth);
    CountStop stop;
    CountRequest request;
    request.stop = &stop;
    std::mutex lock;
    std::condition_variable reported;
    int rows = 0;
    // Asked for at the first report, on the counting thread: the rows after
    // the first mostly come from the table, quicker than this thread wakes.
    auto rowDone = [&] {
      stop.stop();
      std::lock_guard<std::mutex> guard(lock);
      rows++;
      reported.notify_one();
    };
    CountResult whole;
    bool divided = true;
    std::thread counting([&] {
      if (c.divide) {
        divided = counter.divide(position3, depth, [&](const RootCount &) { return rowDone(), true; }, request);
      } else {
        request.progress = [&](const ParallelProgress &) { rowDone(); };
        whole = counter.count(position3, depth, request);
      }
    });
    {
      std::unique_lock<std::mutex> guard(lock);
      reported.wait(guard, [&] { return rows > 0; });
    }
    stop.stop();
    counting.join();
    EXPECT_TRUE(c.divide ? !divided : whole.stopped) << where;
    EXPECT_LT(rows, 14) << where << ": the stop came after the last root move";
    CountResult again = counter.count(position3, depth);
    EXPECT_FALSE(again.stopped || again.overflowed) << where;
    EXPECT_EQ(again.leaves, published) << where;
  }
}

// A Counter whose tables were never got ready makes them at its first count,
// on one thread and on two, of the leaves and of the statistics: Kiwipete's
// published counts (depth 2: 2039 leaves, 351 captures, 91 castles).
TEST(Counter, CountsWithoutTablesGotReadyFirst) {
  buildTables();
  const Position kiwipete = positionOf(KIWIPETE);
  for (int threads : {0, 2}) {
    Counter counter;
    counter.configure(threads ? threads : 1, 16 << 20, threads != 0);
    EXPECT_EQ(counter.count(kiwipete, 3).leaves, KIWIPETE_3) << threads;
    StatsResult stats = counter.countStats(kiwipete, 2);
    EXPECT_EQ(stats.stats.nodes, 2039u) << threads;
    EXPECT_EQ(stats.stats.captures, 351u) << threads;
    EXPECT_EQ(stats.stats.castles, 91u) << threads;
  }
}

// A count on one thread with a progress sink reports its root moves as its
// parts: none done before the first, then each with the leaves so far, up to
// the published count of the start position at depth 4.
TEST(Counter, ProgressOnOneThreadByRootMoves) {
  buildTables();
  Counter counter;
  std::vector<ParallelProgress> seen;
  CountRequest request;
  request.progress = [&seen](const ParallelProgress &p) { seen.push_back(p); };
  CountResult result = counter.count(positionOf(START_FEN), 4, request);
  EXPECT_EQ(result.leaves, 197281u);
  ASSERT_EQ(seen.size(), 21u);
  for (size_t i = 0; i < seen.size(); i++) {
    EXPECT_EQ(seen[i].jobsDone, i);
    EXPECT_EQ(seen[i].jobs, 20u);
    if (i) {
      EXPECT_GT(seen[i].leavesDone, seen[i - 1].leavesDone) << i;
    }
  }
  EXPECT_EQ(seen.front().leavesDone, 0u);
  EXPECT_EQ(seen.back().leavesDone, 197281u);
}

// Two counts asked of one Counter at once from two threads, each with its own
// stop: stopping the endless one leaves the other to its published count, on
// one thread or threads each (side by side, or one after the other when they
// would share a table).
TEST(Counter, AStopEndsOnlyItsOwnCount) {
  buildTables();
  const Position start = positionOf(START_FEN), kiwipete = positionOf(KIWIPETE);
  struct Case {
    int endlessThreads, otherThreads;
  };
  for (Case c : {Case{0, 0}, Case{2, 0}, Case{0, 2}, Case{2, 2}}) {
    Counter counter;
    configureOn(counter, 2);
    CountStop endlessStop, otherStop;
    CountRequest endless, other;
    endless.stop = &endlessStop;
    other.stop = &otherStop;
    endless.oneThread = c.endlessThreads == 0;
    other.oneThread = c.otherThreads == 0;
    CountResult stopped, counted;
    std::thread first([&] { stopped = counter.count(start, ENDLESS, endless); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread second([&] { counted = counter.count(kiwipete, 3, other); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    endlessStop.stop();
    first.join();
    second.join();
    std::string where = std::to_string(c.endlessThreads) + " and " + std::to_string(c.otherThreads) + " threads";
    EXPECT_TRUE(stopped.stopped) << where;
    EXPECT_FALSE(counted.stopped || counted.overflowed) << where;
    EXPECT_EQ(counted.leaves, KIWIPETE_3) << where;
  }
}
