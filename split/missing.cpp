// perft-split --missing JOBS [RESULTS...]: the job lines of JOBS that have no
// usable result, as they stand there, ready to be run again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/jobline.h"
#include "common/lines.h"
#include "common/output.h"
#include "common/printable.h"
#include "common/toolargs.h"
#include "split/results.h"
#include "split/split.h"

namespace perft {

namespace {

const char *TOOL = "perft-split --missing";

struct ListedJob {
  JobLine job;
  std::string text, where;  // the line as read, its line end included; "file:line"
};

// The job lines of the file, which must all be of one split; false after
// the message. status is the exit status then.
bool readJobs(const std::string &name, std::vector<ListedJob> &jobs, int &status) {
  FILE *file = name == "-" ? stdin : std::fopen(name.c_str(), "r");
  if (!file) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", TOOL, printable(name).c_str(), std::strerror(errno));
    status = 2;
    return false;
  }
  std::string why, problem;
  std::set<uint64_t> seen;
  bool read = forEachLine(
      file,
      [&](int number, const std::string &line) {
        std::string t = trim(line);
        if (!problem.empty() || t.empty() || t[0] == '#') return;
        std::string where = name + ":" + std::to_string(number);
        ListedJob listed;
        listed.text = line;
        listed.where = where;
        if (line.back() != '\n') {
          problem = where + ": the last line has no line end (the file was cut short)";
        } else if (!readJobLine(line, listed.job, why)) {
          problem = where + ": " + why;
        } else if (!jobs.empty() && (listed.job.id.jobs != jobs[0].job.id.jobs ||
                                     listed.job.id.digest != jobs[0].job.id.digest ||
                                     listed.job.depth != jobs[0].job.depth)) {
          problem = where + ": a job of another split than that of " + jobs[0].where;
        } else if (!seen.insert(listed.job.id.number).second) {
          problem = where + ": job " + std::to_string(listed.job.id.number) + " is listed twice";
        } else {
          jobs.push_back(listed);
        }
      },
      why);
  if (file != stdin) std::fclose(file);
  if (!read) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", TOOL, printable(name).c_str(), why.c_str());
    status = 2;
    return false;
  }
  if (problem.empty() && jobs.empty()) problem = name + " holds no job line";
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", TOOL, printable(problem).c_str());
    status = 1;
    return false;
  }
  return true;
}

// Results of another split than the jobs', or of a job with another
// multiplicity: "" when there are none.
std::string mismatch(const std::vector<ListedJob> &jobs, const ResultSet &in) {
  const JobLine &first = jobs[0].job;
  const SplitIdentity &s = in.split();
  std::string results = "the results (" + in.firstLine() + ")";
  if (s.digest != first.id.digest)
    return results + (s.digest.empty() ? " name no split" : " are of split @" + s.digest) + ", but the jobs (" +
           jobs[0].where + ")" + (first.id.digest.empty() ? " name none" : " are of split @" + first.id.digest);
  if (s.jobs != first.id.jobs)
    return results + " are of a split into " + std::to_string(s.jobs) + " jobs, but the jobs (" + jobs[0].where +
           ") of one into " + std::to_string(first.id.jobs);
  if (s.depth && s.depth != first.depth)
    return results + " are of depth " + std::to_string(s.depth) + ", but the jobs (" + jobs[0].where +
           ") of depth " + std::to_string(first.depth);
  for (const ListedJob &j : jobs)
    if (uint64_t m = in.multiplicityOf(j.job.id.number); m && m != j.job.multiplicity)
      return "job " + std::to_string(j.job.id.number) + " has multiplicity " + std::to_string(j.job.multiplicity) +
             " at " + j.where + ", but " + std::to_string(m) + " in the results";
  return "";
}

}  // namespace

int runMissing(int argc, char **argv) {
  if (argc < 3) return usageError("perft-split", "--missing needs JOBS, the file of job lines, and the result files");
  std::vector<std::string> names(argv + 3, argv + argc);
  if (names.empty()) names.push_back("-");
  for (const std::string &n : names)
    if (n == "-" && !std::strcmp(argv[2], "-"))
      return usageError("perft-split", "the jobs and the results cannot both be read from standard input");
  std::vector<ListedJob> jobs;
  int status = 0;
  if (!readJobs(argv[2], jobs, status)) return status;
  ResultSet in;
  in.skipCutLines = true;
  if (!readResultFiles(names, in, TOOL)) return 2;
  for (const std::string &note : in.notes) std::fprintf(stderr, "%s: warning: %s\n", TOOL, note.c_str());
  if (in.any() || !in.problems().empty()) {
    Wide sum, sequences;
    if (!in.total(sum, sequences) && !in.onlyMissing()) {
      std::fprintf(stderr, "%s: results refused, no job listed:\n", TOOL);
      for (const std::string &p : in.problems()) std::fprintf(stderr, "  %s\n", printable(p).c_str());
      return 1;
    }
    if (std::string why = mismatch(jobs, in); !why.empty()) {
      std::fprintf(stderr, "%s: %s; no job listed\n", TOOL, why.c_str());
      return 1;
    }
  }
  uint64_t listed = 0;
  for (const ListedJob &j : jobs)
    if (!in.usableResult(j.job.id.number)) {
      std::fputs(j.text.c_str(), stdout);
      listed++;
    }
  if (int failed = finishOutput(TOOL, 0)) return failed;
  std::fprintf(stderr, "%s: %llu of %zu jobs without a usable result\n", TOOL, (unsigned long long)listed,
               jobs.size());
  return 0;
}

}  // namespace perft
