// perft [depth] [fen] [--threads N] [--hash SIZE]: prints the diagram, then
// the count for each depth up to depth, or for a negative depth the count below
// each root move, then a summary.
// perft --uci: the UCI front end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/output.h"
#include "common/printers.h"
#include "common/startup.h"
#include "common/ucimove.h"
#include "driver/modes.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "job/job.h"
#include "perft/jobs.h"
#include "position/fen.h"
#include "driver/statsmode.h"
#include "uci/frontend.h"


namespace {

int run(int argc, char **argv) {
  takeChess960Option(argc, argv);
  if (argc > 1)
    if (int status = answerHelpOrVersion(argv[1], "perft", USAGE, VERSION); status >= 0) return status;
  if (argc > 1 && !std::strcmp(argv[1], "--job")) return runJob(argc, argv);
  if (argc > 1 && !std::strcmp(argv[1], "--stats")) return runStats(argc - 2, argv + 2);

  int depth = 6;
  const char *fen = START_FEN;
  bool divide = false;
  DriverOptions options;
  std::vector<char *> given(argv + 1, argv + argc);
  if (int status = takeDriverOptions(argc, argv, options); status >= 0) return status;
  if (options.uci) {
    // The front end takes its settings from setoption alone.
    given.erase(std::find_if(given.begin(), given.end(), [](const char *a) { return !std::strcmp(a, "--uci"); }));
    warnIgnoredArguments(given, "with --uci", "the front end takes its settings from setoption");
    return runUciFrontEnd();
  }

  if (argc > 1)
    if (int status = readDepthArgument(argv[1], depth); status >= 0) return status;
  if (argc > 2) fen = argv[2];
  if (depth < 0) {
    depth = -depth;
    divide = true;
  }

  if (argc > 3) warnIgnoredArguments({argv + 3, argv + argc}, "after the FEN", QUOTE_THE_FEN);
  buildTables();
  Position pos;
  if (!loadPositionOrSay(pos, fen, "", "")) return 1;
  if (options.playMoves)
    if (std::string why = playUciMoves(pos, options.moves); !why.empty()) {
      std::fprintf(stderr, "perft: %s\n", why.c_str());
      return 1;
    }

  int threads = countingThreads(pos, options.count);
  if (threads && !prepareSharedTable(options.count, "perft")) return 1;

  printBoard(pos);
  uint64_t start = tickCount();
  uint64_t total = 0;
  bool ok = divide ? runDivide(pos, depth, total, options.uciMoves, threads)
                   : runPerDepth(pos, depth, start, total, threads);
  if (!ok) return finishOutput("perft", 1);
  printSummary(total, start);
  return finishOutput("perft", 0);
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const ThreadsUnavailable &e) {
    std::fprintf(stderr, "perft: %s\n", e.what());
    return finishOutput("perft", 1);
  }
}
