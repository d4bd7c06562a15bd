// Per-depth and divide reports over the perft count.
#include "driver/modes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/output.h"
#include "common/progress.h"
#include "common/startup.h"
#include "common/ucimove.h"
#include "common/printers.h"
#include "movegen/generate.h"
#include "position/position.h"

namespace perft {

bool refuseOverflow() {
  std::fprintf(stderr, "perft: %s\n", COUNT_TOO_LARGE);
  return false;
}

bool Total::add(uint64_t count, bool countOverflowed) {
  if (countOverflowed) return refuseOverflow();
  if (__builtin_add_overflow(nodes, count, &nodes)) overflowed = true;
  return true;
}

bool Total::printable() const {
  if (overflowed)
    std::fprintf(stderr, "perft: the total, the sum of the counts above, exceeds 18446744073709551615 and cannot "
                         "be printed\n");
  return !overflowed;
}

namespace {

// Microseconds of the steady clock, for the rates of counts of a few
// milliseconds.
double microseconds() {
  return (double)std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The count of depth d below pos with its progress: on threads, the line
// from the jobs; on one thread, on a terminal, from the root moves done.
CountResult countWithProgress(Counter &counter, const Position &pos, int d, CountProgress &progress) {
  CountRequest request;
  if (counter.threadsFor(pos)) {
    request.progress = progress.sink();
    return counter.count(pos, d, request);
  }
  if (!progress.line.onTerminal()) return counter.count(pos, d);
  RootMovesProgress shown(progress, 0);
  request.progress = [&shown](const ParallelProgress &p) { shown.partsDone(p); };
  return counter.count(pos, d, request);
}

// Says once, on a terminal, that the rest of a run will take more than a
// minute, foreseen at rate leaves a second.
void noteLongCount(bool &noted, const CountProgress &progress, int from, int to, bool divide, double leaves,
                   double rate) {
  if (noted || !progress.line.onTerminal() || !(leaves > 0) || !(rate > 0)) return;
  std::string note = longCountNote(from, to, divide, leaves / rate);
  if (note.empty()) return;
  std::fprintf(stderr, "%s\n", note.c_str());
  noted = true;
}

}  // namespace

bool runPerDepth(Counter &counter, const Position &pos, int depth, uint64_t start, Total &total) {
  std::vector<uint64_t> counts;
  // The rate of the last depth that took long enough to measure, which
  // foresees the time of those after it: a few milliseconds on one thread,
  // whose rate changes little with the depth; a quarter of a second on
  // threads, whose rate at shallow depths is a fraction of their rate later.
  double rate = 0, measurable = counter.threadsFor(pos) ? 250000 : 20000;
  bool noted = false;
  for (int d = 1; d <= depth; d++) {
    CountProgress progress;
    progress.depth = d;
    progress.left.expectedLeaves = foreseenLeaves(counts, d);
    if (rate > 0) progress.left.expectedSeconds = progress.left.expectedLeaves / rate;
    noteLongCount(noted, progress, d, depth, false, foreseenLeavesUpTo(counts, depth), rate);
    double began = microseconds();
    CountResult result = countWithProgress(counter, pos, d, progress);
    uint64_t count = result.leaves;
    double took = microseconds() - began;
    if (took >= measurable) rate = (double)count * 1e6 / took;
    progress.clear();
    if (!total.add(count, result.overflowed)) return false;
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

bool printDivideLine(const Position &pos, const RootCount &root, DivideFormat format) {
  if (format.uciText || format.perftree)
    std::fputs(perft::uciText(pos, root.move).c_str(), stdout);
  else
    printMove(pos, root.move);
  std::printf(format.perftree ? " %llu\n" : ": %llu\n", (unsigned long long)root.count);
  return flushOutput("perft");
}

}  // namespace

bool runDivide(Counter &counter, const Position &pos, int depth, Total &total, DivideFormat format) {
  int threads = counter.threadsFor(pos);
  CountProgress progress;
  progress.depth = depth;
  progress.divide = true;
  // The threads foresee their leaves beside the count; one thread, whose
  // table the foresight uses, before it, when the divide could be long enough
  // for it to matter (the foresight of depth 9 takes milliseconds).
  std::optional<RootMovesProgress> shown;
  if (threads) {
    // Before a job is done, the threads' rate is foreseen as that of the
    // foresight on each of them.
    progress.foresee = [&counter, &pos, depth, &progress, threads] {
      uint64_t counted = 0;
      double began = microseconds();
      double leaves = foreseeLeaves(counter, pos, depth, &counted), took = microseconds() - began;
      if (took > 0) progress.foreseenRate = (double)counted * 1e6 / took * threads;
      return leaves;
    };
    progress.noteWhenForeseen = true;
  } else if (progress.line.onTerminal()) {
    if (depth >= 6) {
      uint64_t counted = 0;
      double began = microseconds();
      double leaves = foreseeLeaves(counter, pos, depth, &counted), took = microseconds() - began;
      double rate = took > 0 ? (double)counted * 1e6 / took : 0;
      progress.left.expectedLeaves = leaves;
      if (rate > 0) progress.left.expectedSeconds = leaves / rate;
      bool noted = false;
      noteLongCount(noted, progress, depth, depth, true, leaves, rate);
    }
    MoveList moves;
    generateMoves(pos, pos.sideToMove, moves);
    shown.emplace(progress, (uint64_t)moves.size());
  }
  CountRequest request;
  if (threads) request.progress = progress.sink();
  std::vector<std::pair<std::string, RootCount>> held;
  bool ok = counter.divide(
      pos, depth,
      [&](const RootCount &root) {
        if (shown) shown->rootDone(root.count);
        std::unique_lock<std::mutex> quiet = shown ? shown->hold() : std::unique_lock<std::mutex>();
        progress.clear();
        if (!total.add(root.count, root.overflowed)) return false;
        if (format.sorted) {
          held.emplace_back(perft::uciText(pos, root.move), root);
          return true;
        }
        return printDivideLine(pos, root, format);
      },
      request);
  shown.reset();
  if (!ok) return false;
  std::sort(held.begin(), held.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &h : held)
    if (!printDivideLine(pos, h.second, format)) return false;
  return true;
}

bool printSummary(const Total &total, uint64_t start) {
  if (!total.printable()) return false;
  uint64_t now = tickCount();
  std::printf("\nNodes: %llu ms: %llu knps: %llu\n", (unsigned long long)total.nodes,
              (unsigned long long)(now - start + 1), (unsigned long long)(total.nodes / (now - start + 2)));
  return true;
}

}  // namespace perft
