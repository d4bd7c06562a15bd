// The scheduler of every threaded count. The tree is cut a few plies below the
// root into jobs, the distinct positions found there with the number of paths
// that reach each; threads take jobs in order from a shared counter, each with
// a count state of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "perft/state.h"

namespace perft {

// Thrown by runJobs when the threads it needs cannot be started; the count
// has not begun, and a later one may try again.
struct ThreadsUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ParallelProgress {
  uint64_t jobsDone, jobs;
  uint64_t leavesDone;  // the leaves of the jobs finished so far
};

// Called in list order for each group (root move in divide mode, the whole
// count otherwise) as soon as it and every group before it are counted, with
// its root move (0 for the whole count); overflowed when its count passed
// 2^64 - 1. Returns false to stop the count.
using GroupDone = std::function<bool(int group, Move root, uint64_t count, bool overflowed)>;
using ProgressShown = std::function<void(const ParallelProgress &)>;

// A job: a position some plies below the root, the number of move sequences
// from the root that reach it, its group, and in divide mode the root move
// its sequences begin with (0 otherwise).
struct Job {
  Position board;
  int group;
  uint64_t paths;
  Move root;
};

// Counts one job on a worker thread with that thread's state, side to move
// `side` and `depth` plies left (0 only in divide mode at depth 1): returns
// its leaves times its paths, with overflowed set when that passed 2^64 - 1.
// index is the job's place in the list, the same for every thread count, and
// the jobs of a group are consecutive.
using JobCount =
    std::function<uint64_t(const Job &job, size_t index, CountState &state, int side, int depth, bool &overflowed)>;
using JobsPlanned = std::function<void(const std::vector<Job> &jobs)>;

// Cuts the tree below pos (side to move) into jobs, one group per root move
// in divide mode or a single group, runs count on `threads` threads and calls
// done for each group in order with the sum of its jobs' leaves. planned, when
// set, sees the list of jobs before the threads start; progress, when set, is
// called about four times a second from the calling thread. Returns false when
// done stopped the count. Throws ThreadsUnavailable when the threads cannot
// be started.
bool runJobs(const Position &pos, int depth, bool divide, int threads, const JobCount &count,
             const GroupDone &done, const ProgressShown &progress = nullptr, const JobsPlanned &planned = nullptr);

}  // namespace perft
