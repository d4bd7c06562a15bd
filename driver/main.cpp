// perft [depth] [fen] [--threads N] [--hash SIZE]: prints the diagram, then
// the count for each depth up to depth, or for a negative depth the count below
// each root move, then a summary.
#include <cstdio>
#include <vector>

#include "common/countoptions.h"
#include "common/startup.h"
#include "driver/modes.h"
#include "common/printers.h"
#include "position/position.h"

int main(int argc, char **argv) {
  int depth = 6;
  const char *fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  bool divide = false;

  CountOptions options;
  std::vector<char *> args{argv[0]};
  if (!readCountOptions(argc, argv, "perft", options, args)) return 1;
  argc = (int)args.size();
  argv = args.data();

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

  int threads = options.shared() ? options.threads : 0;
  if (threads && !prepareSharedTable(options, "perft")) return 1;

  printBoard();
  uint64_t start = tickCount();
  uint64_t total = 0;
  bool ok = divide ? runDivide(depth, total, threads) : runPerDepth(depth, start, total, threads);
  if (!ok) return 1;
  printSummary(total, start);
  return 0;
}
