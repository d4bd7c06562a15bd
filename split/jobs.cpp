// perft-split DEPTH SPLIT FEN: the positions SPLIT plies below FEN, equal ones
// merged, as one job line each; perft-split --jobs N DEPTH FEN: the same at the
// shallowest cut with at least N jobs.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/jobline.h"
#include "common/output.h"
#include "common/startup.h"
#include "common/toolargs.h"
#include "movegen/generate.h"
#include "perft/table.h"
#include "perft/walk.h"
#include "position/fenwriter.h"
#include "split/split.h"

namespace perft {

namespace {

// A position of the cut, written as one job line, and the number of move
// sequences that reach it.
struct CutPosition {
  std::string fen;
  uint64_t multiplicity;
};

std::vector<CutPosition> jobs;
std::unordered_map<std::string, size_t> jobOfFen;
uint64_t sequences;

// What one job holds in memory: its FEN twice (the list's and the key's),
// the map's node and bucket, the list's entry and its growth. Measured: 270
// bytes a job at 5 plies from the start position, tables included.
constexpr uint64_t BYTES_PER_JOB = 320;

// The jobs that fit in the memory available when the split begins.
uint64_t jobLimit;

// A split that reached jobLimit: it is given up before the memory runs out.
struct TooManyJobs {};

// An en-passant square that no legal move uses changes nothing below the
// position, but would make it differ from the same position reached by a
// route without the double step.
void dropUnusableEnPassant(Position &pos, int side) {
  if (!(pos.stateFlags & EP_MASK)) return;
  static MoveList list;
  generateMoves(pos, side, list);
  for (Move move : list)
    if (moveCaptured(move) == ENPASSANT) return;
  pos.stateFlags &= ~EP_MASK;
}

void record(Position &pos, int side) {
  int flags = pos.stateFlags;
  dropUnusableEnPassant(pos, side);
  char fen[FEN_TEXT_SIZE];
  writeFen(pos, fen, sizeof fen);
  pos.stateFlags = flags;
  // The FEN text holds exactly what makes two positions equal, so it is the
  // key: no hash collision can merge different positions.
  auto [it, inserted] = jobOfFen.try_emplace(fen, jobs.size());
  if (inserted) {
    if (jobs.size() >= jobLimit) throw TooManyJobs();
    jobs.push_back({fen, 0});
  }
  jobs[it->second].multiplicity++;
  sequences++;
}

// The jobs `plies` below pos.
void collect(Position &pos, int plies) {
  jobs.clear();
  jobOfFen.clear();
  sequences = 0;
  walkTree(pos, plies, [&pos](int side, int left) {
    if (left == 0) record(pos, side);
  });
}

// The jobs foreseen `plies` below the position from those counted at the
// plies before (found[k] at k plies), by the growth of the last ply counted.
// The growth slows as transpositions merge more positions (from the start
// position 20, 13.4, 13.4, 11.4, 11.4, 10.2), so this overestimates a little.
double foreseenJobs(const std::vector<uint64_t> &found, int plies) {
  int last = (int)found.size() - 1;
  if (last < 0) return 1;  // SPLIT 0: the position itself
  if (plies <= last) return (double)found[plies];
  double growth = last >= 1 && found[last - 1] ? (double)found[last] / (double)found[last - 1] : 0;
  return (double)found[last] * std::pow(growth, plies - last);
}

// The memory the jobs may take: what the system has available, and no more
// than an address-space limit (ulimit -v) leaves.
uint64_t memoryForJobs() {
  uint64_t available = memoryAvailable();
  rlimit limit;
  unsigned long long pages = 0;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    uint64_t used = (uint64_t)pages * (uint64_t)sysconf(_SC_PAGESIZE);
    available = std::min<uint64_t>(available, limit.rlim_cur > used ? limit.rlim_cur - used : 0);
  }
  return available;
}

std::string bytesText(double bytes) {
  char text[64];
  if (bytes >= (1 << 30)) std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1 << 30));
  else std::snprintf(text, sizeof text, "%.0f MiB", std::ceil(bytes / (1 << 20)));
  return text;
}

