// The progress line of every long run (perft's counts, its statistics,
// perft-suite): one line on standard error, only when that is a terminal and
// the run has taken more than a second and a half, rewritten in place and
// cleared before any line of output, so that standard output, and a standard
// error that is not a terminal, never see it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "perft/jobs.h"
#include "position/position.h"

namespace perft {

class Counter;

// The line's numbers: "950", "12.3 k", "7.10 G" (three digits and a unit of
// 1000), and seconds as "4.2 s", "42 s", "3 min 20 s", "2 h 5 min", past 100
// hours "12 days", past 1000 days "41 years", "3 thousand years" and so on up
// to "billion", then "7e+15 years".
std::string readable(double x);
std::string readableSeconds(double seconds);

// A count's line: "depth 7: 1049 of 2038 jobs, 184 G leaves, 9.80 G
// nodes/s, about 7.4 s left", what ("depth 7") first, parts ("jobs", or the
// root "moves" of a count on one thread) the unit of p; the time left is left
// out when secondsLeft is negative, the leaves and the rate without
// leavesAndRate.
std::string countProgressText(const std::string &what, const ParallelProgress &p, uint64_t ms, double secondsLeft,
                              bool leavesAndRate = true, const char *parts = "jobs");

// perft-suite's line: "perft-suite: 12 of 128 positions done, 1 failed, 42 s",
// then "; " and current, the position under way, when that is not empty.
std::string suiteProgressText(size_t done, size_t positions, int failed, uint64_t ms, const std::string &current);

// The time left of a threaded count. The jobs come in the generator's order,
// whose first subtrees are not the size of the average one, so jobs done over
// jobs misjudges the time left early in a count; when the leaves of the count
// are known or foreseen (expectedLeaves), the time left comes from the leaves
// still to count and the rate of the last part of the count.
//
// A count on one thread, whose rate stays about the same, is steady: its time
// left is that of the leaves still to count at the rate so far, and before its
// first part is done, expectedSeconds (foreseen from the depths before it; 0
// when not, and then no time is given, -1).
struct TimeLeft {
  double expectedLeaves = 0;  // 0 when not foreseen
  bool steady = false;
  double expectedSeconds = 0;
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

// The leaves of depth below pos foreseen from counts of depths of the same
// parity below it (foreseenLeavesTwoPlies), counted by counter on the calling
// thread with the classic table, none of more than about 3e8 leaves; 0 when fewer
// than three such depths exist. For the progress line of a count that does
// not count the depths before it; counted, when given, is set to the leaves
// it counted.
double foreseeLeaves(Counter &counter, const Position &pos, int depth, uint64_t *counted = nullptr);

// The leaves of the depths after those of counts (counts[k] the leaves of
// depth k + 1) up to depth to, each foreseen from the three before it
// (foreseenLeaves) and those from the foreseen ones, summed; 0 when fewer
// than three are known.
double foreseenLeavesUpTo(std::vector<uint64_t> counts, int to);

// The note of a count foreseen to take more than a minute, "perft: depth 9
// will take about 11 min, foreseen from the depths before it" (or "depths 8
// to 9 ... before them"), for a divide "perft: the divide at depth 9 will take
// about ..., foreseen from shallower counts"; empty when it is foreseen to take
// a minute or less.
std::string longCountNote(int from, int to, bool divide, double seconds);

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
  const char *parts = "jobs";
  // For a steady count (left.steady), the milliseconds into it at which its
  // last part was done: its rate is that of then, and its time left goes down
  // from that of then.
  uint64_t partDoneAt = 0;
  // When set, what foresees the count's leaves (left.expectedLeaves), run on
  // a thread of its own from a second into the count, so that only a long
  // count pays for it; until it answers, the time left is that of the jobs.
  // The end of the count waits for it (it must be short).
  std::function<double()> foresee;
  // Whether the first estimate made with the foresight also says, on a line
  // of its own, that the count will take more than a minute (longCountNote):
  // from the jobs done, or before any is, from foreseenRate, the leaves a
  // second that foresee may set on its thread (read only after its result).
  bool noteWhenForeseen = false;
  double foreseenRate = 0;

  void show(const ParallelProgress &p);
  void clear() { line.clear(); }
  // What a threaded count is given as its progress: this line.
  ProgressShown sink();

 private:
  std::future<double> foreseen;
  bool foreseeing = false, noted = false;
};

// The progress of a count on the calling thread (the single-thread count),
// which cannot stop to show it: the count says when each root move is done
// (rootDone), and a thread of its own shows the line from those reports about
// four times a second, so that the count keeps no counter of its own. Started
// only on a terminal; elsewhere each call only tests that no thread runs.
class RootMovesProgress {
 public:
  // The line of progress for a count of moves root moves.
  RootMovesProgress(CountProgress &progress, uint64_t moves);
  ~RootMovesProgress();
  RootMovesProgress(const RootMovesProgress &) = delete;
  RootMovesProgress &operator=(const RootMovesProgress &) = delete;

  bool running() const { return ticker.joinable(); }
  void rootDone(uint64_t leaves);
  // The root moves done so far, as a count on one thread reports them.
  void partsDone(const ParallelProgress &p);
  // Takes the line off the terminal and keeps it off while the guard lives,
  // for a line of output.
  std::unique_lock<std::mutex> hold();

 private:
  CountProgress &progress;
  std::mutex lock;
  std::condition_variable stopped;
  bool stopping = false;
  ParallelProgress done;
  std::thread ticker;
};

}  // namespace perft
