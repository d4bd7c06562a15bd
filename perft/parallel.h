// The count on several threads over the shared table. The tree is cut a few
// plies below the root into jobs, the distinct positions found there with the
// number of paths that reach each; threads take jobs in order from a shared
// counter, each with its own position, stacks and counters.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "position/takeback.h"
#include "position/types.h"

struct ParallelProgress {
  uint64_t jobsDone, jobs;
  uint64_t leavesDone;  // the leaves of the jobs finished so far
};

// Called in list order for each group (root move in divide mode, the whole
// count otherwise) as soon as it and every group before it are counted;
// overflowed when its count passed 2^64 - 1. Returns false to stop the count.
using GroupDone = std::function<bool(int group, uint64_t count, bool overflowed)>;
using ProgressShown = std::function<void(const ParallelProgress &)>;

// How a caller asks for the threaded count: the threads and, when set, what
// shows its progress.
struct ThreadedCount {
  int threads;
  ProgressShown progress;
};

// A job: a position some plies below the root, the number of move sequences
// from the root that reach it, and its group.
struct Job {
  SavedPosition board;
  int group;
  uint64_t paths;
};

// Counts one job on a worker thread, whose position is already the job's
// (side to move `side`, `depth` plies left; 0 only in divide mode at depth 1): returns its leaves
// times its paths, with overflowed set when that passed 2^64 - 1. index is
// the job's place in the list, the same for every thread count, and the jobs
// of a group are consecutive.
using JobCount = std::function<uint64_t(const Job &job, size_t index, int side, int depth, bool &overflowed)>;

// The scheduler of every threaded count: cuts the tree below the current
// position into jobs, one group per root move in divide mode or a single group, runs count on `threads` threads and calls done for each
// group in order with the sum of its jobs' leaves, as countParallel does.
// planned, when set, sees the list of jobs before the threads start.
using JobsPlanned = std::function<void(const std::vector<Job> &jobs)>;
bool runJobs(int side, int depth, bool divide, int threads, const JobCount &count, const GroupDone &done,
             const ProgressShown &progress = nullptr, const JobsPlanned &planned = nullptr);

// Counts `depth` plies below the current position (side to move) on `threads`
// threads with the shared table, which must be allocated. With divide, group i
// is the i-th root move of generateMoves and depth counts from the root, so
// that depth 1 gives 1 for each move; otherwise there is one group. progress,
// when set, is called about four times a second from the calling thread.
// Returns false when done stopped the count.
bool countParallel(int side, int depth, bool divide, int threads, const GroupDone &done,
                   const ProgressShown &progress = nullptr);

// The two keys of the current position in the shared table (verifyHash must be
// that of the position).
void sharedKeys(int side, int depth, uint64_t &key, uint64_t &verify);

// The leaves `depth` plies below the current position, counted on the calling
// thread with the shared table; depth >= 1. Sets *overflowed when the count
// passed 2^64 - 1.
uint64_t countShared(int side, int depth, bool *overflowed);