std::string jobsText(double n) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", n);
  return text;
}

const char *SMALLER = "split fewer plies, or let --jobs N choose the split";

// The refusal of a split whose jobs would not fit in memory, with the
// figures of the foresight and the deepest split that fits.
int refuseForeseen(const std::vector<uint64_t> &found, int plies) {
  int last = (int)found.size() - 1;
  double foreseen = foreseenJobs(found, plies);
  std::string fits;
  for (int p = plies - 1; p >= 1; p--)
    if (foreseenJobs(found, p) < (double)jobLimit) {
      fits = " (" + std::to_string(p) + " plies: " + (p <= last ? "" : "about ") + jobsText(foreseenJobs(found, p)) +
             " jobs, " + bytesText(foreseenJobs(found, p) * BYTES_PER_JOB) + ")";
      break;
    }
  std::fprintf(stderr,
               "perft-split: a split %d plies deep would have about %s jobs (%llu at %d plies, %.1f times as many each "
               "ply further), which need about %s, more than the %s of memory available; %s%s\n",
               plies, jobsText(foreseen).c_str(), (unsigned long long)found[last], last,
               last >= 1 && found[last - 1] ? (double)found[last] / (double)found[last - 1] : 0.0,
               bytesText(foreseen * BYTES_PER_JOB).c_str(), bytesText((double)memoryForJobs()).c_str(), SMALLER,
               fits.c_str());
  return 1;
}

struct Arguments {
  int depth = 0, split = 0;
  uint64_t wanted = 0;  // --jobs N; 0: SPLIT given
  std::string fen;
};

// Takes --jobs N (or --jobs=N) out of argv, wherever it stands; a refusal
// otherwise.
std::optional<UsageError> takeJobsOption(int &argc, char **argv, Arguments &a) {
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    Argument arg = readArgument(argc, argv, i, SPLIT_OPTIONS, Unknown::NONE);
    if (arg.kind == Argument::MISSING_VALUE) return UsageError{arg.missingValue()};
    // The modes' words stand first; anywhere else they are a part of the FEN.
    if (!arg.is("--jobs")) {
      argv[kept++] = arg.text;
      continue;
    }
    if (!readUnsigned(arg.value, &a.wanted) || a.wanted == 0)
      return UsageError{"--jobs \"" + clip(arg.value) + "\" is not a positive whole number"};
  }
  argc = kept;
  argv[argc] = nullptr;
  return std::nullopt;
}

// Fills a from the command line; a refusal otherwise.
std::optional<UsageError> readArguments(int argc, char **argv, Arguments &a) {
  if (auto refused = takeJobsOption(argc, argv, a)) return refused;
  int fenAt = a.wanted ? 2 : 3;
  if (argc <= fenAt)
    return UsageError{a.wanted ? "with --jobs N, DEPTH and FEN are needed" : "DEPTH, SPLIT and FEN are needed"};
  if (!readDepthValue(argv[1], 1, &a.depth))
    return UsageError{"DEPTH \"" + std::string(argv[1]).substr(0, 40) + "\" is not a whole number from 1 to " +
                      std::to_string(MAX_DEPTH)};
  if (!a.wanted && (!readDepthValue(argv[2], 0, &a.split) || a.split >= a.depth))
    return UsageError{"SPLIT \"" + std::string(argv[2]).substr(0, 40) + "\" is not a whole number from 0 to DEPTH - 1"};
  // An unquoted FEN arrives as several arguments; they are joined, because
  // reading only the first would silently count another position.
  a.fen = argv[fenAt];
  for (int i = fenAt + 1; i < argc; i++) a.fen += std::string(" ") + argv[i];
  return std::nullopt;
}

