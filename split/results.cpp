// Reading and checking the result lines of perft-split --sum.
#include "split/results.h"

#include "common/toolargs.h"

namespace {

// "ID/JOBS MULTIPLICITY COUNT" from any worker, "ID/JOBS MULTIPLICITY COUNT
// depth D" from perft --job. An unusable result is one whose job can be
// named but whose count is missing or damaged: a worker that failed.
struct Parsed {
  uint64_t id = 0, jobs = 0, multiplicity = 0, count = 0;
  int depth = 0;  // 0: the line names no depth
  bool usable = false;
  std::string why;  // why the line is unusable or malformed
};

// False for a malformed line, one that cannot even name its job.
bool parse(const std::string &line, Parsed &p) {
  // Only blanks, tabs and printable ASCII belong to the grammar: a NUL or a
  // control byte inside a number would otherwise end it early.
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c >= 0x7f) {
      p.why = "it holds the byte " + std::to_string(c) + ", which no result line has";
      return false;
    }
  std::vector<std::string> w = words(line);
  if (w.empty()) return false;
  size_t slash = w[0].find('/');
  if (slash == std::string::npos || !readUnsigned(w[0].substr(0, slash).c_str(), &p.id) ||
      !readUnsigned(w[0].substr(slash + 1).c_str(), &p.jobs) || p.jobs == 0 || p.id == 0 || p.id > p.jobs) {
    p.why = "the first field \"" + clip(w[0]) + "\" is not ID/JOBS with 1 <= ID <= JOBS";
    return false;
  }
  if (w.size() < 2 || !readUnsigned(w[1].c_str(), &p.multiplicity) || p.multiplicity == 0) {
    p.why = w.size() < 2 ? "no multiplicity" : "the multiplicity \"" + clip(w[1]) + "\" is not a positive whole number";
    return false;
  }
  if (w.size() >= 3 && w[2] == "Nodes:") {
    p.why = "perft's summary line does not say which depth and mode it counted; let the worker run "
            "\"perft --job ID/JOBS MULTIPLICITY DEPTH FEN\"";
    return false;
  }
  bool tagged = w.size() == 5 && w[3] == "depth";
  if (w.size() != 3 && !tagged) {
    p.why = w.size() == 2 ? "no count (did the worker fail?)"
                          : "the fields after the multiplicity are neither COUNT nor \"COUNT depth D\"";
    return true;
  }
  if (!readUnsigned(w[2].c_str(), &p.count)) {
    p.why = "the count \"" + clip(w[2]) + "\" is not a whole number below 2^64";
    return true;
  }
  if (tagged && !readBounded(w[4].c_str(), 1, 32, &p.depth)) {
    p.why = "the depth \"" + clip(w[4]) + "\" is not a depth from 1 to 32";
    return true;
  }
  p.usable = true;
  return true;
}

}  // namespace

void ResultSet::problem(const std::string &text) {
  // At most 20 problems are listed, then a line saying that more were found.
  if (problemLines.size() < 20) problemLines.push_back(text);
  else if (problemLines.size() == 20) problemLines.push_back("... (further problems not shown)");
}

void ResultSet::take(const std::string &label, int number, std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return;
  std::string where = label + ":" + std::to_string(number);
  Parsed p;
  std::string shown = line.substr(0, 120);
  for (char &c : shown)
    if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7f) c = '?';
  if (!parse(line, p)) {
    problem(where + ": malformed result line (" + p.why + "): " + shown);
    return;
  }
  if (jobCount == 0) {
    jobCount = p.jobs;
    jobCountWhere = where;
  } else if (p.jobs != jobCount) {
    problem(where + ": result of a split into " + std::to_string(p.jobs) + " jobs, but " + jobCountWhere +
            " is of one into " + std::to_string(jobCount));
    return;
  }
  if (p.depth) {
    if (!depth) {
      depth = p.depth;
      depthWhere = where;
    } else if (p.depth != depth) {
      problem(where + ": a result of depth " + std::to_string(p.depth) + ", but " + depthWhere + " is of depth " +
              std::to_string(depth) + ": the jobs of one split all have the same depth");
      return;
    }
  }
  Result r;
  r.multiplicity = p.multiplicity;
  r.count = p.count;
  r.usable = p.usable;
  r.where = where;
  r.why = p.why;
  keep(p.id, r);
}

// A job's results: a usable one replaces an unusable one, whichever came
// first; the same usable result twice counts once; two that differ are refused.
void ResultSet::keep(uint64_t id, const Result &r) {
  auto [it, inserted] = byId.try_emplace(id, r);
  if (inserted) return;
  Result &old = it->second;
  std::string job = "job " + std::to_string(id);
  if (old.multiplicity != r.multiplicity) {
    problem(r.where + ": " + job + " has multiplicity " + std::to_string(r.multiplicity) + ", but " +
            std::to_string(old.multiplicity) + " at " + old.where);
  } else if (!r.usable) {
    if (!old.usable) return;
    replaced++;
  } else if (!old.usable) {
    replaced++;
    old = r;
  } else if (old.count != r.count) {
    problem(r.where + ": " + job + " counted " + std::to_string(r.count) + ", but " + std::to_string(old.count) +
            " at " + old.where);
  } else {
    repeated++;
  }
}

std::string decimal(Wide v) {
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + (int)(v % 10)));
    v /= 10;
  } while (v);
  return digits;
}

bool ResultSet::total(Wide &sum, Wide &sequences) {
  sum = sequences = 0;
  if (problemLines.empty() && byId.empty()) problem("no result lines");
  if (!problemLines.empty()) return false;
  for (auto &[id, r] : byId)
    if (!r.usable)
      problem(r.where + ": malformed result line (" + r.why + "), and no later result of job " + std::to_string(id));
  if (byId.size() < jobCount) {
    std::string missing;
    uint64_t expected = 1, shown = 0;
    auto show = [&](uint64_t id) { missing += ' ' + std::to_string(id); };
    for (auto &[id, r] : byId) {
      for (; expected < id && shown < 10; expected++, shown++) show(expected);
      expected = id + 1;
    }
    for (; expected <= jobCount && shown < 10; expected++, shown++) show(expected);
    problem(std::to_string(jobCount - byId.size()) + " of " + std::to_string(jobCount) +
            " results are missing, among them job" + missing);
  }
  if (!problemLines.empty()) return false;
  for (auto &[id, r] : byId) {
    // The product of two 64-bit numbers always fits in 128 bits.
    if (__builtin_add_overflow(sum, (Wide)r.multiplicity * r.count, &sum)) {
      problem("the total exceeds " + decimal(~(Wide)0) + " (at " + r.where + ")");
      return false;
    }
    if (__builtin_add_overflow(sequences, (Wide)r.multiplicity, &sequences)) {
      problem("the multiplicities add up past 2^128 - 1 (at " + r.where + ")");
      return false;
    }
  }
  return true;
}
