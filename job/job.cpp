// One job of perft-split, counted by perft.
#include "job/job.h"

#include <cstdio>
#include <string>

#include "common/output.h"
#include "common/startup.h"
#include "common/toolargs.h"
#include "perft/divide.h"
#include "position/position.h"

// Checks the arguments from cheapest to dearest, then loads the position, counts its leaves to the
// given depth and prints one result line. Each refusal goes to stderr and returns 1 before
// anything reaches stdout, so a failed job leaves no partial result.
int runJob(int argc, char **argv) {
  const char *tool = "perft --job";
  // An unquoted FEN of six fields arrives as argc 11: five too many, the first of them, argv[6],
  // being the side to move.
  if (argc > 6) {
    std::fprintf(stderr,
                 "%s: %d argument%s after the FEN, from \"%s\": a job line has four fields, ID/JOBS, MULTIPLICITY, "
                 "DEPTH and FEN (quote the FEN)\n",
                 tool, argc - 6, argc == 7 ? "" : "s", clip(argv[6]).c_str());
    return 1;
  }
  if (argc != 6) {
    std::fprintf(stderr, "%s: ID/JOBS, MULTIPLICITY, DEPTH and FEN are needed, the four fields of a job line\n", tool);
    return 1;
  }
  std::string id = argv[2];
  size_t slash = id.find('/');
  uint64_t number, jobs, multiplicity;
  int depth;
  // The split is at the first slash, so "3/4/5" fails on the rest "4/5", and "/5" on its empty
  // number. The comparisons come last because a failed read leaves its variable unset.
  if (slash == std::string::npos || !readUnsigned(id.substr(0, slash).c_str(), &number) ||
      !readUnsigned(id.substr(slash + 1).c_str(), &jobs) || number == 0 || number > jobs) {
    std::fprintf(stderr, "%s: \"%s\" is not ID/JOBS with 1 <= ID <= JOBS\n", tool, clip(id).c_str());
    return 1;
  }
  if (!readUnsigned(argv[3], &multiplicity) || multiplicity == 0) {
    std::fprintf(stderr, "%s: the multiplicity \"%s\" is not a positive whole number\n", tool, clip(argv[3]).c_str());
    return 1;
  }
  if (!readBounded(argv[4], 1, MAX_DEPTH, &depth)) {
    std::fprintf(stderr, "%s: the depth \"%s\" is not a whole number from 1 to %d\n", tool, clip(argv[4]).c_str(),
                 MAX_DEPTH);
    return 1;
  }
  buildTables();
  Position pos;
  if (!loadPositionOrSay(pos, argv[5], "perft --job: ", "")) return 1;
  CountResult result = countDepth(pos, pos.sideToMove, depth);
  if (result.overflowed) {
    std::fprintf(stderr, "perft: %s\n", COUNT_TOO_LARGE);
    return 1;
  }
  // The id is echoed as typed, "03/10" keeping its zero, while the multiplicity is reprinted from
  // its value and not multiplied into the count.
  std::printf("%s %llu %llu depth %d\n", id.c_str(), (unsigned long long)multiplicity,
              (unsigned long long)result.leaves, depth);
  return finishOutput("perft", 0);
}
