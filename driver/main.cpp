// perft [depth] [fen] [--threads N] [--hash SIZE]: prints the diagram, then
// the count for each depth up to depth, or for a negative depth the count below
// each root move, then a summary.
// perft --uci: the UCI front end.
// perft --perftree DEPTH FEN [MOVES]: one answer of the perftree protocol.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/output.h"
#include "common/printers.h"
#include "common/startup.h"
#include "common/toolargs.h"
#include "common/ucimove.h"
#include "driver/modes.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "job/job.h"
#include "perft/counter.h"
#include "position/fen.h"
#include "driver/statsmode.h"
#include "uci/frontend.h"

namespace perft {

namespace {

// perft --perftree DEPTH FEN [MOVES]: the perftree tool's script protocol,
// so that perft can stand as the reference engine of a perftree user. Only
// the answer goes to standard output: "move count" lines in UCI text, an empty
// line, the total. The depth is a plain integer, as the tool writes it.
int runPerftree(int argc, char **argv, const DriverOptions &options, FenOptions reading) {
  if (argc < 3 || argc > 4) {
    return refuseOption("--perftree takes DEPTH FEN [MOVES] (the perftree tool's script arguments)");
  }
  int depth;
  if (!readDepthValue(argv[1], 0, &depth)) {
    return refuseOption("--perftree depth " + std::string(argv[1]).substr(0, 40) + " is not an integer from 0 to " +
                        std::to_string(MAX_DEPTH));
  }
  buildTables();
  FenReading read = loadPositionOrSay(argv[2], reading, "", "");
  if (!read.ok()) return 1;
  Position pos = read.position;
  std::string moves = options.playMoves ? options.moves : "";
  if (argc == 4) moves += std::string(" ") + argv[3];
  if (std::string why = playUciMoves(pos, moves); !why.empty()) {
    std::fprintf(stderr, "perft: %s\n", why.c_str());
    return 1;
  }
  Counter counter;
  if (!readyCounter(counter, options.count, pos, depth, "perft")) return 1;
  // Depth 0 is the position itself: no moves, one leaf.
  Total total;
  total.nodes = depth ? 0 : 1;
  DivideFormat format;
  format.perftree = true;
  format.sorted = options.sort;
  if (depth && !runDivide(counter, pos, depth, total, format)) return finishOutput("perft", 1);
  if (!total.printable()) return finishOutput("perft", 1);
  std::printf("\n%llu\n", (unsigned long long)total.nodes);
  return finishOutput("perft", 0);
}

int run(int argc, char **argv) {
  FenOptions reading = takeChess960Option(argc, argv);
  if (argc > 1)
    if (int status = answerHelpOrVersion(argv[1], "perft", USAGE, VERSION); status >= 0) return status;
  int first = 1;
  Argument mode = argc > 1 ? readArgument(argc, argv, first, FIRST_MODES, Unknown::NONE) : Argument();
  if (mode.is("--stats")) return runStats(argc - 2, argv + 2, reading);
  if (mode.is("--job") || mode.is("--job-file")) return runJob(argc, argv, reading);

  int depth = 6;
  const char *fen = START_FEN;
  bool divide = false;
  DriverOptions options;
  std::vector<char *> given(argv + 1, argv + argc);
  if (auto refused = takeDriverOptions(argc, argv, options)) return refuseOption(refused->message);
  if (options.uci) {
    // The front end takes its settings from setoption alone.
    given.erase(std::find_if(given.begin(), given.end(), [](const char *a) { return !std::strcmp(a, "--uci"); }));
    warnIgnoredArguments(given, "with --uci", "the front end takes its settings from setoption");
    return runUciFrontEnd(reading);
  }
  if (options.perftree) return runPerftree(argc, argv, options, reading);

  if (int status = checkArgumentOrder(argc > 1 ? argv[1] : nullptr, argc > 2 ? argv[2] : nullptr,
                                      "perft [DEPTH] [FEN]");
      status >= 0)
    return status;
  if (argc > 1)
    if (int status = readDepthArgument(argv[1], depth); status >= 0) return status;
  if (argc > 2) fen = argv[2];
  if (depth < 0) {
    depth = -depth;
    divide = true;
  }
  if (options.sort && !divide) {
    return refuseOption("--sort orders the divide lines: give a negative DEPTH, or --perftree");
  }

  if (argc > 3) warnIgnoredArguments({argv + 3, argv + argc}, "after the FEN", QUOTE_THE_FEN);
  buildTables();
  FenReading read = loadFenArgument(fen, reading, options.playMoves);
  if (!read.ok()) return 1;
  Position pos = read.position;
  if (options.playMoves)
    if (std::string why = playUciMoves(pos, options.moves); !why.empty()) {
      std::fprintf(stderr, "perft: %s\n", why.c_str());
      return 1;
    }

  Counter counter;
  if (!readyCounter(counter, options.count, pos, depth, "perft")) return 1;

  printBoard(pos);
  uint64_t start = tickCount();
  Total total;
  DivideFormat format;
  format.uciText = options.uciMoves;
  format.sorted = options.sort;
  bool ok = divide ? runDivide(counter, pos, depth, total, format) : runPerDepth(counter, pos, depth, start, total);
  if (!ok || !printSummary(total, start)) return finishOutput("perft", 1);
  return finishOutput("perft", 0);
}

}  // namespace

}  // namespace perft

using namespace perft;

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const ThreadsUnavailable &e) {
    std::fprintf(stderr, "perft: %s\n", e.what());
    return finishOutput("perft", 1);
  } catch (const std::bad_alloc &) {
    // The tables are refused by name where they are made; this is what is
    // left: the counts' stacks, the threads' jobs, the lines read. Ended
    // without the destructors, which could need memory or wait for a thread.
    std::fprintf(stderr, "perft: out of memory: an allocation of the count failed (a smaller --hash or fewer "
                         "--threads leave more)\n");
    std::_Exit(finishOutput("perft", 1));
  }
}
