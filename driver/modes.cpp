// Per-depth and divide reports over the perft count.
#include "driver/modes.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/output.h"
#include "common/startup.h"
#include "common/ucimove.h"
#include "common/printers.h"
#include "perft/divide.h"
#include "position/position.h"

namespace {

}  // namespace

bool refuseOverflow() {
  std::fprintf(stderr, "perft: %s\n", COUNT_TOO_LARGE);
  return false;
}

bool addToTotal(uint64_t &total, uint64_t count, bool overflowed) {
  if (overflowed || __builtin_add_overflow(total, count, &total)) return refuseOverflow();
  return true;
}

namespace {

// Whether a progress line stands on the terminal, for the signal handler.
volatile sig_atomic_t progressShown = 0;

// A count stopped by a signal leaves the terminal's line clean, then ends by
// the signal as it would have.
void clearProgressAndDie(int sig) {
  if (progressShown) {
    ssize_t written = write(2, "\r\033[K", 4);
    (void)written;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void clearProgressOnStopSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = clearProgressAndDie;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

// What a long threaded count has done so far, on one line of a terminal's
// standard error: the jobs finished, their leaves per second, and the time left
// if the remaining jobs take as long on average.
struct ProgressLine {
  uint64_t start = tickCount();
  bool shown = false;
  bool terminal = isatty(2);

  void show(const ParallelProgress &p) {
    uint64_t ms = tickCount() - start;
    if (!terminal || ms < 1500) return;
    clearProgressOnStopSignals();
    // Set before the line is written, so that a signal that comes as it shows
    // finds it set.
    progressShown = 1;
    unsigned long long left = p.jobsDone ? (ms * (p.jobs - p.jobsDone) / p.jobsDone + 500) / 1000 : 0;
    std::fprintf(stderr, "\r%llu of %llu jobs, %llu leaves, %llu knps, about %llu s left\033[K",
                 (unsigned long long)p.jobsDone, (unsigned long long)p.jobs, (unsigned long long)p.leavesDone,
                 (unsigned long long)(p.leavesDone / (ms + 1)), left);
    shown = true;
  }
  void clear() {
    if (shown) std::fprintf(stderr, "\r\033[K");
    progressShown = 0;
    shown = false;
  }
  ThreadedCount count(int threads) {
    return {threads, [this](const ParallelProgress &p) { show(p); }};
  }
};

}  // namespace

bool runPerDepth(const Position &pos, int depth, uint64_t start, uint64_t &total, int threads) {
  for (int d = 1; d <= depth; d++) {
    ProgressLine progress;
    ThreadedCount threaded = progress.count(threads);
    CountResult result = countDepth(pos, pos.sideToMove, d, threads ? &threaded : nullptr);
    uint64_t count = result.leaves;
    progress.clear();
    if (!addToTotal(total, count, result.overflowed)) return false;
    uint64_t now = tickCount();
    std::printf("%2d %5d %6llu %11llu\n", d, 0, (unsigned long long)((now - start + 4) / 10),
                (unsigned long long)count);
    // A run that is killed, or whose output goes to a file, keeps every line
    // finished so far. The second column is always 0: the count has nothing to
    // put there, but the line keeps the layout that the runs it is compared
    // with, and the scripts that read it, expect.
    if (!flushOutput("perft")) return false;
  }
  return true;
}

namespace {

bool printDivideLine(const RootCount &root, DivideFormat format) {
  if (format.uciText || format.perftree)
    std::fputs(::uciText(root.move).c_str(), stdout);
  else
    printMove(root.move);
  std::printf(format.perftree ? " %llu\n" : ": %llu\n", (unsigned long long)root.count);
  return flushOutput("perft");
}

}  // namespace

bool runDivide(const Position &pos, int depth, uint64_t &total, DivideFormat format, int threads) {
  ProgressLine progress;
  ThreadedCount threaded = progress.count(threads);
  std::vector<std::pair<std::string, RootCount>> held;
  bool ok = divide(
      pos, pos.sideToMove, depth,
      [&](const RootCount &root) {
        progress.clear();
        if (root.overflowed) return addToTotal(total, 0, true);
        if (format.sorted) {
          held.emplace_back(::uciText(root.move), root);
          return addToTotal(total, root.count, false);
        }
        return printDivideLine(root, format) && addToTotal(total, root.count, false);
      },
      threads ? &threaded : nullptr);
  if (!ok) return false;
  std::sort(held.begin(), held.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &h : held)
    if (!printDivideLine(h.second, format)) return false;
  return true;
}

void printSummary(uint64_t total, uint64_t start) {
  uint64_t now = tickCount();
  std::printf("\nNodes: %llu ms: %llu knps: %llu\n", (unsigned long long)total,
              (unsigned long long)(now - start + 1), (unsigned long long)(total / (now - start + 2)));
}
