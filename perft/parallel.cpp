// Jobs, workers and the recursion they run over the shared table.
#include "perft/parallel.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "movegen/count.h"
#include "movegen/generate.h"
#include "perft/table.h"
#include "position/takeback.h"

namespace {

// The recursion's stacks, one set per thread: each ply's move list and each
// move's child keys and flags, found before the moves are made.
__thread MoveList moveStack[MAX_DEPTH + 2];
__thread uint64_t childHashes[MAX_DEPTH + 2][MAX_MOVES + 1];
__thread int childFlags[MAX_DEPTH + 2][MAX_MOVES + 1];
__thread int childKeyFlags[MAX_DEPTH + 2][MAX_MOVES + 1];
__thread bool overflowed;

inline void addLeaves(uint64_t &sum, uint64_t n) {
  if (__builtin_add_overflow(sum, n, &sum)) overflowed = true;
}

// The flags that enter the keys of the table, for the side to move: without
// an en-passant square that no pawn of that side attacks, which changes
// nothing below, so that a double step and two single steps of a pawn lead to
// one entry.
inline int keyFlags(int flags, int side) {
  int ep = flags & EP_MASK;
  if (ep && !(pawnAttacks[side ^ 1][ep] & pieceBoards[PAWN] & colourBoards[side])) return flags & ~EP_MASK;
  return flags;
}

// The leaves two plies below: the replies of every move, counted without a
// list. Nodes of depth 1 are not looked up or stored: there are many more of
// them than of all the others together, and counting one costs no more than
// the cache miss of its probe, while their entries would push the entries of
// bigger subtrees out of the table.
uint64_t countTwoPlies(int side, int ply) {
  MoveList &list = moveStack[ply];
  generateMoves(side, list);
  int n = list[0];
  int flags = stateFlags;
  PositionSnapshot snapshot;
  if (n) saveSnapshot(snapshot, side);
  uint64_t leaves = 0;
  for (int i = 1; i <= n; i++) {
    moveBoards(list[i], side);
    stateFlags = flagsAfterMove(list[i], side, flags);
    countMoves(side ^ 1, moveStack[ply + 1]);
    leaves += (uint64_t)moveStack[ply + 1][0];
    restoreSnapshot(snapshot, side);
  }
  stateFlags = flags;
  return leaves;
}

// The leaves below a node of depth 3 or more that missed the table. As in the
// single-thread search (expand in perft/perft.cpp), every child's bucket is
// fetched before the first move is made, and a child found in the table is
// counted without its move.
uint64_t countBelow(int side, int depth, int ply) {
  MoveList &list = moveStack[ply];
  generateMoves(side, list);
  int n = list[0];
  int flags = stateFlags;
  uint64_t *hashes = childHashes[ply];
  int *flagsOf = childFlags[ply], *keyFlagsOf = childKeyFlags[ply];
  int block = ((depth - 1) * 2 + (side ^ 1)) << 10;
  const uint64_t *keyBase = &zobrist[block], *verifyBase = &verifyKeys[block];
  for (int i = 1; i <= n; i++) {
    hashes[i] = hashKey ^ moveKeyDelta(list[i], side);
    flagsOf[i] = flagsAfterMove(list[i], side, flags);
    keyFlagsOf[i] = keyFlags(flagsOf[i], side ^ 1);
    __builtin_prefetch(bucketOf(keyBase[keyFlagsOf[i]] ^ hashes[i]));
  }
  PositionSnapshot snapshot;
  if (n) saveSnapshot(snapshot, side);
  uint64_t placement = verifyHash, leaves = 0;
  for (int i = 1; i <= n; i++) {
    uint64_t key = keyBase[keyFlagsOf[i]] ^ hashes[i];
    uint64_t childPlacement = placement ^ placementDelta(verifyKeys, list[i], side);
    uint64_t verify = verifyBase[keyFlagsOf[i]] ^ childPlacement;
    uint64_t count;
    if (!probeShared(key, verify, count)) {
      moveBoards(list[i], side);
      hashKey = hashes[i];
      verifyHash = childPlacement;
      stateFlags = flagsOf[i];
      count = depth == 3 ? countTwoPlies(side ^ 1, ply + 1) : countBelow(side ^ 1, depth - 1, ply + 1);
      restoreSnapshot(snapshot, side);
      verifyHash = placement;
      stateFlags = flags;
      if (count) storeShared(key, verify, count);
    }
    addLeaves(leaves, count);
  }
  return leaves;
}

// The jobs' positions are compared whole; the hash and the king squares follow
// from the boards.
bool samePosition(const SavedPosition &a, const SavedPosition &b) {
  for (int i = 0; i < 8; i++)
    if (a.pieces[i] != b.pieces[i]) return false;
  return a.colours[0] == b.colours[0] && a.colours[1] == b.colours[1] && a.flags == b.flags;
}

// A thread's own copy of a job's position, with its second placement key.
void install(const SavedPosition &position) {
  restorePosition(position);
  verifyHash = placementVerifyKey();
}

// The distinct positions `plies` below the current one, each with its paths
// and its group (the root move's index in divide mode, else 0).
struct JobCollector {
  bool divide;
  std::vector<Job> jobs;
  std::unordered_multimap<uint64_t, size_t> seen;

