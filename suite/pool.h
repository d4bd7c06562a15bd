// The pool of worker processes of perft-suite: starting them, handing out the
// positions, reading their lines, and replacing a worker that died.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "suite/suite.h"

namespace perft {

class WorkerPool {
 public:
  // The entries to count, in the order of `order`; their outcomes are filled in.
  WorkerPool(const Entries &entries, const std::vector<int> &order, Outcomes &outcomes);
  // Starts up to `size` workers, each with its first position. False (errno
  // set) when one could not be started.
  bool start(int size);
  // Until every position has an outcome, or no worker is left: finished(entry)
  // as each ends, counted or not; waited() after each wait, which lasts at
  // most waitMs (-1: until a worker writes or ends).
  void run(int waitMs, const std::function<void(int)> &finished, const std::function<void()> &waited);
  // Ends run at its next step, e.g. when the output is gone; a signal
  // (see signals.h) does the same.
  void stop() { stopping = true; }
  // The signal that ends a worker when its parent dies or the run is stopped
  // (SIGKILL; SIGTERM for a worker that must end an engine first).
  void endWorkersWith(int signal) { endSignal = signal; }
  bool stopped() const { return stopping; }
  // The entries being counted, the one handed out first first.
  std::vector<int> running() const;
  // Closes the pipes and collects the workers still running, killed first
  // when the run was stopped.
  ~WorkerPool();

 private:
  struct Worker {
    pid_t pid = -1;
    int commands = -1, results = -1;
    int task = -1;
    size_t handedOut = 0;  // the task's place in order
    std::string buffer;
  };
  bool spawn(Worker &w);
  void assign(Worker &w);
  // Reads what the worker wrote; false at its end of file.
  bool readFrom(Worker &w, const std::function<void(int)> &finished);
  void buried(Worker &w, const std::function<void(int)> &finished);

  const Entries &entries;
  const std::vector<int> &order;
  Outcomes &outcomes;
  std::vector<Worker> workers;
  size_t next = 0, finishedCount = 0;
  bool stopping = false;
  int endSignal = SIGKILL;
};

}  // namespace perft
