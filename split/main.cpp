// perft-split DEPTH SPLIT FEN: the positions SPLIT plies below FEN, equal ones
// merged, as one job line each for a pool of perft workers; perft-split --sum:
// the total of the workers' result lines, refused unless complete.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/toolargs.h"
#include "split/split.h"

namespace {

const char *USAGE =
    "usage: perft-split DEPTH SPLIT FEN\n"
    "       perft-split --sum [FILE...]\n"
    "\n"
    "perft-split DEPTH SPLIT FEN lists the positions SPLIT plies below FEN\n"
    "(0 <= SPLIT < DEPTH <= 32), equal positions merged, one job per line,\n"
    "four fields separated by tabs:\n"
    "  ID/JOBS  MULTIPLICITY  REMAINING-DEPTH  FEN\n"
    "MULTIPLICITY is the number of move sequences that reach the position. Two\n"
    "positions are equal when placement, side to move, castling rights and\n"
    "en-passant square are; an en-passant square that no legal move of the side\n"
    "to move can use is dropped first. The numbers of jobs and of move sequences\n"
    "go to standard error.\n"
    "\n"
    "A worker turns a job into one result line \"ID/JOBS MULTIPLICITY COUNT\", where\n"
    "COUNT is the leaf count REMAINING-DEPTH plies below FEN. With perft as the\n"
    "worker, the last line of \"perft -DEPTH FEN\" (\"Nodes: COUNT ms: ... knps: ...\")\n"
    "may stand for COUNT:\n"
    "  perft-split 7 2 \"$FEN\" |\n"
    "    parallel --colsep '\\t' 'echo {1} {2} $(perft -{3} {4} | tail -1)' |\n"
    "    perft-split --sum\n"
    "\n"
    "perft-split --sum reads result lines (in any order; blank lines and lines\n"
    "starting with # are skipped) from the files or standard input and prints\n"
    "the sum of MULTIPLICITY x COUNT, exact up to 2^128 - 1. It refuses (exit 1,\n"
    "nothing on standard output) malformed, duplicated or missing results and a\n"
    "sum past 2^128 - 1.\n"
    "\n"
    "Exit status: 0 done; 1 results refused; 2 unusable arguments or input.\n";

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc > 1 && !std::strcmp(argv[1], "--sum")) return runSum(argc, argv);
  if (argc > 1 && argv[1][0] == '-' && argv[1][1])
    return usageError("perft-split", "unknown option \"" + std::string(argv[1]).substr(0, 40) + "\"");
  return runSplit(argc, argv);
}