  void collect(int side, int plies, int group, int ply) {
    if (plies == 0) {
      SavedPosition b = savePosition();
      b.side = side;
      uint64_t key = b.hash ^ ((uint64_t)b.flags << 40) ^ ((uint64_t)group * 0x9e3779b97f4a7c15ULL);
      auto [first, last] = seen.equal_range(key);
      for (auto it = first; it != last; ++it) {
        Job &job = jobs[it->second];
        if (job.group == group && samePosition(job.board, b)) {
          job.paths++;
          return;
        }
      }
      seen.emplace(key, jobs.size());
      jobs.push_back({b, group, 1});
      return;
    }
    MoveList list;
    generateMoves(side, list);
    SavedPosition saved = savePosition();
    for (int i = 1; i <= list[0]; i++) {
      makeMove(list[i], side);
      collect(side ^ 1, plies - 1, divide && ply == 0 ? i - 1 : group, ply + 1);
      restorePosition(saved);
    }
  }
};

}  // namespace

void sharedKeys(int side, int depth, uint64_t &key, uint64_t &verify) {
  int flags = keyFlags(stateFlags, side);
  key = zobrist[((depth * 2 + side) << 10) | flags] ^ hashKey;
  verify = verifyKey(side, depth, flags, verifyHash);
}

uint64_t countShared(int side, int depth, bool *overflowedOut) {
  overflowed = false;
  uint64_t count = 1;
  if (depth > 0) {
    uint64_t key, verify;
    sharedKeys(side, depth, key, verify);
    if (!probeShared(key, verify, count)) {
      if (depth == 1) {
        countMoves(side, moveStack[0]);
        count = (uint64_t)moveStack[0][0];
      } else {
        count = depth == 2 ? countTwoPlies(side, 0) : countBelow(side, depth, 0);
      }
      if (count && !overflowed) storeShared(key, verify, count);
    }
  }
  *overflowedOut = overflowed;
  return count;
}

namespace {

// Counting threads made once and kept for every later count of the process:
// each thread's stacks are several MiB of thread-local storage, which the
// system clears whenever a thread is made, and a per-depth run makes a count
// for every depth.
class WorkerPool {
 public:
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread &t : threads) t.join();
  }

  // Runs task on `count` threads of the pool and returns at once; wait() waits
  // for all of them to return from it.
  void start(int count, const std::function<void()> &work) {
    std::lock_guard<std::mutex> guard(lock);
    while ((int)threads.size() < count) threads.emplace_back([this, n = (int)threads.size()] { serve(n); });
    task = &work;
    wanted = count;
    running = count;
    round++;
    wake.notify_all();
  }

  void wait() {
    std::unique_lock<std::mutex> guard(lock);
    finished.wait(guard, [this] { return running == 0; });
    task = nullptr;
  }

 private:
  void serve(int n) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      wake.wait(guard, [&] { return stopping || round != seen; });
      if (stopping) return;
      seen = round;
      if (n >= wanted) continue;
      const std::function<void()> *work = task;
      guard.unlock();
      (*work)();
      guard.lock();
      if (--running == 0) finished.notify_all();
    }
  }

  std::mutex lock;
  std::condition_variable wake, finished;
  std::vector<std::thread> threads;
  const std::function<void()> *task = nullptr;
  int wanted = 0, running = 0;
  uint64_t round = 0;
  bool stopping = false;
};

