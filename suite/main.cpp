// perft-suite FILE: checks the counts listed in an EPD file ("FEN ;D1 20 ;D2
// 400 ...") in worker processes, and fails loudly, with the divide of the
// mismatching depth, when one differs.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/output.h"
#include "common/countoptions.h"
#include "common/progress.h"
#include "common/startup.h"
#include "suite/entries.h"
#include "suite/options.h"
#include "suite/pool.h"
#include "suite/report.h"
#include "suite/signals.h"
#include "suite/worker.h"

namespace perft {

namespace {

double secondsSince(uint64_t start) { return (tickCount() - start) / 1000.0; }

// The progress of the position counted longest: the depth under way and,
// when threads count it, their jobs and time left, foreseen from the count
// the suite expects.
struct CurrentPosition {
  int task = -1, depth = 0;
  TimeLeft left;

  std::string describe(int shown, const Entry &e, const Outcome &o) {
    if (o.checks.size() >= e.depths.size()) return "";
    int d = e.depths[o.checks.size()];
    if (shown != task || d != depth) task = shown, depth = d, left = TimeLeft();
    std::string what = "line " + std::to_string(e.line) + " at depth " + std::to_string(d);
    if (o.countingDepth != d) return what;
    left.expectedLeaves = (double)e.expected[d];
    // The jobs and the time left only, so that the line fits a terminal of
    // about 100 columns (a narrower one keeps the positions alone).
    return countProgressText(what, o.counting, o.countingMs, left.seconds(o.counting, o.countingMs), false);
  }
};

// A shared table that cannot be had is refused before anything is counted;
// each worker then makes its own. False when refused.
bool checkSharedTable(const Options &opt) {
  if (!opt.count.shared()) return true;
  {
    // Allocated only to be refused here: freed before the workers start.
    Counter trial;
    if (!prepareSharedTable(trial, opt.count, "perft-suite", opt.jobs)) return false;
  }
  countWithThreads(opt.count);
  return true;
}

// From here on memory that runs out ends the run with a message, never an
// abort (a worker resets this: its position fails instead).
void stopWhenOutOfMemory() {
  std::set_new_handler([] {
    static const char message[] = "perft-suite: out of memory, the run is stopped\n";
    ssize_t written = write(2, message, sizeof message - 1);
    (void)written;
    _exit(1);
  });
}

// The worker processes count the positions of order, each outcome printed as
// it comes in, the progress on line. The exit status when no worker could
// be started, or -1; outputLost tells that a write failed.
int runWorkers(const Options &opt, const Entries &entries, const std::vector<int> &order, Outcomes &outcomes,
               ProgressLine &line, bool &outputLost) {
  WorkerPool *running = nullptr;
  size_t finished = 0;
  int failedPositions = 0;
  auto finish = [&](int task) {
    Outcome &o = outcomes.open(task);
    Entry e = entries[task];
    finished++;
    failedPositions += !o.ok();
    line.clear();
    if (!opt.json) printOutcome(opt, e, o);
    outcomes.close(task, e);
    if (!flushOutput("perft-suite") && running) running->stop();
  };
  CurrentPosition current;
  auto showProgress = [&] {
    if (!line.onTerminal() || finished >= entries.size() || !running) return;
    // Before the line is due too, for the rate that its time left needs.
    std::vector<int> tasks = running->running();
    std::string now = tasks.empty() ? "" : current.describe(tasks[0], entries[tasks[0]], outcomes.open(tasks[0]));
    line.show(suiteProgressText(finished, entries.size(), failedPositions, line.elapsed(), now));
  };
  WorkerPool pool(entries, order, outcomes);
  if (opt.hasEngine) pool.endWorkersWith(SIGTERM);
  running = &pool;
  if (!pool.start(std::min((int)order.size(), opt.jobs)))
    return unusable(opt, {std::string("cannot start a worker process: ") + std::strerror(errno)});
  for (size_t i = 0; i < entries.size(); i++)
    if (!entries.hasDepths(i)) finish((int)i);
  pool.run(line.onTerminal() ? 200 : -1, finish, showProgress);
  outputLost = pool.stopped() && !stopSignal();
  running = nullptr;
  return -1;
}

// The positions no worker counted, each reported as failed.
void reportUncounted(const Options &opt, const Entries &entries, Outcomes &outcomes) {
  for (size_t i = 0; i < entries.size(); i++) {
    if (outcomes.done((int)i)) continue;
    Outcome &o = outcomes.open((int)i);
    o.error = "not counted: no worker process could be started";
    if (!opt.json) printOutcome(opt, entries[i], o);
    outcomes.close((int)i, entries[i]);
  }
}

}  // namespace

}  // namespace perft

using namespace perft;

int main(int argc, char **argv) {
  Options opt;
  opt.reading = takeChess960Option(argc, argv);
  if (int status = readOptions(argc, argv, opt); status >= 0) return status;
  buildTables();
  if (!checkSharedTable(opt)) return 2;
  if (opt.hasEngine) checkEngine(opt.engine, opt.json);
  Entries entries;
  if (int status = readEntries(opt, entries); status >= 0) return status;
  stopWhenOutOfMemory();
  std::vector<int> order = countingOrder(entries);
  if (order.empty()) return unusable(opt, {"no listed count lies within --depth and --max-nodes, nothing to check"});

  // A closed output is seen as a failed write, which ends the run.
  signal(SIGPIPE, SIG_IGN);
  watchStopSignals();
  Outcomes outcomes(entries.size());
  // The suite's own signal handling (signals.h) clears the line before it
  // says why it stopped.
  ProgressLine line(2, false);
  reportProgress(line.onTerminal());
  uint64_t start = tickCount();
  bool outputLost = false;
  if (int status = runWorkers(opt, entries, order, outcomes, line, outputLost); status >= 0) return status;
  line.clear();
  if (int sig = stopSignal()) {
    std::fprintf(stderr, "perft-suite: stopped by signal %d (%s); the workers were ended\n", sig, strsignal(sig));
    return 128 + sig;
  }
  if (outputLost) return 1;

  double seconds = secondsSince(start);
  reportUncounted(opt, entries, outcomes);
  return finishOutput("perft-suite", printSummary(opt, entries, outcomes, seconds));
}
