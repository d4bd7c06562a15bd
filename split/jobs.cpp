// perft-split DEPTH SPLIT FEN: the positions SPLIT plies below FEN, equal ones
// merged, as one job line each.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/output.h"
#include "common/startup.h"
#include "common/toolargs.h"
#include "movegen/generate.h"
#include "perft/walk.h"
#include "position/fenwriter.h"
#include "split/split.h"

namespace {

struct Job {
  std::string fen;
  uint64_t multiplicity;
};

std::vector<Job> jobs;
std::unordered_map<std::string, size_t> jobOfFen;
uint64_t sequences;

// An en-passant square that no legal move uses changes nothing below the
// position, but would make it differ from the same position reached by a
// route without the double step.
void dropUnusableEnPassant(Position &pos, int side) {
  if (!(pos.stateFlags & EP_MASK)) return;
  static MoveList list;
  generateMoves(pos, side, list);
  for (int i = 1; i <= list[0]; i++)
    if (moveCaptured(list[i]) == ENPASSANT) return;
  pos.stateFlags &= ~EP_MASK;
}

void record(Position &pos, int side) {
  int flags = pos.stateFlags;
  dropUnusableEnPassant(pos, side);
  pos.sideToMove = side;
  char fen[FEN_TEXT_SIZE];
  writeFen(pos, fen, sizeof fen);
  pos.stateFlags = flags;
  // The FEN text holds exactly what makes two positions equal, so it is the
  // key: no hash collision can merge different positions.
  auto [it, inserted] = jobOfFen.try_emplace(fen, jobs.size());
  if (inserted) jobs.push_back({fen, 0});
  jobs[it->second].multiplicity++;
  sequences++;
}

struct Arguments {
  int depth, split;
  std::string fen;
};

// Fills a from the command line; otherwise returns the exit status of the refusal.
int readArguments(int argc, char **argv, Arguments &a) {
  if (argc < 4) return usageError("perft-split", "DEPTH, SPLIT and FEN are needed");
  if (!readBounded(argv[1], 1, MAX_DEPTH, &a.depth))
    return usageError("perft-split",
                      "DEPTH \"" + std::string(argv[1]).substr(0, 40) + "\" is not a whole number from 1 to 32");
  if (!readBounded(argv[2], 0, MAX_DEPTH, &a.split) || a.split >= a.depth)
    return usageError("perft-split", "SPLIT \"" + std::string(argv[2]).substr(0, 40) +
                                         "\" is not a whole number from 0 to DEPTH - 1");
  // An unquoted FEN arrives as several arguments; they are joined, because
  // reading only the first would silently count another position.
  a.fen = argv[3];
  for (int i = 4; i < argc; i++) a.fen += std::string(" ") + argv[i];
  return 0;
}

int printJobs(const Arguments &a) {
  size_t n = jobs.size();
  int left = a.depth - a.split;
  for (size_t i = 0; i < n; i++)
    std::printf("%zu/%zu\t%llu\t%d\t%s\n", i + 1, n, (unsigned long long)jobs[i].multiplicity, left,
                jobs[i].fen.c_str());
  // A listing that was cut short would lose jobs, and their sum a part of the count.
  if (finishOutput("perft-split", 0)) return 2;
  std::fprintf(stderr,
               "perft-split: %zu jobs from %llu move sequences, %d plies below the position, %d plies left in each\n", n,
               (unsigned long long)sequences, a.split, left);
  return 0;
}

}  // namespace

int runSplit(int argc, char **argv) {
  Arguments a;
  if (int refused = readArguments(argc, argv, a)) return refused;
  buildTables();
  Position pos;
  if (!loadPositionOrSay(pos, a.fen.c_str(), "perft-split: ", "perft-split: ")) return 2;
  // Its jobs would be counted from positions written out and read back, which
  // lose what such a count depends on (a phantom king square, a second king).
  char problems[256];
  describeIllegalPosition(pos, problems, sizeof problems);
  if (problems[0]) {
    std::fprintf(stderr,
                 "perft-split: the position is outside the rules of chess (%s), so its jobs would not add up to its "
                 "count; count it with perft directly\n",
                 problems);
    return 2;
  }
  walkTree(pos, pos.sideToMove, a.split, [&pos](int side, int left) {
    if (left == 0) record(pos, side);
  });
  if (jobs.empty()) {
    // No move sequence is SPLIT plies long: the count is that of the position
    // itself, one job that a worker counts (to 0) like any other.
    std::fprintf(stderr, "perft-split: no move sequence is %d plies long, so the one job is the position itself\n",
                 a.split);
    a.split = 0;
    record(pos, pos.sideToMove);
  }
  return printJobs(a);
}
