// The jobs of a threaded count, the threads that count them and the order in
// which their groups are reported.
#include "perft/jobs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "perft/walk.h"

namespace perft {

namespace {

// The cut: deep enough for JOBS_PER_THREAD jobs a thread, so that the last
// jobs are small beside the whole, but no deeper than MAX_CUT_PLIES (the cut
// itself walks the tree on one thread), and leaving each job at least
// MIN_JOB_PLIES to count.
constexpr uint64_t JOBS_PER_THREAD = 64;
constexpr int MAX_CUT_PLIES = 5;
constexpr int MIN_JOB_PLIES = 2;
constexpr std::chrono::milliseconds PROGRESS_PERIOD{250};

// The jobs' positions are compared whole; the hash and the king squares follow
// from the boards.
bool samePosition(const Position &a, const Position &b) {
  for (int i = 0; i < 8; i++)
    if (a.pieceBoards[i] != b.pieceBoards[i]) return false;
  return a.colourBoards[0] == b.colourBoards[0] && a.colourBoards[1] == b.colourBoards[1] &&
         a.stateFlags == b.stateFlags;
}

// The distinct positions `plies` below the current one, each with its paths
// and its group (the root move's index in divide mode, else 0).
struct JobCollector {
  Position &pos;
  bool divide;
  std::vector<Job> jobs;
  std::unordered_multimap<uint64_t, size_t> seen;

  void collect(int plies) {
    int group = -1;
    Move root = 0;
    walkTree(pos, plies, [&](int, int left, Move reached) {
      if (divide && left == plies - 1) group++, root = reached;
      if (left == 0) record(divide ? group : 0, root);
    });
  }

  void record(int group, Move root) {
    const Position &b = pos;
    uint64_t key = b.hashKey ^ ((uint64_t)b.stateFlags << 40) ^ ((uint64_t)group * 0x9e3779b97f4a7c15ULL);
    auto [first, last] = seen.equal_range(key);
    for (auto it = first; it != last; ++it) {
      Job &job = jobs[it->second];
      if (job.group == group && samePosition(job.board, b)) {
        job.paths++;
        return;
      }
    }
    seen.emplace(key, jobs.size());
    jobs.push_back({b, group, 1, root});
  }
};

// Collects the jobs of the cut and returns its plies below the root.
int cutPlies(JobCollector &collector, int depth, int threads) {
  int plies = collector.divide ? 1 : 0;
  uint64_t wanted = threads > 1 ? JOBS_PER_THREAD * (uint64_t)threads : 0;
  for (;;) {
    collector.jobs.clear();
    collector.seen.clear();
    collector.collect(plies);
    if (collector.jobs.size() >= wanted || plies >= depth - MIN_JOB_PLIES || plies >= MAX_CUT_PLIES) return plies;
    plies++;
  }
}

// Counting threads made once and kept for every later count of the process,
// each with its count state, whose stacks then grow once rather than at each
// count of a per-depth run.
class CountingThreads {
 public:
  ~CountingThreads() {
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
    // Those started stay in the pool, idle until a round they can serve.
    while ((int)threads.size() < count) try {
        threads.emplace_back([this, n = (int)threads.size()] { serve(n); });
      } catch (const std::system_error &e) {
        throw ThreadsUnavailable("cannot start " + std::to_string(count) + " counting threads (" +
                                 std::to_string(threads.size()) + " could be started): " + e.what());
      }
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

CountingThreads pool;

// One threaded count's state, shared by its threads and the caller: the
// jobs, taken in order, and each group's sum and jobs pending.
class JobRun {
 public:
  JobRun(const std::vector<Job> &jobList, int groups, const JobCount &count, int side, int depth)
      : jobs(jobList), countJob(count), jobSide(side), jobDepth(depth), state(groups) {
    for (const Job &job : jobs) state[job.group].pending++;
  }

  // A thread's part: jobs until none is left or a thread failed. The first
  // failure (memory that ran out) ends the count and is thrown again on the
  // calling thread, as if it had counted alone.
  void work() {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();) {
      const Job &job = jobs[i];
      bool over = false;
      uint64_t count;
      try {
        count = countJob(job, i, threadCountState(), jobSide, jobDepth, over);
      } catch (...) {
        std::lock_guard<std::mutex> guard(lock);
        if (!failure) failure = std::current_exception();
        next = jobs.size();
        changed.notify_one();
        return;
      }
      std::lock_guard<std::mutex> guard(lock);
      Group &g = state[job.group];
      g.overflowed |= over || __builtin_add_overflow(g.count, count, &g.count);
      jobsDone++;
      leavesDone += count;
      // The caller waits for whole groups and shows progress on its own
      // timer: a wake for every job would take a core from a counting thread
      // thousands of times a count.
      if (--g.pending == 0) changed.notify_one();
    }
  }

  // The caller's part: each group handed to done in order as soon as it is
  // whole, the progress shown between; false when done stopped the count.
  bool handGroups(const std::vector<Move> &roots, const GroupDone &done, const ProgressShown &progress) {
    auto lastShown = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(lock);
    bool stopped = false;
    for (int shown = 0; shown < (int)state.size() && !stopped && !failure;) {
      if (state[shown].pending == 0) {
        Group g = state[shown];
        guard.unlock();
        // Stopping leaves the jobs not yet taken to nobody.
        if (!done(shown, roots[shown], g.count, g.overflowed)) stopped = true, next = jobs.size();
        guard.lock();
        shown++;
        continue;
      }
      changed.wait_until(guard, lastShown + PROGRESS_PERIOD);
      auto now = std::chrono::steady_clock::now();
      if (now - lastShown < PROGRESS_PERIOD) continue;
      lastShown = now;
      if (progress) {
        ParallelProgress p{jobsDone, jobs.size(), leavesDone};
        guard.unlock();
        progress(p);
        guard.lock();
      }
    }
    return !stopped;
  }

  // After the threads are done: a thread's failure thrown again.
  void rethrowFailure() const {
    if (failure) std::rethrow_exception(failure);
  }

 private:
  struct Group {
    uint64_t count = 0;
    uint64_t pending = 0;
    bool overflowed = false;
  };

  const std::vector<Job> &jobs;
  const JobCount &countJob;
  int jobSide, jobDepth;
  std::vector<Group> state;
  std::mutex lock;
  std::condition_variable changed;
  std::atomic<size_t> next{0};
  uint64_t jobsDone = 0, leavesDone = 0;
  std::exception_ptr failure;
};

}  // namespace

bool runJobs(const Position &pos, int depth, bool divide, int threads, const JobCount &countJob,
             const GroupDone &done, const ProgressShown &progress, const JobsPlanned &planned) {
  int side = pos.sideToMove;
  // Each group's root move, in the order of the cut's walk: that of the
  // generator.
  std::vector<Move> roots = {0};
  if (divide) {
    MoveList list;
    generateMoves(pos, side, list);
    roots.assign(list.begin(), list.end());
  }
  int groups = (int)roots.size();
  Position root = pos;
  JobCollector collector{root, divide, {}, {}};
  int plies = cutPlies(collector, depth, threads);
  const std::vector<Job> &jobs = collector.jobs;
  if (planned) planned(jobs);

  JobRun run(jobs, groups, countJob, side ^ (plies & 1), depth - plies);
  std::function<void()> work = [&run] { run.work(); };
  pool.start(threads, work);
  bool whole = run.handGroups(roots, done, progress);
  pool.wait();
  run.rethrowFailure();
  return whole;
}

}  // namespace perft
