// perft [depth] [fen] [--threads N] [--hash SIZE]: prints the diagram, then
// the count for each depth up to depth, or for a negative depth the count below
// each root move, then a summary.
// perft --uci: the UCI front end.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/output.h"
#include "common/printers.h"
#include "common/startup.h"
#include "common/ucimove.h"
#include "driver/modes.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "job/job.h"
#include "position/position.h"
#include "stats/mode.h"
#include "uci/frontend.h"

namespace {

// An unquoted FEN arrives as several arguments, and only the first is read:
// the board alone, white to move, no castling.
void warnIgnoredArguments(int argc, char **argv, int firstIgnored) {
  if (argc <= firstIgnored) return;
  std::string ignored;
  for (int i = firstIgnored; i < argc && ignored.size() < 80; i++) ignored += std::string(" \"") + argv[i] + "\"";
  std::fprintf(stderr, "perft: warning: arguments after the FEN are ignored:%s; quote the FEN to give it as one argument\n",
               ignored.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  takeChess960Option(argc, argv);
  if (argc > 1)
    if (int status = answerHelpOrVersion(argv[1], "perft", USAGE, VERSION); status >= 0) return status;
  if (argc > 1 && !std::strcmp(argv[1], "--job")) return runJob(argc, argv);
  if (argc > 1 && !std::strcmp(argv[1], "--stats")) return runStats(argc - 2, argv + 2);

  int depth = 6;
  const char *fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  bool divide = false;
  DriverOptions options;
  if (int status = takeDriverOptions(argc, argv, options); status >= 0) return status;
  if (options.uci) return runUciFrontEnd();

  if (argc > 1)
    if (int status = readDepthArgument(argv[1], depth); status >= 0) return status;
  if (argc > 2) fen = argv[2];
  if (depth < 0) {
    depth = -depth;
    divide = true;
  }

  warnIgnoredArguments(argc, argv, 3);
  buildTables();
  if (!loadPositionOrSay(fen, "", "")) return 1;
  if (options.playMoves)
    if (std::string why = playUciMoves(options.moves); !why.empty()) {
      std::fprintf(stderr, "perft: %s\n", why.c_str());
      return 1;
    }

  // A position outside the rules can have counts that depend on the order in
  // which the search meets the table's entries (with two kings of a colour, the
  // king square follows the moves), so it is counted on one thread as without
  // options.
  char problems[256];
  describeIllegalPosition(problems, sizeof problems);
  int threads = options.count.shared() && !problems[0] ? options.count.threads : 0;
  if (threads && !prepareSharedTable(options.count, "perft")) return 1;

  printBoard();
  uint64_t start = tickCount();
  uint64_t total = 0;
  bool ok = divide ? runDivide(depth, total, options.uciMoves, threads) : runPerDepth(depth, start, total, threads);
  if (!ok) return finishOutput("perft", 1);
  printSummary(total, start);
  return finishOutput("perft", 0);
}