WorkerPool pool;

}  // namespace

bool runJobs(int side, int depth, bool divide, int threads, const JobCount &countJob, const GroupDone &done,
             const ProgressShown &progress, const JobsPlanned &planned) {
  int groups = 1;
  if (divide) {
    MoveList roots;
    generateMoves(side, roots);
    groups = roots[0];
  }
  // Deep enough for many more jobs than threads, so that the last jobs are
  // small beside the whole; at least two plies are left to each job.
  SavedPosition root = savePosition();
  JobCollector collector{divide, {}, {}};
  int plies = divide ? 1 : 0;
  uint64_t wanted = threads > 1 ? 64 * (uint64_t)threads : 0;
  for (;;) {
    collector.jobs.clear();
    collector.seen.clear();
    collector.collect(side, plies, 0, 0);
    if (collector.jobs.size() >= wanted || plies >= depth - 2 || plies >= 5) break;
    plies++;
  }
  restorePosition(root);
  const std::vector<Job> &jobs = collector.jobs;
  int jobSide = side ^ (plies & 1), jobDepth = depth - plies;
  if (planned) planned(jobs);

  struct Group {
    uint64_t count = 0;
    uint64_t pending = 0;
    bool overflowed = false;
  };
  std::vector<Group> state(groups);
  for (const Job &job : jobs) state[job.group].pending++;
  std::mutex lock;
  std::condition_variable changed;
  std::atomic<size_t> next{0};
  uint64_t jobsDone = 0, leavesDone = 0;

  std::function<void()> work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();) {
      const Job &job = jobs[i];
      install(job.board);
      bool over = false;
      uint64_t count = countJob(job, i, jobSide, jobDepth, over);
      std::lock_guard<std::mutex> guard(lock);
      Group &g = state[job.group];
      g.overflowed |= over || __builtin_add_overflow(g.count, count, &g.count);
      g.pending--;
      jobsDone++;
      leavesDone += count;
      changed.notify_one();
    }
  };
  pool.start(threads, work);

  auto lastShown = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> guard(lock);
  bool stopped = false;
  for (int shown = 0; shown < groups && !stopped;) {
    if (state[shown].pending == 0) {
      Group g = state[shown];
      guard.unlock();
      // Stopping leaves the jobs not yet taken to nobody.
      if (!done(shown, g.count, g.overflowed)) stopped = true, next = jobs.size();
      guard.lock();
      shown++;
      continue;
    }
    changed.wait_for(guard, std::chrono::milliseconds(250));
    auto now = std::chrono::steady_clock::now();
    if (progress && now - lastShown >= std::chrono::milliseconds(250)) {
      lastShown = now;
      ParallelProgress p{jobsDone, jobs.size(), leavesDone};
      guard.unlock();
      progress(p);
      guard.lock();
    }
  }
  guard.unlock();
  pool.wait();
  return !stopped;
}

bool countParallel(int side, int depth, bool divide, int threads, const GroupDone &done,
                   const ProgressShown &progress) {
  auto count = [](const Job &job, size_t, int jobSide, int jobDepth, bool &over) {
    uint64_t leaves = countShared(jobSide, jobDepth, &over);
    over |= __builtin_mul_overflow(leaves, job.paths, &leaves);
    return leaves;
  };
  return runJobs(side, depth, divide, threads, count, done, progress);
}
