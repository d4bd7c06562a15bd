// perft-split --sum: the total of the workers' result lines, refused unless
// every job has exactly one result.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/lines.h"
#include "common/toolargs.h"
#include "split/split.h"

namespace {

struct Result {
  uint64_t multiplicity, count;
  std::string where;  // "file:line" of its line
};

bool readNumber(const std::string &text, uint64_t *value) { return readUnsigned(text.c_str(), value); }

// Reads "ID/JOBS MULTIPLICITY COUNT" or "ID/JOBS MULTIPLICITY Nodes: COUNT
// [ms: N knps: N]"; on failure says why.
bool parseResult(const std::string &line, uint64_t *id, uint64_t *total, Result *r, std::string *why) {
  std::vector<std::string> w = words(line);
  if (w.size() < 2) {
    *why = "fewer than three fields";
    return false;
  }
  size_t slash = w[0].find('/');
  if (slash == std::string::npos || !readNumber(w[0].substr(0, slash), id) ||
      !readNumber(w[0].substr(slash + 1), total) || *total == 0 || *id == 0 || *id > *total) {
    *why = "the first field \"" + w[0].substr(0, 40) + "\" is not ID/JOBS with 1 <= ID <= JOBS";
    return false;
  }
  if (!readNumber(w[1], &r->multiplicity) || r->multiplicity == 0) {
    *why = "the multiplicity \"" + w[1].substr(0, 40) + "\" is not a positive whole number";
    return false;
  }
  bool bare = w.size() == 3;
  bool summary = (w.size() == 4 || w.size() == 8) && w[2] == "Nodes:";
  uint64_t ignored;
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

// At most 20 problems are listed, then a line saying that more were found.
struct Problems {
  std::vector<std::string> lines;
  void add(const std::string &text) {
    if (lines.size() < 20) lines.push_back(text);
    else if (lines.size() == 20) lines.push_back("... (further problems not shown)");
  }
  bool none() const { return lines.empty(); }
};

struct Results {
  std::map<uint64_t, Result> byId;
  uint64_t jobCount = 0;
  std::string jobCountWhere;  // the line that set jobCount
  Problems problems;
};

void takeLine(const std::string &label, int number, std::string line, Results &in) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return;
  std::string where = label + ":" + std::to_string(number);
  uint64_t id, total;
  Result r;
  std::string why;
  if (!parseResult(line, &id, &total, &r, &why)) {
    in.problems.add(where + ": malformed result line (" + why + "): " + line.substr(0, 120));
    return;
  }
  r.where = where;
  if (in.jobCount == 0) {
    in.jobCount = total;
    in.jobCountWhere = where;
  } else if (total != in.jobCount) {
    in.problems.add(where + ": result of a split into " + std::to_string(total) + " jobs, but " + in.jobCountWhere +
                    " is of one into " + std::to_string(in.jobCount));
    return;
  }
  auto [it, inserted] = in.byId.try_emplace(id, r);
  if (!inserted) in.problems.add(where + ": job " + std::to_string(id) + " is duplicated (first at " + it->second.where + ")");
}

// Reads every file ("-": standard input); false, after saying why, when one
// cannot be read.
bool readResults(const std::vector<std::string> &names, Results &in) {
  for (const std::string &name : names) {
    bool isStdin = name == "-";
    FILE *file = isStdin ? stdin : std::fopen(name.c_str(), "r");
    std::string label = isStdin ? "<stdin>" : name;
    if (!file) {
      std::fprintf(stderr, "perft-split --sum: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
      return false;
    }
    int readErrno = forEachLine(file, [&](int number, const std::string &line) { takeLine(label, number, line, in); });
    if (!isStdin) std::fclose(file);
    if (readErrno) {
      std::fprintf(stderr, "perft-split --sum: cannot read %s: %s\n", label.c_str(), std::strerror(readErrno));
      return false;
    }
  }
  return true;
}

void checkComplete(Results &in) {
  if (in.problems.none() && in.byId.empty()) in.problems.add("no result lines");
  if (!in.problems.none() || in.byId.size() >= in.jobCount) return;
  std::string missing;
  uint64_t expected = 1, shown = 0;
  auto show = [&](uint64_t id) { missing += ' ' + std::to_string(id); };
  for (auto &[id, r] : in.byId) {
    for (; expected < id && shown < 10; expected++, shown++) show(expected);
    expected = id + 1;
  }
  for (; expected <= in.jobCount && shown < 10; expected++, shown++) show(expected);
  in.problems.add(std::to_string(in.jobCount - in.byId.size()) + " of " + std::to_string(in.jobCount) +
                  " results are missing, among them job" + missing);
}

// Totals of deep counts pass 2^64 - 1 (perft 14 of the start position is
// 61885021521585529237), so the sums are kept in 128 bits.
__extension__ typedef unsigned __int128 Wide;

std::string decimal(Wide v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + (int)(v % 10)));
    v /= 10;
  } while (v);
  return digits;
}

// The sum of multiplicity x count and of the multiplicities, or a problem
// where either passes 2^128 - 1. The product of two 64-bit numbers always fits.
void addUp(Results &in, Wide &sum, Wide &sequences) {
  sum = sequences = 0;
  for (auto &[id, r] : in.byId) {
    if (__builtin_add_overflow(sum, (Wide)r.multiplicity * r.count, &sum)) {
      in.problems.add("the total exceeds " + decimal(~(Wide)0) + " (at " + r.where + ")");
      return;
    }
    if (__builtin_add_overflow(sequences, (Wide)r.multiplicity, &sequences)) {
      in.problems.add("the multiplicities add up past 2^128 - 1 (at " + r.where + ")");
      return;
    }
  }
}

}  // namespace

int runSum(int argc, char **argv) {
  std::vector<std::string> names(argv + 2, argv + argc);
  if (names.empty()) names.push_back("-");
  Results in;
  if (!readResults(names, in)) return 2;
  checkComplete(in);
  Wide sum = 0, sequences = 0;
  if (in.problems.none()) addUp(in, sum, sequences);
  if (!in.problems.none()) {
    std::fprintf(stderr, "perft-split --sum: results refused, no total printed:\n");
    for (const std::string &p : in.problems.lines) std::fprintf(stderr, "  %s\n", p.c_str());
    return 1;
  }
  std::printf("%s\n", decimal(sum).c_str());
  std::fprintf(stderr, "perft-split --sum: %zu results of %llu jobs, %s move sequences\n", in.byId.size(),
               (unsigned long long)in.jobCount, decimal(sequences).c_str());
  return 0;
}
