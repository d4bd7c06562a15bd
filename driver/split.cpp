// perft-split DEPTH SPLIT FEN: the positions SPLIT plies below FEN, equal ones
// merged, as one job line each for a pool of perft workers; perft-split --sum:
// the total of the workers' result lines, refused unless complete.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/startup.h"
#include "driver/toolargs.h"
#include "movegen/generate.h"
#include "position/fen.h"
#include "position/fenwriter.h"
#include "perft/walk.h"

namespace {

// Cuts one perft count into independent jobs, or adds up what the workers sent back; main picks
// the half from the first argument. In the split, parseFen sets the global position, walkTree
// moves it about, and record turns what it meets at the split depth into entries of the shared job
// list, which runSplit prints once the walk has ended. In the sum, parseResult judges each line by
// itself, while runSum compares the lines with each other and adds only when no problem was noted.
// The multiplicity ties the halves together: it makes the merged jobs add up to the count of the
// unmerged tree.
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
    "the sum of MULTIPLICITY x COUNT. It refuses (exit 1, nothing on standard\n"
    "output) malformed, duplicated or missing results and a sum past 2^64 - 1.\n"
    "\n"
    "Exit status: 0 done; 1 results refused; 2 unusable arguments or input.\n";

int usageError(const std::string &message) {
  std::fprintf(stderr, "perft-split: %s\n(perft-split --help shows the usage)\n", message.c_str());
  return 2;
}

// ---- the split ----------------------------------------------------------

struct Job {
  std::string fen;
  // Raised once per arrival. A position reached by three move orders has 3 here, so its worker's
  // count enters the total three times.
  uint64_t multiplicity;
};

// A job's index here plus 1 is its ID. The list is global because the callback given to walkTree
// captures nothing.
std::vector<Job> jobs;
// Holds indices into jobs, which stay valid while that vector grows, as pointers into it would
// not.
std::unordered_map<std::string, size_t> jobOfFen;
// Arrivals before merging, equal to the sum of all multiplicities in jobs.
uint64_t sequences;

// An en-passant square that no legal move uses changes nothing below the
// position, but would make it differ from the same position reached by a
// route without the double step.
void dropUnusableEnPassant(int side) {
  if (!(stateFlags & EP_MASK)) return;
  static MoveList list;
  generateMoves(side, list);
  // Entry 0 holds the number of moves, so the moves themselves start at 1. One en-passant capture
  // among them is enough to keep the square.
  for (int i = 1; i <= list[0]; i++)
    if (moveCaptured(list[i]) == ENPASSANT) return;
  stateFlags &= ~EP_MASK;
}

void record(int side) {
  // The walk still owns this position, so the flags are saved before the en-passant square may be
  // dropped and put back once the text is written.
  int flags = stateFlags;
  dropUnusableEnPassant(side);
  // writeFen is not told the side, so it has to be set in the global first.
  sideToMove = side;
  char fen[FEN_TEXT_SIZE];
  writeFen(fen, sizeof fen);
  stateFlags = flags;
  // The FEN text holds exactly what makes two positions equal, so it is the
  // key: no hash collision can merge different positions.
  auto [it, inserted] = jobOfFen.try_emplace(fen, jobs.size());
  // The map has just stored jobs.size() as this job's index, so the job must be appended before
  // anything else is. It starts at 0 because the next line counts the first arrival as well.
  if (inserted) jobs.push_back({fen, 0});
  jobs[it->second].multiplicity++;
  sequences++;
}

int runSplit(int argc, char **argv) {
  if (argc < 4) return usageError("DEPTH, SPLIT and FEN are needed");
  int depth, split;
  if (!readBounded(argv[1], 1, MAX_DEPTH, &depth))
    return usageError("DEPTH \"" + std::string(argv[1]).substr(0, 40) + "\" is not a whole number from 1 to 32");
  // SPLIT below DEPTH leaves every job at least one ply: DEPTH 7 with SPLIT 2 gives jobs of depth
  // 5.
  if (!readBounded(argv[2], 0, MAX_DEPTH, &split) || split >= depth)
    return usageError("SPLIT \"" + std::string(argv[2]).substr(0, 40) + "\" is not a whole number from 0 to DEPTH - 1");
  // An unquoted FEN arrives as several arguments; they are joined, because
  // reading only the first would silently count another position.
  std::string fen = argv[3];
  for (int i = 4; i < argc; i++) fen += std::string(" ") + argv[i];

  buildTables();
  if (const char *error = parseFen(fen.c_str())) {
    std::fprintf(stderr, "perft-split: invalid FEN: %s\n", error);
    return 2;
  }
  char problems[256];
  describeIllegalPosition(problems, sizeof problems);
  if (problems[0]) std::fprintf(stderr, "perft-split: warning: position outside the rules of chess: %s\n", problems);

  // left is the number of plies still to go. A line that ends in mate or stalemate before the
  // split depth yields no job, which loses nothing, as it has no leaf at the full depth either.
  walkTree(sideToMove, split, [](int side, int left) {
    if (left == 0) record(side);
  });

  size_t n = jobs.size();
  // Printing waits for the end of the walk, because each line carries the number of jobs and a
  // late arrival can still raise the multiplicity of an early one.
  for (size_t i = 0; i < n; i++)
    std::printf("%zu/%zu\t%llu\t%d\t%s\n", i + 1, n, (unsigned long long)jobs[i].multiplicity, depth - split,
                jobs[i].fen.c_str());
  // Flushing here makes a failed write show in ferror below, so that a job list cut short does not
  // end with status 0.
  std::fflush(stdout);
  std::fprintf(stderr, "perft-split: %zu jobs from %llu move sequences, %d plies below the position, %d plies left in each\n",
               n, (unsigned long long)sequences, split, depth - split);
  // The sum would refuse an empty list as having no result lines, so the answer is given here.
  if (n == 0)
    std::fprintf(stderr, "perft-split: no move sequence is %d plies long, so the count at depth %d is 0\n", split,
                 depth);
  return std::ferror(stdout) ? 2 : 0;
}

// ---- the sum ------------------------------------------------------------

struct Result {
  uint64_t multiplicity, count;
  std::string where;  // "file:line" of its line
};

bool readNumber(const std::string &text, uint64_t *value) { return readUnsigned(text.c_str(), value); }

// Reads "ID/JOBS MULTIPLICITY COUNT" or "ID/JOBS MULTIPLICITY Nodes: COUNT
// [ms: N knps: N]"; on failure says why.
bool parseResult(const std::string &line, uint64_t *id, uint64_t *total, Result *r, std::string *why) {
  std::vector<std::string> w = words(line);
  // A line with exactly two fields goes on, to get the hint about a failed worker further down.
  if (w.size() < 2) {
    *why = "fewer than three fields";
    return false;
  }
  size_t slash = w[0].find('/');
  // The substrings are taken only once a slash is known to exist, and the range is tested only
  // after both numbers were read. "3/3" passes; "0/3", "4/3" and "1/0" do not.
  if (slash == std::string::npos || !readNumber(w[0].substr(0, slash), id) ||
      !readNumber(w[0].substr(slash + 1), total) || *total == 0 || *id == 0 || *id > *total) {
    *why = "the first field \"" + w[0].substr(0, 40) + "\" is not ID/JOBS with 1 <= ID <= JOBS";
    return false;
  }
  // A job was reached at least once, so a multiplicity of 0 is damage, and it would drop the job's
  // count from the sum unnoticed.
  if (!readNumber(w[1], &r->multiplicity) || r->multiplicity == 0) {
    *why = "the multiplicity \"" + w[1].substr(0, 40) + "\" is not a positive whole number";
    return false;
  }
  // After the ID and the multiplicity, "8902" makes three fields, "Nodes: 8902" four, and the full
  // summary with time and speed eight.
  bool bare = w.size() == 3;
  bool summary = (w.size() == 4 || w.size() == 8) && w[2] == "Nodes:";
  uint64_t ignored;
  // The time and the speed are read only to confirm the shape of the line; their values are thrown
  // away.
  if (summary && w.size() == 8)
    summary = w[4] == "ms:" && readNumber(w[5], &ignored) && w[6] == "knps:" && readNumber(w[7], &ignored);
  if (!bare && !summary) {
    *why = w.size() == 2 ? "no count (did the worker fail?)"
                         : "the fields after the multiplicity are neither COUNT nor perft's \"Nodes: COUNT ms: N knps: N\"";
    return false;
  }
  const std::string &count = w[bare ? 2 : 3];
  if (!readNumber(count, &r->count)) {
    *why = "the count \"" + count.substr(0, 40) + "\" is not a whole number below 2^64";
    return false;
  }
  return true;
}

// Works in stages: read every line, look for missing jobs, add up. A later stage runs only when
// the earlier ones found no problem, and the total is printed last, so a refusal leaves standard
// output empty.
int runSum(int argc, char **argv) {
  std::vector<std::string> names;
  for (int i = 2; i < argc; i++) names.push_back(argv[i]);
  if (names.empty()) names.push_back("-");

  // Ordered by job ID, which lets the search for gaps below pass through it once.
  std::map<uint64_t, Result> results;
  // 0 means not known yet; parseResult lets no line through whose number of jobs is 0.
  uint64_t jobCount = 0;
  std::string jobCountWhere;
  std::vector<std::string> problems;
  // Past the limit further texts are dropped, but the list stays non-empty, and that is what
  // refuses the results.
  auto problem = [&](const std::string &text) {
    if (problems.size() < 20) problems.push_back(text);
    else if (problems.size() == 20) problems.push_back("... (further problems not shown)");
  };

  for (const std::string &name : names) {
    bool isStdin = name == "-";
    FILE *in = isStdin ? stdin : std::fopen(name.c_str(), "r");
    std::string label = isStdin ? "<stdin>" : name;
    if (!in) {
      std::fprintf(stderr, "perft-split --sum: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
      return 2;
    }
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    int lineNumber = 0;
    errno = 0;
    while ((length = getline(&buffer, &capacity, in)) >= 0) {
      lineNumber++;
      std::string line(buffer, length);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      std::string where = label + ":" + std::to_string(lineNumber);
      uint64_t id, total;
      Result r;
      std::string why;
      if (!parseResult(line, &id, &total, &r, &why)) {
        problem(where + ": malformed result line (" + why + "): " + line.substr(0, 120));
        continue;
      }
      r.where = where;
      if (jobCount == 0) {
        jobCount = total;
        jobCountWhere = where;
      } else if (total != jobCount) {
        problem(where + ": result of a split into " + std::to_string(total) + " jobs, but " + jobCountWhere +
                " is of one into " + std::to_string(jobCount));
        continue;
      }
      // try_emplace leaves an earlier result in place, so the message can name where that one
      // stood.
      auto [it, inserted] = results.try_emplace(id, r);
      if (!inserted)
        problem(where + ": job " + std::to_string(id) + " is duplicated (first at " + it->second.where + ")");
    }
    bool failed = std::ferror(in);
    // Saved at once, because the clean-up calls below may change errno.
    int readErrno = errno;
    std::free(buffer);
    if (!isStdin) std::fclose(in);
    if (failed) {
      std::fprintf(stderr, "perft-split --sum: cannot read %s: %s\n", label.c_str(), std::strerror(readErrno));
      return 2;
    }
  }

  if (problems.empty() && results.empty()) problem("no result lines");
  // The stored IDs are distinct and lie between 1 and jobCount, so fewer entries than jobs means
  // gaps, and an equal number means the set is complete.
  if (problems.empty() && results.size() < jobCount) {
    std::string missing;
    uint64_t expected = 1, shown = 0;
    // expected is the lowest ID not yet accounted for. With 2 and 5 stored out of 6 jobs, this
    // loop names 1, 3 and 4, and the one after it names 6.
    for (auto &[id, r] : results) {
      for (; expected < id && shown < 10; expected++, shown++) missing += " " + std::to_string(expected);
      expected = id + 1;
    }
    for (; expected <= jobCount && shown < 10; expected++, shown++) missing += " " + std::to_string(expected);
    problem(std::to_string(jobCount - results.size()) + " of " + std::to_string(jobCount) +
            " results are missing, among them job" + missing);
  }

  uint64_t sum = 0, sequenceCount = 0;
  if (problems.empty()) {
    for (auto &[id, r] : results) {
      uint64_t product;
      // The product and the sum are tested separately, as either can overflow alone.
      if (__builtin_mul_overflow(r.multiplicity, r.count, &product) || __builtin_add_overflow(sum, product, &sum)) {
        problem("the total exceeds 18446744073709551615 (at " + r.where + ")");
        break;
      }
      if (__builtin_add_overflow(sequenceCount, r.multiplicity, &sequenceCount)) {
        problem("the multiplicities add up past 2^64 - 1 (at " + r.where + ")");
        break;
      }
    }
  }

  if (!problems.empty()) {
    std::fprintf(stderr, "perft-split --sum: results refused, no total printed:\n");
    for (const std::string &p : problems) std::fprintf(stderr, "  %s\n", p.c_str());
    return 1;
  }
  std::printf("%llu\n", (unsigned long long)sum);
  std::fprintf(stderr, "perft-split --sum: %zu results of %llu jobs, %llu move sequences\n", results.size(),
               (unsigned long long)jobCount, (unsigned long long)sequenceCount);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc > 1 && !std::strcmp(argv[1], "--sum")) return runSum(argc, argv);
  // A negative depth such as "-5" ends here too, reported as an unknown option.
  if (argc > 1 && argv[1][0] == '-' && argv[1][1]) return usageError("unknown option \"" + std::string(argv[1]).substr(0, 40) + "\"");
  return runSplit(argc, argv);
}
