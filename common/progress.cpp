// The one progress line of the programs, its numbers and its time left.
#include "common/progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "common/startup.h"
#include "perft/counter.h"

namespace perft {

std::string readable(double x) {
  static const char *units[] = {"", " k", " M", " G", " T", " P", " E"};
  int unit = 0;
  while (x >= 999.5 && unit < 6) x /= 1000, unit++;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f%s" : x < 9.995 ? "%.2f%s" : x < 99.95 ? "%.1f%s" : "%.0f%s", x,
                units[unit]);
  return text;
}

std::string readableSeconds(double seconds) {
  char text[48];
  uint64_t s = seconds < 1e15 ? (uint64_t)(seconds + 0.5) : UINT64_MAX;
  double days = seconds / 86400, years = days / 365.25;
  static const char *scales[] = {"", " thousand", " million", " billion"};
  int scale = 0;
  while (years >= 999.5 && scale < 3) years /= 1000, scale++;
  if (seconds < 9.95)
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  else if (s < 100)
    std::snprintf(text, sizeof text, "%llu s", (unsigned long long)s);
  else if (s < 6000)
    std::snprintf(text, sizeof text, "%llu min %llu s", (unsigned long long)(s / 60), (unsigned long long)(s % 60));
  else if (s < 100 * 3600)
    std::snprintf(text, sizeof text, "%llu h %llu min", (unsigned long long)(s / 3600),
                  (unsigned long long)(s % 3600 / 60));
  else if (days < 999.5)
    std::snprintf(text, sizeof text, "%.0f days", days);
  else if (years < 999.5)
    std::snprintf(text, sizeof text, "%.0f%s years", years, scales[scale]);
  else
    std::snprintf(text, sizeof text, "%.0e years", seconds / 86400 / 365.25);
  return text;
}

std::string countProgressText(const std::string &what, const ParallelProgress &p, uint64_t ms, double secondsLeft,
                              bool leavesAndRate, const char *parts) {
  double rate = ms ? p.leavesDone * 1000.0 / (double)ms : 0;
  std::string text = what + ": " + std::to_string(p.jobsDone) + " of " + std::to_string(p.jobs) + " " + parts;
  if (leavesAndRate) text += ", " + readable((double)p.leavesDone) + " leaves, " + readable(rate) + " nodes/s";
  if (secondsLeft >= 0) text += ", about " + readableSeconds(secondsLeft) + " left";
  return text;
}

std::string suiteProgressText(size_t done, size_t positions, int failed, uint64_t ms, const std::string &current) {
  std::string text = "perft-suite: " + std::to_string(done) + " of " + std::to_string(positions) +
                     (positions == 1 ? " position" : " positions") + " done, " + std::to_string(failed) +
                     " failed, " + readableSeconds(ms / 1000.0);
  if (!current.empty()) text += "; " + current;
  return text;
}

void TimeLeft::note(const ParallelProgress &p, uint64_t ms) {
  if (samples.empty() || ms > samples.back().first) samples.push_back({ms, p.leavesDone});
}

double TimeLeft::seconds(const ParallelProgress &p, uint64_t ms) {
  if (steady) {
    if (!p.jobsDone || !p.leavesDone) return expectedSeconds > ms / 1000.0 ? expectedSeconds - ms / 1000.0 : -1;
    // Without foreseen leaves, or past them, the moves left at the moves'
    // average; the first moves' subtrees are seldom the average's size.
    if (expectedLeaves > p.leavesDone)
      return (expectedLeaves - (double)p.leavesDone) / (double)p.leavesDone * (double)ms / 1000.0;
    return ms / 1000.0 * (double)(p.jobs - p.jobsDone) / (double)p.jobsDone;
  }
  // The last quarter of the count so far, at least a second: the later jobs
  // meet the earlier ones' subtrees in the table and go faster.
  note(p, ms);
  size_t first = 0;
  while (first + 1 < samples.size() && ms - samples[first + 1].first >= std::max<uint64_t>(1000, ms / 4)) first++;
  samples.erase(samples.begin(), samples.begin() + first);
  auto [since, leavesThen] = samples[0];
  // Measured on the start position at depth 8 and Kiwipete at depth 7, the
  // rate grows as r0 / (1 - x), x the share of the leaves counted: from x0 to
  // x1 takes (1 - x0)^2 - (1 - x1)^2 times L / 2 r0, and the rest (1 - x1)^2
  // times the same, which the time from x0 to x1 measures.
  if (expectedLeaves > p.leavesDone && p.leavesDone > leavesThen && ms > since) {
    double x0 = (double)leavesThen / expectedLeaves, x1 = (double)p.leavesDone / expectedLeaves;
    double before = (1 - x0) * (1 - x0), after = (1 - x1) * (1 - x1);
    return (double)(ms - since) / 1000.0 * after / (before - after);
  }
  if (p.jobsDone) return ms / 1000.0 * (double)(p.jobs - p.jobsDone) / (double)p.jobsDone;
  return 0;
}

