// The result lines of perft-split's jobs, read and checked: every job must
// have one usable result before a total is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Totals of deep counts pass 2^64 - 1 (perft 14 of the start position is
// 61885021521585529237), so the sums are kept in 128 bits.
__extension__ typedef unsigned __int128 Wide;

// The decimal digits of v.
std::string decimal(Wide v);

class ResultSet {
 public:
  // Reads one line of a file ("label:number" in messages), its line end
  // included; blank lines and "#" lines are skipped.
  void take(const std::string &label, int number, std::string line);
  // After the last line: true with the total of MULTIPLICITY x COUNT and of
  // the multiplicities when every job has a usable result, nothing was refused
  // and neither passes 2^128 - 1; otherwise problems() says why.
  bool total(Wide &sum, Wide &sequences);
  const std::vector<std::string> &problems() const { return problemLines; }
  size_t results() const { return byId.size(); }
  uint64_t jobs() const { return jobCount; }
  // Unusable results that a rerun's result replaced; results given twice.
  uint64_t replaced = 0, repeated = 0;

 private:
  struct Result {
    uint64_t multiplicity = 0, count = 0;
    bool usable = false;  // false: a worker's line without a count
    std::string where;    // "file:line"
    std::string why;      // why it is unusable
  };
  void problem(const std::string &text);
  void keep(uint64_t id, const Result &r);
  std::map<uint64_t, Result> byId;
  uint64_t jobCount = 0;
  std::string jobCountWhere;  // the line that set jobCount
  int depth = 0;              // the depth that "perft --job" results name
  std::string depthWhere;
  std::vector<std::string> problemLines;
};
