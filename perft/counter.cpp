// The Counter: its tables and threads, and the one root of every count, a
// template over the tally (the leaves, or the statistics) that serves the
// whole count and the divide, on one thread or on the threads.
#include "perft/counter.h"

#include <pthread.h>

#include <algorithm>
#include <new>
#include <vector>

#include "perft/parallel.h"
#include "perft/perft.h"
#include "perft/table.h"
#include "perft/walk.h"

namespace perft {

namespace {

// Points a count state at the stop of the count it serves, and back at
// NEVER_STOPPED when that count is done, however it ends.
class StopSeen {
 public:
  StopSeen(CountState &s, const std::atomic<bool> *flag) : state(s) { state.stopRequested = flag; }
  ~StopSeen() { state.stopRequested = &NEVER_STOPPED; }
  StopSeen(const StopSeen &) = delete;
  StopSeen &operator=(const StopSeen &) = delete;

 private:
  CountState &state;
};

const std::atomic<bool> *stopFlag(const CountRequest &request) {
  return request.stop ? request.stop->flag() : &NEVER_STOPPED;
}

bool stopped(const CountRequest &request) { return request.stop && request.stop->stopped(); }

// The leaves as the root sees them.
struct LeafCount {
  using Value = uint64_t;
  using Result = CountResult;
  static constexpr bool CLASSIC_TABLE = true;
  // wholeDepth: the depth of the count this one is part of (below).
  static Value here(CountState &state, int side, int depth, bool keyKingSquares, int wholeDepth) {
    return countClassic(state, side, depth, keyKingSquares, wholeDepth);
  }
  static Value job(const Job &job, CountState &state, int side, int depth, bool &over) {
    state.start(job.board, depth);
    state.placement = placementVerifyKey(state.pos);
    uint64_t leaves = countShared(state, side, depth);
    over = state.overflowed || __builtin_mul_overflow(leaves, job.paths, &leaves);
    return leaves;
  }
  // A root move at depth 1 is the one leaf below itself.
  static Value rootLeaf(Position &, Move) { return 1; }
  static uint64_t nodes(Value v) { return v; }
  static void add(Value &sum, Value v, bool &over) { addLeaves(sum, v, over); }
  static Result result(Value v, bool over, bool stop) { return {v, over, stop}; }
};

// The statistics as the root sees them.
struct StatsCount {
  using Value = Stats;
  using Result = StatsResult;
  static constexpr bool CLASSIC_TABLE = false;
  static Value here(CountState &state, int side, int depth, bool keyKingSquares, int) {
    return countStatsHere(state, side, depth, keyKingSquares).stats;
  }
  static Value job(const Job &job, CountState &state, int side, int depth, bool &over) {
    StatsResult r = countStatsJob(job, state, side, depth);
    over = r.overflowed;
    return r.stats;
  }
  // A root move at depth 1 is classified with the position before it.
  static Value rootLeaf(Position &pos, Move move) {
    Stats s;
    classifyMove(pos, move, s);
    return s;
  }
  static uint64_t nodes(const Value &v) { return v.nodes; }
  static void add(Value &sum, const Value &v, bool &over) { addStats(sum, v, over); }
  static Result result(const Value &v, bool over, bool stop) { return {v, over, stop}; }
};

// The count on threads: the jobs' values kept by their place in the list, and
// each group's handed to report (root move, value, overflowed) in order.
template <class Tally, class Report>
bool countOnThreads(const Position &pos, int depth, bool divide, int threads, const CountRequest &request,
                    const Report &report) {
  using Value = typename Tally::Value;
  std::vector<Value> values;
  const std::vector<Job> *jobs = nullptr;
  const std::atomic<bool> *flag = stopFlag(request);
  auto count = [&values, flag](const Job &job, size_t index, CountState &state, int side, int left, bool &over) {
    StopSeen seen(state, flag);
    values[index] = Tally::job(job, state, side, left, over);
    return Tally::nodes(values[index]);
  };
  // The jobs of a group are consecutive: each group's sum starts where the
  // one before it ended.
  size_t next = 0;
  auto groupDone = [&](int group, Move root, uint64_t, bool overflowed) {
    Value sum{};
    bool over = overflowed;
    for (; next < values.size() && (*jobs)[next].group == group; next++) Tally::add(sum, values[next], over);
    return !stopped(request) && report(root, sum, over);
  };
  auto planned = [&](const std::vector<Job> &list) {
    values.assign(list.size(), Value{});
    jobs = &list;
  };
  sharedTable.phase = countPhase(pos.sideToMove, depth);
  return runJobs(pos, depth, divide, threads, count, groupDone, request.progress, planned);
}

// What each thread started reserves for its stack, the most it may use.
uint64_t threadStackBytes() {
  pthread_attr_t attr;
  size_t size = 8 << 20;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

}  // namespace

template <class Tally, class Report>
bool Counter::countDivided(const Position &pos, int depth, const Report &report, const CountRequest &request) {
  using Value = typename Tally::Value;
  // A divide of depth 1 makes no move below the root: nothing for threads.
  int threads = request.oneThread || depth == 1 ? 0 : threadsFor(pos);
  if (threads) {
    std::lock_guard<std::mutex> guard(threadedCounts);
    haveSharedTable();
    return countOnThreads<Tally>(pos, depth, true, threads, request, report);
  }
  std::lock_guard<std::mutex> guard(oneThreadCounts);
  haveOneThreadTable(Tally::CLASSIC_TABLE);
  CountState &state = threadCountState();
  StopSeen seen(state, stopFlag(request));
  Position root = pos;
  bool keyKingSquares = kingSquaresHidden(pos);
  struct Row {
    Move move;
    Value value;
    bool over;
  };
  auto below = [&](Move move) {
    Row row{move, Value{}, false};
    if (depth == 1) return row;
    state.start(root, depth - 1);
    // Each root move one ply short, into the same table: the policies of the
    // count are those of its whole depth.
    row.value = Tally::here(state, root.sideToMove, depth - 1, keyKingSquares, depth);
    row.over = state.overflowed;
    return row;
  };
  auto reported = [&](Row row) {
    if (stopped(request)) return false;
    if (depth == 1) row.value = Tally::rootLeaf(root, row.move);
    return report(row.move, row.value, row.over);
  };
  return forEachRootMove(root, below, reported);
}

template <class Tally>
typename Tally::Result Counter::countWhole(const Position &pos, int depth, const CountRequest &request) {
  using Value = typename Tally::Value;
  Value sum{};
  bool over = false;
  auto whole = [&](Move, const Value &value, bool overflowed) {
    sum = value, over = overflowed;
    return true;
  };
  int threads = request.oneThread ? 0 : threadsFor(pos);
  if (threads) {
    std::lock_guard<std::mutex> guard(threadedCounts);
    haveSharedTable();
    countOnThreads<Tally>(pos, depth, false, threads, request, whole);
    return Tally::result(sum, over, stopped(request));
  }
  if (request.progress) {
    // Root move by root move, each a part done.
    MoveList roots;
    generateMoves(pos, pos.sideToMove, roots);
    ParallelProgress done{0, (uint64_t)roots.size(), 0};
    request.progress(done);
    countDivided<Tally>(
        pos, depth,
        [&](Move, const Value &value, bool overflowed) {
          over |= overflowed;
          Tally::add(sum, value, over);
          done.jobsDone++;
          done.leavesDone += Tally::nodes(value);
          request.progress(done);
          return !over;
        },
        request);
    return Tally::result(sum, over, stopped(request));
  }
  std::lock_guard<std::mutex> guard(oneThreadCounts);
  haveOneThreadTable(Tally::CLASSIC_TABLE);
  CountState &state = threadCountState();
  StopSeen seen(state, stopFlag(request));
  state.start(pos, depth);
  sum = Tally::here(state, pos.sideToMove, depth, kingSquaresHidden(pos), depth);
  return Tally::result(sum, state.overflowed, stopped(request));
}

uint64_t Counter::tableSize(uint64_t askedBytes) {
  return askedBytes ? (uint64_t)1 << (63 - __builtin_clzll(askedBytes)) : 0;
}

uint64_t Counter::largestTable() { return MAX_TABLE_BYTES; }

Counter::~Counter() {
  // No count runs any more; the locks may be gone already at the process's end.
  if (tableOwner == this) freeSharedTable(), tableOwner = nullptr;
}

void Counter::configure(int threads, uint64_t tableBytes, bool tableAsked) {
  threadCount = threads;
  sharedBytes = tableBytes;
  sharedAsked = tableAsked;
}

int Counter::threadsFor(const Position &pos) const {
  bool shared = threadCount > 1 || sharedAsked;
  return shared && !kingSquaresHidden(pos) ? threadCount : 0;
}

MemoryNeed Counter::memoryNeed(int workers) const {
  uint64_t stack = threadStackBytes(), threads = (uint64_t)threadCount;
  uint64_t need = (sharedBytes + threads * stack) * (uint64_t)workers;
  return {sharedBytes, threads, stack, (uint64_t)workers, need, memoryAvailable()};
}

bool Counter::allocateTable() {
  std::lock_guard<std::mutex> guard(threadedCounts);
  return allocateTableNow();
}

bool Counter::allocateTableNow() {
  bool allocated = allocateSharedTable(sharedBytes);
  tableOwner = allocated ? this : nullptr;
  touchedBytes = 0;
  return allocated;
}

void Counter::haveSharedTable() {
  if (!sharedTable.words && !allocateTableNow()) throw std::bad_alloc();
}

void Counter::haveOneThreadTable(bool classic) {
  // The classic table is got ready by the count (countClassic).
  if (classic) classicUsed = true;
  else if (!statsTableAllocated() && !allocateStatsTable(STATS_TABLE_BYTES)) throw std::bad_alloc();
}

bool Counter::hasTable() const { return sharedTable.words != nullptr; }

void Counter::prepare(const Position &pos, int depth) {
  if (threadsFor(pos)) {
    std::lock_guard<std::mutex> guard(threadedCounts);
    fitSharedTable(pos, depth);
    return;
  }
  std::lock_guard<std::mutex> guard(oneThreadCounts);
  if (depth >= CLASSIC_READY_DEPTH) readyClassicTable();
  // Its king squares are in no key of the entries left (kingSquaresHidden).
  if (classicUsed && positionProblems(pos)) clearHashTable();
}

bool Counter::prepareNewPosition(const Position &pos, int depth) {
  if (threadsFor(pos)) {
    if (!hasTable() && !allocateTable()) return false;
    std::lock_guard<std::mutex> guard(threadedCounts);
    fitSharedTable(pos, depth);
    clearSharedTablePart(std::min(touchedBytes, sharedTable.bytes), threadCount);
    touchedBytes = std::max(touchedBytes, sharedTable.bytes);
    return true;
  }
  std::lock_guard<std::mutex> guard(oneThreadCounts);
  readyClassicTable();
  // A fresh table for a position outside the rules, as in a perft process; a
  // new generation for the others, which costs nothing.
  if (positionProblems(pos)) clearHashTable();
  else newHashGeneration();
  return true;
}

bool Counter::prepareStats(const Position &pos) {
  if (threadsFor(pos)) return true;
  std::lock_guard<std::mutex> guard(oneThreadCounts);
  return statsTableAllocated() || allocateStatsTable(STATS_TABLE_BYTES);
}

void Counter::clearTables(int clearingThreads) {
  {
    std::lock_guard<std::mutex> guard(oneThreadCounts);
    clearHashTable();
  }
  std::lock_guard<std::mutex> guard(threadedCounts);
  if (sharedTable.words) clearSharedTable(clearingThreads);
}

CountResult Counter::count(const Position &pos, int depth, const CountRequest &request) {
  return countWhole<LeafCount>(pos, depth, request);
}

bool Counter::divide(const Position &pos, int depth, const std::function<bool(const RootCount &)> &report,
                     const CountRequest &request) {
  auto row = [&report](Move move, uint64_t count, bool over) { return report({move, count, over}); };
  return countDivided<LeafCount>(pos, depth, row, request);
}

StatsResult Counter::countStats(const Position &pos, int depth, const CountRequest &request) {
  return countWhole<StatsCount>(pos, depth, request);
}

bool Counter::divideStats(const Position &pos, int depth, const std::function<bool(const RootStats &)> &report,
                          const CountRequest &request) {
  auto row = [&report](Move move, const Stats &stats, bool over) { return report({move, {stats, over, false}}); };
  return countDivided<StatsCount>(pos, depth, row, request);
}

}  // namespace perft