// The growth from depth d - 3 to d - 2 has the same side to move at its last
// ply as the growth to d (the growth alternates with the side: Kiwipete's is
// 42, 48, 42, 47, 42, 47).
template <class Count>
double foreseenFrom(const std::vector<Count> &counts, int d) {
  if (d < 4 || (int)counts.size() < d - 1 || counts[d - 4] == 0) return 0;
  return (double)counts[d - 2] * ((double)counts[d - 3] / (double)counts[d - 4]);
}

double foreseenLeaves(const std::vector<uint64_t> &counts, int d) { return foreseenFrom(counts, d); }

double foreseenLeavesTwoPlies(uint64_t k, uint64_t kMinus2, uint64_t kMinus4, int steps) {
  if (!kMinus2 || !kMinus4) return 0;
  double growth = (double)k / (double)kMinus2, trend = growth / ((double)kMinus2 / (double)kMinus4);
  double leaves = (double)k;
  for (int i = 0; i < steps; i++) growth *= trend, leaves *= growth;
  return leaves;
}

double foreseeLeaves(Counter &counter, const Position &pos, int depth, uint64_t *counted) {
  // Depths of depth's parity below it, from the shallowest up to the last of
  // them whose leaves, foreseen from the two before, are at most a budget of
  // about a third of a second of one thread: the threads' count does not wait
  // for this one at its end for long. On the calling thread, with the classic
  // table, which the threaded count does not use.
  const double budget = 3e8;
  std::vector<uint64_t> counts = {1};
  int k = depth % 2;
  CountRequest here;
  here.oneThread = true;
  if (k) counts[0] = counter.count(pos, 1, here).leaves;
  if (counted) *counted = counts[0];
  for (; k + 2 <= depth - 2; k += 2) {
    size_t n = counts.size();
    if (n >= 2 && counts[n - 2] && (double)counts[n - 1] * counts[n - 1] / (double)counts[n - 2] > budget) break;
    CountResult r = counter.count(pos, k + 2, here);
    if (r.overflowed) return 0;
    counts.push_back(r.leaves);
    if (counted) *counted += r.leaves;
  }
  size_t n = counts.size();
  if (n < 3) return 0;
  return foreseenLeavesTwoPlies(counts[n - 1], counts[n - 2], counts[n - 3], (depth - k) / 2);
}

double foreseenLeavesUpTo(std::vector<uint64_t> counts, int to) {
  std::vector<double> leaves(counts.begin(), counts.end());
  double sum = 0;
  for (int d = (int)leaves.size() + 1; d <= to; d++) {
    double next = foreseenFrom(leaves, d);
    if (next <= 0) return 0;
    leaves.push_back(next);
    sum += next;
  }
  return sum;
}

std::string longCountNote(int from, int to, bool divide, double seconds) {
  if (!(seconds > 60)) return "";
  std::string time = "about " + readableSeconds(seconds);
  if (divide) return "perft: the divide at depth " + std::to_string(to) + " will take " + time + ", foreseen from shallower counts";
  if (from == to) return "perft: depth " + std::to_string(to) + " will take " + time + ", foreseen from the depths before it";
  return "perft: depths " + std::to_string(from) + " to " + std::to_string(to) + " will take " + time +
         ", foreseen from the depths before them";
}

namespace {

// Whether a progress line stands on the terminal, for the signal handler.
// Atomic, as the line may be shown by a thread other than the one the signal
// interrupts; lock-free, and so safe in a handler.
std::atomic<int> progressShown{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The handlers that stood before this one (perft --output's, which removes
// its unfinished file), by signal number.
void (*earlierHandler[NSIG])(int) = {};

// A run stopped by a signal leaves the terminal's line clean, then ends by
// the signal as it would have, after any handler that was there before.
void clearProgressAndDie(int sig) {
  if (progressShown.load()) {
    ssize_t written = write(2, "\r\033[K", 4);
    (void)written;
  }
  if (sig > 0 && sig < NSIG && earlierHandler[sig]) earlierHandler[sig](sig);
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
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction earlier = {};
    sigaction(sig, &action, &earlier);
    if (!(earlier.sa_flags & SA_SIGINFO) && earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN)
      earlierHandler[sig] = earlier.sa_handler;
  }
}

void writeAll(int fd, const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;  // a line that cannot be shown is not worth an error
    done += (size_t)n;
  }
}

}  // namespace

ProgressLine::ProgressLine(int descriptor, bool handleStopSignals)
    : fd(descriptor), terminal(isatty(descriptor)), stopSignals(handleStopSignals), start(tickCount()) {}

