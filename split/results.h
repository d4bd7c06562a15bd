// The result lines of perft-split's jobs, read and checked: every job must
// have one usable result before a total is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace perft {

// Totals of deep counts pass 2^64 - 1 (perft 14 of the start position is
// 61885021521585529237), so the sums are kept in 128 bits.
__extension__ typedef unsigned __int128 Wide;

// The decimal digits of v.
std::string decimal(Wide v);

// What names the split that a result belongs to: its number of jobs, its
// digest ("": none, an older worker's line), and the depth its result lines
// name (0: none).
struct SplitIdentity {
  uint64_t jobs = 0;
  std::string digest;
  int depth = 0;
};

class ResultSet {
 public:
  // Reads one line of a file ("label:number" in messages), its line end
  // included; blank lines and "#" lines are skipped. A result line without
  // its line end (a file cut short) is refused.
  void take(const std::string &label, int number, std::string line);
  // After the last line: true with the total of MULTIPLICITY x COUNT and of
  // the multiplicities when every job has a usable result, nothing was refused
  // and neither passes 2^128 - 1; otherwise problems() says why.
  bool total(Wide &sum, Wide &sequences);
  const std::vector<std::string> &problems() const { return problemLines; }
  // After total: whether all that kept it from a total is results missing,
  // which a rerun of their jobs gives (a worker's line without a count among
  // them), nothing malformed or contradictory.
  bool onlyMissing() const { return problemLines.size() > 0 && problemLines.size() == missingProblems; }
  // The number of jobs (1..jobs()) without a usable result, and the first
  // `limit` of them in order: a line can name a split of 2^64 - 1 jobs.
  uint64_t missingCount() const;
  std::vector<uint64_t> missing(size_t limit) const;
  bool usableResult(uint64_t id) const;
  size_t results() const { return byId.size(); }
  uint64_t jobs() const { return identity.jobs; }
  // The split of the first result line, which every other must share.
  const SplitIdentity &split() const { return identity; }
  bool any() const { return !identityWhere.empty(); }
  const std::string &firstLine() const { return identityWhere; }
  // A job's multiplicity in its results, 0 when none names it.
  uint64_t multiplicityOf(uint64_t id) const;
  // Unusable results that a rerun's result replaced; results given twice.
  uint64_t replaced = 0, repeated = 0;
  // Set by --missing, for which a line cut short is no result of its job
  // (said in notes) rather than a refusal.
  bool skipCutLines = false;
  std::vector<std::string> notes;

 private:
  struct Result {
    uint64_t multiplicity = 0, count = 0;
    bool usable = false;  // false: a worker's line without a count, or a damaged count
    bool failed = false;  // a worker's line without a count: "17/400 1"
    std::string where;    // "file:line"
    std::string why;      // why it is unusable
  };
  void problem(const std::string &text);
  void keep(uint64_t id, const Result &r);
  bool sameSplit(const SplitIdentity &s, bool counted, const std::string &where);
  std::map<uint64_t, Result> byId;
  SplitIdentity identity;
  std::string identityWhere;  // the first result line, which set identity
  std::string depthWhere;     // the first with a count, which set its depth
  uint64_t otherSplits = 0;   // lines of other splits after the first named
  size_t missingProblems = 0;
  std::vector<std::string> problemLines;
};

// Reads the result files ("-": standard input) into in; false, after saying
// why on standard error as "TOOL: cannot read FILE: ...", when one cannot be
// read.
bool readResultFiles(const std::vector<std::string> &names, ResultSet &in, const char *tool);

}  // namespace perft
