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

// A number for a reader: "950", "12.3 k", "7.10 G".
std::string readable(double x) {
  static const char *units[] = {"", " k", " M", " G", " T", " P", " E"};
  int unit = 0;
  while (x >= 999.5 && unit < 6) x /= 1000, unit++;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f%s" : x < 9.995 ? "%.2f%s" : x < 99.95 ? "%.1f%s" : "%.0f%s", x,
                units[unit]);
  return text;
}

// Seconds for a reader: "4.2 s", "42 s", "3 min 20 s", "2 h 5 min".
std::string readableSeconds(double seconds) {
  char text[48];
  uint64_t s = (uint64_t)(seconds + 0.5);
  if (seconds < 9.95)
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  else if (s < 100)
    std::snprintf(text, sizeof text, "%llu s", (unsigned long long)s);
  else if (s < 6000)
    std::snprintf(text, sizeof text, "%llu min %llu s", (unsigned long long)(s / 60), (unsigned long long)(s % 60));
  else
    std::snprintf(text, sizeof text, "%llu h %llu min", (unsigned long long)(s / 3600),
                  (unsigned long long)(s % 3600 / 60));
  return text;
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
// standard error: the depth, the jobs finished, their leaves, the rate and the
// time left. The jobs come in the generator's order, whose first subtrees are
// not the size of the average one, so jobs done over jobs misjudges the time
// left early in a count; when the leaves of the count can be foreseen (the
// per-depth mode, from the depths before), the time left is the leaves still
// to count at the rate so far.
struct ProgressLine {
  uint64_t start = tickCount();
  bool shown = false;
  bool terminal = isatty(2);
  int depth = 0;
  bool divide = false;
  double expectedLeaves = 0;  // 0 when not foreseen
  std::vector<std::pair<uint64_t, uint64_t>> samples;  // milliseconds, leaves done

  void show(const ParallelProgress &p) {
    uint64_t ms = tickCount() - start;
    if (!terminal || ms < 1500) return;
    clearProgressOnStopSignals();
    // Set before the line is written, so that a signal that comes as it shows
    // finds it set.
    progressShown = 1;
    double rate = p.leavesDone * 1000.0 / (double)ms, left = 0;
    // The rate of the last quarter of the count so far, at least a second: the
    // later jobs meet the earlier ones' subtrees in the table and go faster.
    samples.push_back({ms, p.leavesDone});
    size_t first = 0;
    while (first + 1 < samples.size() && ms - samples[first + 1].first >= std::max<uint64_t>(1000, ms / 4)) first++;
    samples.erase(samples.begin(), samples.begin() + first);
    double recent = rate;
    if (ms > samples[0].first) recent = (double)(p.leavesDone - samples[0].second) * 1000.0 / (double)(ms - samples[0].first);
    // Measured on the start position at depth 8 and Kiwipete at depth 7, the
    // rate grows as 1 / (the share of the leaves left): the time left is then
    // half the leaves left at the present rate.
    if (expectedLeaves > p.leavesDone && recent > 0)
      left = (expectedLeaves - (double)p.leavesDone) / recent / 2;
    else if (p.jobsDone)
      left = ms / 1000.0 * (double)(p.jobs - p.jobsDone) / (double)p.jobsDone;
    std::fprintf(stderr, "\r%s %d: %llu of %llu jobs, %s leaves, %s nodes/s, about %s left\033[K",
                 divide ? "divide at depth" : "depth", depth, (unsigned long long)p.jobsDone,
                 (unsigned long long)p.jobs, readable((double)p.leavesDone).c_str(), readable(rate).c_str(),
                 readableSeconds(left).c_str());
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

// The leaves of depth d foreseen from the counts of the depths before it
// (counts[k] the leaves of depth k + 1): the growth from depth d - 3 to d - 2,
// which has the same side to move at its last ply as the growth to d (the
// growth alternates with the side: Kiwipete's is 42, 48, 42, 47, 42, 47).
// 0 when fewer than three depths are known.
double foreseenLeaves(const std::vector<uint64_t> &counts, int d) {
  if (d < 4 || counts[d - 4] == 0) return 0;
  return (double)counts[d - 2] * ((double)counts[d - 3] / (double)counts[d - 4]);
}

}  // namespace

bool runPerDepth(const Position &pos, int depth, uint64_t start, uint64_t &total, int threads) {
  std::vector<uint64_t> counts;
  for (int d = 1; d <= depth; d++) {
    ProgressLine progress;
    progress.depth = d;
    progress.expectedLeaves = foreseenLeaves(counts, d);
    ThreadedCount threaded = progress.count(threads);
    CountResult result = countDepth(pos, pos.sideToMove, d, threads ? &threaded : nullptr);
    uint64_t count = result.leaves;
    progress.clear();
    if (!addToTotal(total, count, result.overflowed)) return false;
    counts.push_back(count);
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
  progress.depth = depth;
  progress.divide = true;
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