uint64_t ProgressLine::elapsed() const { return tickCount() - start; }

bool ProgressLine::due() const { return terminal && elapsed() >= 1500; }

void ProgressLine::show(const std::string &text) {
  if (!due()) return;
  if (stopSignals && fd == 2) {
    clearProgressOnStopSignals();
    // Set before the line is written, so that a signal that comes as it
    // shows finds it set.
    progressShown.store(1);
  }
  // A line longer than the terminal is wide would wrap, and the next one
  // could not be written over it.
  std::string shownText = text;
  size_t width = columns();
  if (width > 1 && shownText.size() >= width) {
    size_t cut = shownText.find_last_of(",;", width - 1);
    shownText.resize(cut != std::string::npos && cut > 0 ? cut : width - 1);
  }
  // What is buffered for standard error goes before the line, not into it.
  std::fflush(stderr);
  writeAll(fd, "\r" + shownText + "\033[K");
  shown = true;
}

size_t ProgressLine::columns() const {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void ProgressLine::clear() {
  if (shown) writeAll(fd, "\r\033[K");
  if (stopSignals && fd == 2) progressShown.store(0);
  shown = false;
}

void ProgressLine::restart(uint64_t from) { start = from; }

void CountProgress::show(const ParallelProgress &p) {
  // Begun half a second before the line is due, the foresight is mostly
  // ready for its first showing.
  if (foresee && !foreseeing && line.onTerminal() && line.elapsed() >= 1000) {
    foreseeing = true;
    try {
      foreseen = std::async(std::launch::async, foresee);
    } catch (const std::system_error &) {
      // No thread to foresee with: the jobs' estimate stays.
    }
  }
  if (!line.onTerminal()) return;
  // The rates before the line shows count too: its first showing has a
  // second of them.
  uint64_t ms = line.elapsed();
  left.note(p, ms);
  if (!line.due()) return;
  if (foreseen.valid() && foreseen.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    left.expectedLeaves = foreseen.get();
  uint64_t measured = ms;
  double secondsLeft;
  if (left.steady && p.jobsDone && partDoneAt <= ms) {
    measured = partDoneAt;
    secondsLeft = std::max(0.0, left.seconds(p, measured) - (double)(ms - measured) / 1000.0);
  } else {
    secondsLeft = left.seconds(p, ms);
  }
  if (noteWhenForeseen && !noted && left.expectedLeaves > 0 && (p.jobsDone > 0 || foreseenRate > 0)) {
    noted = true;
    double seconds = p.jobsDone ? ms / 1000.0 + secondsLeft : left.expectedLeaves / foreseenRate;
    std::string note = longCountNote(depth, depth, divide, seconds);
    if (!note.empty()) {
      line.clear();
      std::fprintf(stderr, "%s\n", note.c_str());
    }
  }
  std::string what = (divide ? "divide at depth " : "depth ") + std::to_string(depth);
  std::string text = countProgressText(what, p, measured, secondsLeft, true, parts);
  size_t width = line.columns();
  if (width && text.size() >= width) text = countProgressText(what, p, measured, secondsLeft, false, parts);
  line.show(text);
}

ProgressShown CountProgress::sink() {
  return [this](const ParallelProgress &p) { show(p); };
}

RootMovesProgress::RootMovesProgress(CountProgress &shown, uint64_t moves) : progress(shown), done{0, moves, 0} {
  progress.parts = "moves";
  progress.left.steady = true;
  if (!progress.line.onTerminal()) return;
  try {
    ticker = std::thread([this] {
      std::unique_lock<std::mutex> guard(lock);
      while (!stopped.wait_for(guard, std::chrono::milliseconds(250), [this] { return stopping; }))
        progress.show(done);
    });
  } catch (const std::system_error &) {
    // No thread to show it: the count runs without its line.
  }
}

RootMovesProgress::~RootMovesProgress() {
  if (!ticker.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  stopped.notify_one();
  ticker.join();
  progress.clear();
}

void RootMovesProgress::rootDone(uint64_t leaves) {
  if (!ticker.joinable()) return;
  std::lock_guard<std::mutex> guard(lock);
  done.jobsDone++;
  done.leavesDone += leaves;
  progress.partDoneAt = progress.line.elapsed();
}

void RootMovesProgress::partsDone(const ParallelProgress &p) {
  if (!ticker.joinable()) return;
  std::lock_guard<std::mutex> guard(lock);
  if (p.jobsDone != done.jobsDone) progress.partDoneAt = progress.line.elapsed();
  done = p;
}

std::unique_lock<std::mutex> RootMovesProgress::hold() {
  if (!ticker.joinable()) return {};
  std::unique_lock<std::mutex> guard(lock);
  progress.clear();
  return guard;
}

}  // namespace perft
