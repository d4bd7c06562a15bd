// Worker processes joined by two pipes each: position indices in, result lines
// out, so that a crash in one position ends only its worker.
#include "suite/pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/output.h"
#include "suite/signals.h"
#include "suite/worker.h"

namespace perft {

WorkerPool::WorkerPool(const Entries &entriesToCount, const std::vector<int> &taskOrder, Outcomes &outcomesOfEntries)
    : entries(entriesToCount), order(taskOrder), outcomes(outcomesOfEntries) {}

bool WorkerPool::spawn(Worker &w) {
  int command[2], result[2];
  if (pipe(command) != 0) return false;
  if (pipe(result) != 0) {
    close(command[0]);
    close(command[1]);
    return false;
  }
  // Buffered output would otherwise be written again by the child; a failed
  // write is remembered, and ends the run at the next line.
  flushOutput("perft-suite");
  std::fflush(stderr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {command[0], command[1], result[0], result[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // A worker ends with its parent, however the parent ends; the parent may
    // have ended before the request was made.
    prctl(PR_SET_PDEATHSIG, endSignal);
    if (getppid() != parent) _exit(1);
    forgetStopSignals();
    // The other workers' pipe ends must not stay open here, or their
    // end-of-file would never be seen.
    for (Worker &other : workers) {
      if (other.commands >= 0) close(other.commands);
      if (other.results >= 0) close(other.results);
    }
    close(command[1]);
    close(result[0]);
    dup2(result[1], 1);
    close(result[1]);
    workerLoop(command[0], entries);
  }
  close(command[0]);
  close(result[1]);
  w = Worker();
  w.pid = pid;
  w.commands = command[1];
  w.results = result[0];
  return true;
}

void WorkerPool::assign(Worker &w) {
  w.task = -1;
  if (next < order.size()) {
    int task = order[next++];
    if (write(w.commands, &task, sizeof task) == (ssize_t)sizeof task) {
      w.task = task;
      w.handedOut = next;
      return;
    }
    next--;  // the worker is gone; its end-of-file hands the task on
  }
  close(w.commands);
  w.commands = -1;
}

bool WorkerPool::start(int size) {
  workers.reserve(size);
  for (int i = 0; i < size; i++) {
    Worker w;
    if (!spawn(w)) return false;
    workers.push_back(w);
    assign(workers.back());
  }
  return true;
}

bool WorkerPool::readFrom(Worker &w, const std::function<void(int)> &finished) {
  char chunk[65536];
  ssize_t n = read(w.results, chunk, sizeof chunk);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  w.buffer.append(chunk, n);
  size_t end;
  while ((end = w.buffer.find('\n')) != std::string::npos) {
    std::string line = w.buffer.substr(0, end);
    w.buffer.erase(0, end + 1);
    if (w.task >= 0 && takeWorkerLine(line, outcomes.open(w.task))) {
      finishedCount++;
      finished(w.task);
      assign(w);
    }
  }
  return true;
}

// The worker has ended, normally or not: its position fails with the reason,
// and a new worker takes its place while positions are left.
void WorkerPool::buried(Worker &w, const std::function<void(int)> &finished) {
  close(w.results);
  w.results = -1;
  if (w.commands >= 0) close(w.commands);
  w.commands = -1;
  int status = 0;
  waitpid(w.pid, &status, 0);
  if (w.task >= 0) {
    Outcome &o = outcomes.open(w.task);
    char why[96];
    if (WIFSIGNALED(status))
      std::snprintf(why, sizeof why, "the worker was killed by signal %d (%s) while counting this position",
                    WTERMSIG(status), strsignal(WTERMSIG(status)));
    else
      std::snprintf(why, sizeof why, "the worker ended (status %d) while counting this position",
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // A worker that said why it ends (its memory ran out) is taken at its word.
    if (o.error.empty()) o.error = why;
    finishedCount++;
    finished(w.task);
    w.task = -1;
  }
  if (next < order.size() && !stopping) {
    Worker replacement;
    if (spawn(replacement)) {
      w = replacement;
      assign(w);
    }
  }
}

void WorkerPool::run(int waitMs, const std::function<void(int)> &finished, const std::function<void()> &waited) {
  while (finishedCount < order.size() && !stopping) {
    std::vector<pollfd> fds;
    std::vector<size_t> owner;
    if (stopSignalFd() >= 0) {
      fds.push_back({stopSignalFd(), POLLIN, 0});
      owner.push_back(SIZE_MAX);
    }
    for (size_t i = 0; i < workers.size(); i++) {
      if (workers[i].results < 0) continue;
      fds.push_back({workers[i].results, POLLIN, 0});
      owner.push_back(i);
    }
    if (fds.size() == (stopSignalFd() >= 0 ? 1u : 0u)) break;
    int ready = poll(fds.data(), fds.size(), waitMs);
    if (ready < 0 && errno != EINTR) break;
    if (stopSignal()) stopping = true;
    for (size_t k = 0; k < fds.size() && ready > 0 && !stopping; k++) {
      if (!fds[k].revents || owner[k] == SIZE_MAX) continue;
      Worker &w = workers[owner[k]];
      if (!readFrom(w, finished)) buried(w, finished);
    }
    waited();
  }
}

std::vector<int> WorkerPool::running() const {
  std::vector<const Worker *> busy;
  for (const Worker &w : workers)
    if (w.task >= 0) busy.push_back(&w);
  std::sort(busy.begin(), busy.end(), [](const Worker *a, const Worker *b) { return a->handedOut < b->handedOut; });
  std::vector<int> tasks;
  for (const Worker *w : busy) tasks.push_back(w->task);
  return tasks;
}

WorkerPool::~WorkerPool() {
  for (Worker &w : workers) {
    if (w.commands >= 0) close(w.commands);
    // A run that was stopped does not wait for the counts under way.
    if (stopping && w.results >= 0) kill(w.pid, endSignal);
    if (w.results >= 0) {
      close(w.results);
      waitpid(w.pid, nullptr, 0);
    }
  }
}

}  // namespace perft
