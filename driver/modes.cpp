// Per-depth and divide reports over the perft count.
#include "driver/modes.h"

#include <cstdio>

#include "common/output.h"
#include "common/startup.h"
#include "common/printers.h"
#include "perft/divide.h"
#include "perft/perft.h"
#include "position/position.h"

namespace {

bool addToTotal(uint64_t &total, uint64_t count, bool overflowed) {
  if (overflowed || __builtin_add_overflow(total, count, &total)) {
    std::fprintf(stderr, "perft: the count exceeds 18446744073709551615 and cannot be printed\n");
    return false;
  }
  return true;
}

}  // namespace

bool runPerDepth(int depth, uint64_t start, uint64_t &total) {
  for (int d = 1; d <= depth; d++) {
    plyCount[d - 1] = 0;
    perft(sideToMove, d, 0);
    if (!addToTotal(total, plyCount[d - 1], countOverflowed)) return false;
    uint64_t now = tickCount();
    std::printf("%2d %5d %6llu %11llu\n", d, 0, (unsigned long long)((now - start + 4) / 10),
                (unsigned long long)plyCount[d - 1]);
    // A run that is killed, or whose output goes to a file, keeps every line
    // finished so far.
    if (!flushOutput("perft")) return false;
  }
  return true;
}

bool runDivide(int depth, uint64_t &total) {
  return divide(sideToMove, depth, [&](const RootCount &root) {
    if (root.overflowed) return addToTotal(total, 0, true);
    printMove(root.move);
    std::printf(": %llu\n", (unsigned long long)root.count);
    return flushOutput("perft") && addToTotal(total, root.count, false);
  });
}

void printSummary(uint64_t total, uint64_t start) {
  uint64_t now = tickCount();
  std::printf("\nNodes: %llu ms: %llu knps: %llu\n", (unsigned long long)total,
              (unsigned long long)(now - start + 1), (unsigned long long)(total / (now - start + 2)));
}