// SPLIT given: the plies before it are counted while they are cheap, so that
// a split whose jobs would not fit in memory is refused at once.
int splitAt(Position &pos, const Arguments &a) {
  constexpr double CHEAP_JOBS = 200000;
  std::vector<uint64_t> found;
  for (int k = 0; k < a.split; k++) {
    if (k >= 2 && foreseenJobs(found, k) > CHEAP_JOBS) break;
    collect(pos, k);
    found.push_back(jobs.size());
    if (jobs.empty()) break;
  }
  if (foreseenJobs(found, a.split) >= (double)jobLimit) return refuseForeseen(found, a.split);
  collect(pos, a.split);
  return -1;
}

// --jobs N: every ply counted, from the position itself, until one has N
// jobs or DEPTH - 1 plies are reached.
int splitForJobs(Position &pos, Arguments &a) {
  std::vector<uint64_t> found;
  for (int k = 0;; k++) {
    if (k >= 2 && foreseenJobs(found, k) >= (double)jobLimit) return refuseForeseen(found, k);
    collect(pos, k);
    found.push_back(jobs.size());
    if (jobs.empty()) {
      // The deepest cut that has jobs.
      collect(pos, --k);
      a.split = k;
      std::fprintf(stderr, "perft-split: --jobs %llu: no move sequence is %d plies long, so the split is %d plies, "
                   "%zu jobs\n", (unsigned long long)a.wanted, k + 1, k, jobs.size());
      return -1;
    }
    if (jobs.size() >= a.wanted || k == a.depth - 1) {
      a.split = k;
      if (jobs.size() >= a.wanted)
        std::fprintf(stderr, "perft-split: --jobs %llu: the split is %d plies, the shallowest with at least %llu job%s\n",
                     (unsigned long long)a.wanted, k, (unsigned long long)a.wanted, a.wanted == 1 ? "" : "s");
      else
        std::fprintf(stderr, "perft-split: --jobs %llu: the split is %d plies, DEPTH - 1, which gives only %zu job%s\n",
                     (unsigned long long)a.wanted, k, jobs.size(), jobs.size() == 1 ? "" : "s");
      return -1;
    }
  }
}

int printJobs(const Arguments &a, const std::string &digest) {
  size_t n = jobs.size();
  int left = a.depth - a.split;
  for (size_t i = 0; i < n; i++)
    std::fputs(jobLineText({{i + 1, n, digest}, jobs[i].multiplicity, left, jobs[i].fen}).c_str(), stdout);
  // A listing that was cut short would lose jobs, and their sum a part of the count.
  if (finishOutput("perft-split", 0)) return 2;
  std::fprintf(stderr,
               "perft-split: %zu jobs from %llu move sequences, %d plies below the position, %d plies left in each\n", n,
               (unsigned long long)sequences, a.split, left);
  return 0;
}

}  // namespace

int runSplit(int argc, char **argv, FenOptions reading) {
  Arguments a;
  if (auto refused = readArguments(argc, argv, a)) return usageError("perft-split", refused->message);
  buildTables();
  FenReading read = loadPositionOrSay(a.fen.c_str(), reading, "perft-split: ", "perft-split: ");
  if (!read.ok()) return 2;
  Position &pos = read.position;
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
  char root[FEN_TEXT_SIZE];
  writeFen(pos, root, sizeof root);
  jobLimit = std::max<uint64_t>(memoryForJobs() / BYTES_PER_JOB, 1);
  try {
    if (int refused = a.wanted ? splitForJobs(pos, a) : splitAt(pos, a); refused >= 0) return refused;
  } catch (const TooManyJobs &) {
    std::fprintf(stderr,
                 "perft-split: the split of %d plies passed %llu jobs, which need more than the %s of memory "
                 "available; %s\n",
                 a.split, (unsigned long long)jobLimit, bytesText((double)memoryForJobs()).c_str(), SMALLER);
    return 1;
  }
  if (jobs.empty()) {
    // No move sequence is SPLIT plies long: the count is that of the position
    // itself, one job that a worker counts (to 0) like any other.
    std::fprintf(stderr, "perft-split: no move sequence is %d plies long, so the one job is the position itself\n",
                 a.split);
    a.split = 0;
    collect(pos, 0);
  }
  return printJobs(a, splitDigest(root, a.depth, a.split, pos.castling->chess960));
}

}  // namespace perft
