// perft-compare --uci|--perftree "CMD" DEPTH [FEN]: finds the position and the
// move where another engine's perft counts part from perft's own, or from a
// reference engine's.
#include <signal.h>

#include <cstdio>

#include "common/countoptions.h"
#include "common/startup.h"
#include "common/ucimove.h"
#include "compare/engine.h"
#include "compare/options.h"
#include "compare/process.h"
#include "compare/report.h"
#include "compare/search.h"
#include "position/fenwriter.h"

namespace perft {

}  // namespace perft

using namespace perft;

int main(int argc, char **argv) {
  FenOptions reading = takeChess960Option(argc, argv);
  CompareOptions o;
  if (int status = readCompareOptions(argc, argv, o); status >= 0) return status;
  buildTables();
  FenReading read = loadPositionOrSay(o.fen.c_str(), reading, "perft-compare: ", "perft-compare: ");
  if (!read.ok()) return 2;
  Position pos = read.position;
  for (const std::string &m : o.moves)
    if (std::string why = playUciMoves(pos, m); !why.empty()) {
      std::fprintf(stderr, "perft-compare: --moves: %s\n", why.c_str());
      return 2;
    }
  // A dead engine shows as a failed write, not as the end of this process.
  signal(SIGPIPE, SIG_IGN);
  endChildrenOnStopSignals();
  Counter counter;
  if (!readyCounter(counter, o.count, pos, o.depth, "perft-compare")) return 2;
  WaitRules rules{o.timeoutMs, o.idleMs, false}, referenceRules{o.timeoutMs, o.idleMs, true};
  std::unique_ptr<Engine> engine =
      o.perftree ? perftreeEngine(o.command, rules) : uciEngine(o.command, rules, o.setOptions, pos.castling->chess960);
  std::unique_ptr<Engine> reference;
  if (o.hasReference)
    reference = o.reference.perftree ? perftreeEngine(o.reference.command, referenceRules)
                                     : uciEngine(o.reference.command, referenceRules, o.setOptions,
                                                                 pos.castling->chess960);
  Finding f = findFault(*engine, read.position, read.form, o.moves, o.depth, counter, reference.get());
  f.stray = engine->strayLines();
  engine.reset();
  reference.reset();
  return report(o, f);
}
