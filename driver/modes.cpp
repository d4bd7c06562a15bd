// Per-depth and divide reports over the perft count.
#include "driver/modes.h"

#include <unistd.h>

#include <cstdio>

#include "driver/report.h"
#include "driver/startup.h"
#include "movegen/generate.h"
#include "perft/parallel.h"
#include "perft/perft.h"
#include "position/makemove.h"

namespace {

bool addToTotal(uint64_t &total, uint64_t count) {
  if (countOverflowed || __builtin_add_overflow(total, count, &total)) {
    std::fprintf(stderr, "perft: the count exceeds 18446744073709551615 and cannot be printed\n");
    return false;
  }
  return true;
}

// What a long count has done so far, on one line of a terminal's standard
// error: the jobs finished, their leaves per second and the time left if the
// remaining jobs take as long on average.
struct ProgressLine {
  uint64_t start = tickCount();
  bool shown = false;
  bool terminal = isatty(2);

  void operator()(const ParallelProgress &p) {
    uint64_t ms = tickCount() - start;
    if (!terminal || ms < 1500) return;
    unsigned long long left = p.jobsDone ? (ms * (p.jobs - p.jobsDone) / p.jobsDone + 500) / 1000 : 0;
    std::fprintf(stderr, "\r%llu of %llu jobs, %llu leaves, %llu knps, about %llu s left \033[K",
                 (unsigned long long)p.jobsDone, (unsigned long long)p.jobs, (unsigned long long)p.leavesDone,
                 (unsigned long long)(p.leavesDone / (ms + 1)), left);
    shown = true;
  }
  void clear() {
    if (shown) std::fprintf(stderr, "\r\033[K");
    shown = false;
  }
};

}  // namespace

bool runPerDepthShared(int depth, int threads, uint64_t start, uint64_t &total) {
  for (int d = 1; d <= depth; d++) {
    uint64_t count = 0;
    bool overflowed = false;
    ProgressLine progress;
    countParallel(
        sideToMove, d, false, threads,
        [&](int, uint64_t c, bool o) {
          count = c;
          overflowed = o;
        },
        std::ref(progress));
    progress.clear();
    if (overflowed) countOverflowed = true;
    if (!addToTotal(total, count)) return false;
    uint64_t now = tickCount();
    std::printf("%2d %5d %6llu %11llu\n", d, 0, (unsigned long long)((now - start + 4) / 10),
                (unsigned long long)count);
    std::fflush(stdout);
  }
  return true;
}

bool runDivideShared(int depth, int threads, uint64_t &total) {
  MoveList roots;
  generateMoves(sideToMove, roots);
  bool ok = true;
  ProgressLine progress;
  countParallel(
      sideToMove, depth, true, threads,
      [&](int group, uint64_t count, bool overflowed) {
        if (!ok) return;
        progress.clear();
        if (overflowed) countOverflowed = true;
        if (countOverflowed) {
          ok = addToTotal(total, 0);
          return;
        }
        printMove(roots[group + 1]);
        std::printf(": %llu\n", (unsigned long long)count);
        std::fflush(stdout);
        ok = addToTotal(total, count);
      },
      std::ref(progress));
  progress.clear();
  return ok;
}

bool runPerDepth(int depth, uint64_t start, uint64_t &total) {
  for (int d = 1; d <= depth; d++) {
    plyCount[d - 1] = 0;
    perft(sideToMove, d, 0);
    if (!addToTotal(total, plyCount[d - 1])) return false;
    uint64_t now = tickCount();
    std::printf("%2d %5d %6llu %11llu\n", d, 0, (unsigned long long)((now - start + 4) / 10),
                (unsigned long long)plyCount[d - 1]);
  }
  return true;
}

bool runDivide(int depth, uint64_t &total) {
  int savedFlags = stateFlags;
  // The second application of a king move restores the king square only when
  // that king is the one kingSquare tracks; with two kings of one colour it is
  // not, so the square is put back like the flags.
  int savedKing = kingSquare[sideToMove];
  static MoveList rootList;
  generateMoves(sideToMove, rootList);
  for (int i = 1; i <= rootList[0]; i++) {
    Move move = rootList[i];
    makeMove(move, sideToMove);
    plyCount[0] += 1;
    // At depth 1 the count is the move itself; the reply count below it would
    // go to a counter nobody reads, so it is not made.
    if (depth > 1) perft(sideToMove ^ 1, depth - 1, 1);
    if (countOverflowed) return addToTotal(total, 0);
    printMove(move);
    std::printf(": %llu\n", (unsigned long long)plyCount[depth - 1]);
    makeMove(move, sideToMove);
    stateFlags = savedFlags;
    kingSquare[sideToMove] = savedKing;
    if (!addToTotal(total, plyCount[depth - 1])) return false;
    plyCount[depth - 1] = 0;
  }
  return true;
}

void printSummary(uint64_t total, uint64_t start) {
  uint64_t now = tickCount();
  std::printf("\nNodes: %llu ms: %llu knps: %llu\n", (unsigned long long)total,
              (unsigned long long)(now - start + 1), (unsigned long long)(total / (now - start + 2)));
}
