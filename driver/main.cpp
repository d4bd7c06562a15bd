// perft [depth] [fen]: prints the diagram, then the count for each depth up to
// depth, or for a negative depth the count below each root move, then a summary.
#include <cstdio>
#include <cstring>

#include "common/startup.h"
#include "driver/modes.h"
#include "driver/report.h"
#include "position/position.h"
#include "stats/mode.h"

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--stats") == 0) return runStats(argc - 2, argv + 2);
  int depth = 6;
  const char *fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  bool divide = false;

  long long value;
  if (argc > 1 && readDepth(argv[1], &value)) {
    if (value < -MAX_DEPTH || value > MAX_DEPTH) {
      std::fprintf(stderr, "perft: depth %.40s is out of range: it must lie between %d and %d\n", argv[1],
                   -MAX_DEPTH, MAX_DEPTH);
      return 1;
    }
    depth = (int)value;
  }
  if (argc > 2) fen = argv[2];
  if (depth < 0) {
    depth = -depth;
    divide = true;
  }

  buildTables();
  if (const char *error = loadPosition(fen, "")) {
    std::fprintf(stderr, "invalid FEN: %s\n", error);
    return 1;
  }

  printBoard(0);
  uint64_t start = tickCount();
  uint64_t total = 0;
  bool ok = divide ? runDivide(depth, total) : runPerDepth(depth, start, total);
  if (!ok) return 1;
  printSummary(total, start);
  return 0;
}
