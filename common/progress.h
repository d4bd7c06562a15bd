// The progress line of every long run (perft's counts, its statistics,
// perft-suite): one line on standard error, only when that is a terminal and
// the run has taken more than a second and a half, rewritten in place and
// cleared before any line of output, so that standard output, and a standard
// error that is not a terminal, never see it.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "perft/parallel.h"

// The line's numbers: "950", "12.3 k", "7.10 G" (three digits and a unit of
// 1000), and seconds as "4.2 s", "42 s", "3 min 20 s", "2 h 5 min".
std::string readable(double x);
std::string readableSeconds(double seconds);

// A threaded count's line: "depth 7: 1049 of 2038 jobs, 184 G leaves, 9.80 G
// nodes/s, about 7.4 s left", what ("depth 7") first; the time left is left
// out when secondsLeft is negative, the leaves and the rate without
// leavesAndRate.
std::string countProgressText(const std::string &what, const ParallelProgress &p, uint64_t ms, double secondsLeft,
                              bool leavesAndRate = true);

// perft-suite's line: "perft-suite: 12 of 128 positions done, 1 failed, 42 s",
// then "; " and current, the position under way, when that is not empty.
std::string suiteProgressText(size_t done, size_t positions, int failed, uint64_t ms, const std::string &current);

// The time left of a threaded count. The jobs come in the generator's order,
// whose first subtrees are not the size of the average one, so jobs done over
// jobs misjudges the time left early in a count; when the leaves of the count
// are known or foreseen (expectedLeaves), the time left comes from the leaves
// still to count and the rate of the last part of the count.
struct TimeLeft {
  double expectedLeaves = 0;  // 0 when not foreseen
  // The seconds left at ms milliseconds into the count, with p done; called
  // with ms growing.
  double seconds(const ParallelProgress &p, uint64_t ms);
  // Keeps p at ms for the rate of later calls, without an estimate.
  void note(const ParallelProgress &p, uint64_t ms);

 private:
  std::vector<std::pair<uint64_t, uint64_t>> samples;  // milliseconds, leaves done
};

// The leaves of depth d foreseen from the counts of the depths before it
// (counts[k] the leaves of depth k + 1); 0 when fewer than three are known.
double foreseenLeaves(const std::vector<uint64_t> &counts, int d);

// The leaves of depth d foreseen from those of depths k, k - 2 and k - 4
// alone, k = d - 2 * steps, by the growth over two plies and the trend of that
// growth, for a count that has not counted the depths just before it: from
// depths 6, 4 and 2, 1.035 times the truth on the start position at depth 8;
// from 5, 3 and 1, 0.995 on Kiwipete at depth 7.
double foreseenLeavesTwoPlies(uint64_t k, uint64_t kMinus2, uint64_t kMinus4, int steps);

// The line itself, on a descriptor.
class ProgressLine {
 public:
  // The line on descriptor fd; with stopSignals, SIGINT, SIGTERM and SIGHUP
  // clear it before they end the program (a program that handles them itself
  // clears it with clear()).
  explicit ProgressLine(int fd = 2, bool stopSignals = true);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  // Milliseconds since the line was made (or restarted).
  uint64_t elapsed() const;
  bool onTerminal() const { return terminal; }
  // Whether show would write: fd is a terminal and 1.5 s have passed.
  bool due() const;
  // Writes text as the line when due; a text as wide as the terminal or wider
  // loses its last fields, or characters.
  void show(const std::string &text);
  // The terminal's width, 0 when it does not say.
  size_t columns() const;
  // Takes the line off the terminal, if it was shown.
  void clear();
  // Counts the 1.5 s from start, in milliseconds of tickCount.
  void restart(uint64_t start);

 private:
  int fd;
  bool terminal, stopSignals, shown = false;
  uint64_t start;
};

// The progress of one threaded count on a line of its own: the depth (or the
// divide's depth), the jobs, the leaves, the rate and the time left; on a
// terminal too narrow for all, the leaves and the rate are left out.
struct CountProgress {
  ProgressLine line;
  TimeLeft left;
  int depth = 0;
  bool divide = false;
  // When set, what foresees the count's leaves (left.expectedLeaves), run on
  // a thread of its own from a second into the count, so that only a long
  // count pays for it; until it answers, the time left is that of the jobs.
  // The end of the count waits for it (it must be short).
  std::function<double()> foresee;

  void show(const ParallelProgress &p);
  void clear() { line.clear(); }
  // What the threaded count is given: threads, and this as its progress.
  ThreadedCount count(int threads);

 private:
  std::future<double> foreseen;
  bool foreseeing = false;
};
