// The worker's counting and the reading of its lines.
#include "suite/worker.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/startup.h"
#include "common/toolargs.h"
#include "common/ucimove.h"
#include "common/printers.h"
#include "perft/divide.h"
#include "perft/perft.h"
#include "perft/table.h"
#include "position/fen.h"
#include "position/position.h"

namespace {

CountOptions counting;
bool threaded;  // this position is counted by threads over the shared table
bool progressLines;

bool readFull(int fd, void *data, size_t size) {
  char *p = (char *)data;
  while (size) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

void printDivide(const Position &pos, int depth) {
  std::printf("V %d\n", depth);
  ThreadedCount threads{counting.threads, nullptr};
  divide(
      pos, pos.sideToMove, depth,
      [](const RootCount &root) {
        std::printf("M ");
        printMove(root.move);
        std::printf(" %s %llu %d\n", uciText(root.move).c_str(), (unsigned long long)root.count,
                    root.overflowed ? 1 : 0);
        return true;
      },
      threaded ? &threads : nullptr);
}

void countEntry(const Entry &e) {
  uint64_t start = tickCount();
  Position pos;
  parseFen(pos, e.fen.c_str());
  // The counts of a position outside the rules can depend on the order in
  // which its search meets the table's entries, so it gets a fresh table, as
  // in a perft process; all others a new generation of it, so that its counts
  // do not depend on which worker counted it, without the cost of clearing
  // 32 MiB for each position. With threads such a position is counted on one
  // thread for the same reason; the others get a cleared shared table.
  bool inRules = !positionProblems(pos);
  threaded = countingThreads(pos, counting) != 0;
  if (!inRules) clearHashTable();
  else if (!threaded) newHashGeneration();
  else if (sharedTable.words) clearSharedTable(counting.threads);
  else if (!allocateSharedTable(counting.tableBytes()))
    std::printf("X the table of %llu MiB cannot be allocated\n", (unsigned long long)(counting.tableBytes() >> 20));
  int firstBad = 0;
  for (int d : e.depths) {
    if (threaded && !sharedTable.words) break;
    ThreadedCount threads{counting.threads, nullptr};
    uint64_t depthStart = tickCount();
    if (progressLines)
      threads.progress = [d, depthStart](const ParallelProgress &p) {
        std::printf("P %d %llu %llu %llu %llu\n", d, (unsigned long long)p.jobsDone, (unsigned long long)p.jobs,
                    (unsigned long long)p.leavesDone, (unsigned long long)(tickCount() - depthStart));
        std::fflush(stdout);
      };
    CountResult counted;
    try {
      counted = countDepth(pos, pos.sideToMove, d, threaded ? &threads : nullptr);
    } catch (const ThreadsUnavailable &unavailable) {
      std::printf("X %s\n", unavailable.what());
      break;
    }
    std::printf("C %d %llu %llu %d\n", d, (unsigned long long)e.expected[d], (unsigned long long)counted.leaves,
                counted.overflowed ? 1 : 0);
    // The progress line names the depth under way.
    if (progressLines) std::fflush(stdout);
    if ((counted.overflowed || counted.leaves != e.expected[d]) && !firstBad) firstBad = d;
  }
  std::printf("T %llu\n", (unsigned long long)(tickCount() - start));
  if (firstBad) printDivide(pos, firstBad);
  std::printf("E\n");
  std::fflush(stdout);
}

}  // namespace

void countWithThreads(const CountOptions &options) { counting = options; }

void reportProgress(bool on) { progressLines = on; }

void workerLoop(int commands, const std::vector<Entry> &entries) {
  int index;
  while (readFull(commands, &index, sizeof index)) countEntry(entries[index]);
  std::fflush(stdout);
  _exit(0);
}

bool takeWorkerLine(const std::string &line, Outcome &o) {
  unsigned long long a, b, c, d;
  int depth, flag;
  char move[16], uci[16];
  if (line == "E") return true;
  if (std::sscanf(line.c_str(), "C %d %llu %llu %d", &depth, &a, &b, &flag) == 4) {
    o.checks.push_back({depth, a, b, flag != 0});
  } else if (line.rfind("X ", 0) == 0) {
    if (o.error.empty()) o.error = line.substr(2);
  } else if (std::sscanf(line.c_str(), "P %d %llu %llu %llu %llu", &depth, &a, &b, &c, &d) == 5) {
    o.countingDepth = depth;
    o.counting = {a, b, c};
    o.countingMs = d;
  } else if (std::sscanf(line.c_str(), "T %llu", &a) == 1) {
    o.ms = a;
  } else if (std::sscanf(line.c_str(), "V %d", &depth) == 1) {
    o.divideDepth = depth;
  } else if (std::sscanf(line.c_str(), "M %15s %15s %llu %d", move, uci, &c, &flag) == 4) {
    o.divide.push_back({move, uci, c, flag != 0});
  } else if (o.error.empty()) {
    o.error = "unreadable worker output: " + clip(line);
  }
  return false;
}

