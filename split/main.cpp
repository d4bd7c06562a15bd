// perft-split DEPTH SPLIT FEN: the positions SPLIT plies below FEN, equal ones
// merged, as one job line each for a pool of perft workers; perft-split --sum:
// the total of the workers' result lines, refused unless complete.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/output.h"
#include "common/startup.h"
#include "common/suggest.h"
#include "common/toolargs.h"
#include "split/usage.h"
#include "split/split.h"

namespace perft {

namespace {

int run(int argc, char **argv) {
  FenOptions reading = takeChess960Option(argc, argv);
  if (argc > 1)
    if (int status = answerHelpOrVersion(argv[1], "perft-split", USAGE, VERSION); status >= 0) return status;
  int first = 1;
  Argument a = argc > 1 ? readArgument(argc, argv, first, SPLIT_OPTIONS, Unknown::ONE_DASH) : Argument();
  if (a.is("--sum")) return runSum(argc, argv);
  if (a.is("--missing")) return runMissing(argc, argv);
  if (a.kind == Argument::UNKNOWN_OPTION)
    return usageError("perft-split", unknownOption(a.text, optionNames(SPLIT_OPTIONS, {"--chess960", "--help",
                                                                                       "--version"})));
  return runSplit(argc, argv, reading);
}

}  // namespace

}  // namespace perft

using namespace perft;

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    // What no estimate foresaw: a clear refusal, not an abort.
    std::fprintf(stderr, "perft-split: out of memory: the memory available ran out before the work was done\n");
    return 1;
  }
}
