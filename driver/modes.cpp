// Per-depth and divide reports over the perft count.
#include "driver/modes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/output.h"
#include "common/progress.h"
#include "common/startup.h"
#include "common/ucimove.h"
#include "common/printers.h"
#include "perft/divide.h"
#include "position/position.h"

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

bool runPerDepth(const Position &pos, int depth, uint64_t start, Total &total, int threads) {
  std::vector<uint64_t> counts;
  for (int d = 1; d <= depth; d++) {
    CountProgress progress;
    progress.depth = d;
    progress.left.expectedLeaves = foreseenLeaves(counts, d);
    ThreadedCount threaded = progress.count(threads);
    CountResult result = countDepth(pos, pos.sideToMove, d, threads ? &threaded : nullptr);
    uint64_t count = result.leaves;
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

double foreseeLeaves(const Position &pos, int depth) {
  // Depths of depth's parity below it, from the shallowest up to the last of
  // them whose leaves, foreseen from the two before, are at most a budget of
  // about a third of a second of one thread: the threads' count does not wait
  // for this one at its end for long. On the calling thread, with the classic
  // table, which the threaded count does not use.
  const double budget = 3e8;
  std::vector<uint64_t> counts = {1};
  int k = depth % 2;
  if (k) counts[0] = countDepth(pos, pos.sideToMove, 1).leaves;
  for (; k + 2 <= depth - 2; k += 2) {
    size_t n = counts.size();
    if (n >= 2 && counts[n - 2] && (double)counts[n - 1] * counts[n - 1] / (double)counts[n - 2] > budget) break;
    CountResult r = countDepth(pos, pos.sideToMove, k + 2);
    if (r.overflowed) return 0;
    counts.push_back(r.leaves);
  }
  size_t n = counts.size();
  if (n < 3) return 0;
  return foreseenLeavesTwoPlies(counts[n - 1], counts[n - 2], counts[n - 3], (depth - k) / 2);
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

bool runDivide(const Position &pos, int depth, Total &total, DivideFormat format, int threads) {
  CountProgress progress;
  progress.depth = depth;
  progress.divide = true;
  progress.foresee = [&pos, depth] { return foreseeLeaves(pos, depth); };
  ThreadedCount threaded = progress.count(threads);
  std::vector<std::pair<std::string, RootCount>> held;
  bool ok = divide(
      pos, pos.sideToMove, depth,
      [&](const RootCount &root) {
        progress.clear();
        if (!total.add(root.count, root.overflowed)) return false;
        if (format.sorted) {
          held.emplace_back(::uciText(root.move), root);
          return true;
        }
        return printDivideLine(root, format);
      },
      threads ? &threaded : nullptr);
  if (!ok) return false;
  std::sort(held.begin(), held.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &h : held)
    if (!printDivideLine(h.second, format)) return false;
  return true;
}

bool printSummary(const Total &total, uint64_t start) {
  if (!total.printable()) return false;
  uint64_t now = tickCount();
  std::printf("\nNodes: %llu ms: %llu knps: %llu\n", (unsigned long long)total.nodes,
              (unsigned long long)(now - start + 1), (unsigned long long)(total.nodes / (now - start + 2)));
  return true;
}
