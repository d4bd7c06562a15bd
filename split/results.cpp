// Reading and checking the result lines of perft-split --sum and --missing.
#include "split/results.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/jobline.h"
#include "common/lines.h"
#include "common/printable.h"
#include "common/toolargs.h"

namespace perft {

namespace {

// "ID/JOBS[@DIGEST] MULTIPLICITY COUNT" from any worker, "ID/JOBS[@DIGEST]
// MULTIPLICITY COUNT depth D" from perft --job. An unusable result is one
// whose job can be named but whose count is missing or damaged: a worker
// that failed.
struct Parsed {
  JobId id;
  uint64_t multiplicity = 0, count = 0;
  int depth = 0;  // 0: the line names no depth
  bool usable = false, failed = false;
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
  if (!readJobId(w[0], p.id, p.why)) {
    p.why = "the first field " + p.why;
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
  if (w.size() == 2) {
    p.failed = true;
    p.why = "no count (did the worker fail?)";
    return true;
  }
  if (w.size() != 3 && !tagged) {
    p.why = "the fields after the multiplicity are neither COUNT nor \"COUNT depth D\"";
    return true;
  }
  if (!readUnsigned(w[2].c_str(), &p.count)) {
    p.why = "the count \"" + clip(w[2]) + "\" is not a whole number below 2^64";
    return true;
  }
  if (tagged && !readDepthValue(w[4].c_str(), 1, &p.depth)) {
    p.why = "the depth \"" + clip(w[4]) + "\" is not a depth from 1 to " + std::to_string(MAX_DEPTH);
    return true;
  }
  p.usable = true;
  return true;
}

std::string splitName(const std::string &digest) { return "split @" + digest; }

}  // namespace

void ResultSet::problem(const std::string &text) {
  // At most 20 problems are listed, then a line saying that more were found.
  if (problemLines.size() < 20) problemLines.push_back(text);
  else if (problemLines.size() == 20) problemLines.push_back("... (further problems not shown)");
}

// The first line of another split is named; those after it are counted. A
// line without a count names no depth either: the first line with one says
// whether the results name their depth.
bool ResultSet::sameSplit(const SplitIdentity &s, bool counted, const std::string &where) {
  if (identityWhere.empty()) {
    identity = s;
    identityWhere = where;
  }
  if (counted && depthWhere.empty()) {
    identity.depth = s.depth;
    depthWhere = where;
  }
  const SplitIdentity &first = identity;
  std::string why;
  if (s.digest != first.digest) {
    if (s.digest.empty() || first.digest.empty()) {
      const std::string &named = s.digest.empty() ? first.digest : s.digest;
      why = std::string(s.digest.empty() ? "a result that names no split" : "a result of " + splitName(named)) +
            ", but " + identityWhere + (first.digest.empty() ? " names none" : " is of " + splitName(named)) +
            ": results that name their split (ID/JOBS@DIGEST) and results that do not are not mixed";
    } else {
      why = "a result of " + splitName(s.digest) + ", but " + identityWhere + " is of " + splitName(first.digest);
    }
  } else if (s.jobs != first.jobs) {
    why = "result of a split into " + std::to_string(s.jobs) + " jobs, but " + identityWhere + " is of one into " +
          std::to_string(first.jobs);
  } else if (!counted) {
    return true;
  } else if (!s.depth != !first.depth) {
    why = std::string(s.depth ? "a result that names its depth" : "a result without \"depth D\"") + ", but " +
          depthWhere + (first.depth ? " names depth " + std::to_string(first.depth) : " names none") +
          ": results of perft --job and of another kind of worker are not mixed";
  } else if (s.depth != first.depth) {
    why = "a result of depth " + std::to_string(s.depth) + ", but " + depthWhere + " is of depth " +
          std::to_string(first.depth) + ": the jobs of one split all have the same depth";
  } else {
    return true;
  }
  if (otherSplits++ == 0) problem(where + ": " + why);
  return false;
}

void ResultSet::take(const std::string &label, int number, std::string line) {
  bool ended = !line.empty() && line.back() == '\n';
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#') return;
  std::string where = label + ":" + std::to_string(number);
  std::string shown = line.substr(0, 120);
  for (char &c : shown)
    if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7f) c = '?';
  std::string cut = where + ": the last line has no line end (the file was cut short): " + shown;
  if (!ended && skipCutLines) {
    notes.push_back(cut + "; read as no result");
    return;
  }
  Parsed p;
  if (!parse(line, p)) {
    problem(where + ": malformed result line (" + p.why + "): " + shown);
    return;
  }
  // Its count may have lost digits, or its depth field.
  if (!ended) {
    problem(cut);
    return;
  }
  if (!sameSplit({p.id.jobs, p.id.digest, p.depth}, p.usable, where)) return;
  Result r;
  r.multiplicity = p.multiplicity;
  r.count = p.count;
  r.usable = p.usable;
  r.failed = p.failed;
  r.where = where;
  r.why = p.why;
  keep(p.id.number, r);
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

uint64_t ResultSet::missingCount() const {
  uint64_t usable = 0;
  for (auto &[id, r] : byId) usable += r.usable;
  return identity.jobs - usable;
}

std::vector<uint64_t> ResultSet::missing(size_t limit) const {
  std::vector<uint64_t> ids;
  uint64_t expected = 1;
  for (auto &[id, r] : byId) {
    for (; expected < id && ids.size() < limit; expected++) ids.push_back(expected);
    if (!r.usable && ids.size() < limit) ids.push_back(id);
    expected = id + 1;
  }
  for (; expected <= identity.jobs && ids.size() < limit; expected++) ids.push_back(expected);
  return ids;
}

bool ResultSet::usableResult(uint64_t id) const {
  auto it = byId.find(id);
  return it != byId.end() && it->second.usable;
}

uint64_t ResultSet::multiplicityOf(uint64_t id) const {
  auto it = byId.find(id);
  return it == byId.end() ? 0 : it->second.multiplicity;
}

bool ResultSet::total(Wide &sum, Wide &sequences) {
  sum = sequences = 0;
  if (problemLines.empty() && byId.empty()) {
    // Every result is missing: no worker has written one yet.
    problem("no result lines");
    missingProblems = problemLines.size();
    return false;
  }
  if (otherSplits > 1)
    problem(std::to_string(otherSplits - 1) + " more result line(s) of other splits after the first named");
  if (!problemLines.empty()) return false;
  for (auto &[id, r] : byId)
    if (!r.usable && !r.failed)
      problem(r.where + ": malformed result line (" + r.why + "), and no later result of job " + std::to_string(id));
  size_t refused = problemLines.size();
  if (uint64_t absent = missingCount()) {
    // A rerun of the jobs gives these results: a problem of its own kind.
    for (auto &[id, r] : byId)
      if (r.failed && !r.usable)
        problem(r.where + ": job " + std::to_string(id) + "'s result has no count (did the worker fail?), and no "
                "later result of it");
    std::string text = std::to_string(absent) + " of " + std::to_string(identity.jobs) + " results are missing";
    if (absent <= 20) {
      text += absent == 1 ? ": job" : ": jobs";
      for (uint64_t id : missing(20)) text += ' ' + std::to_string(id);
    } else {
      text += "; perft-split --missing JOBS RESULTS... prints their job lines, to be run again";
    }
    problem(text);
    if (refused == 0) missingProblems = problemLines.size();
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

bool readResultFiles(const std::vector<std::string> &names, ResultSet &in, const char *tool) {
  for (const std::string &name : names) {
    bool isStdin = name == "-";
    FILE *file = isStdin ? stdin : std::fopen(name.c_str(), "r");
    std::string label = isStdin ? "<stdin>" : name;
    if (!file) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, printable(name).c_str(), std::strerror(errno));
      return false;
    }
    std::string why;
    bool read = forEachLine(file, [&](int number, const std::string &line) { in.take(label, number, line); }, why);
    if (!isStdin) std::fclose(file);
    if (!read) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, printable(label).c_str(), why.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace perft
