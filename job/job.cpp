// Jobs of perft-split, counted by perft.
#include "job/job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/countoptions.h"
#include "common/jobline.h"
#include "common/lines.h"
#include "common/output.h"
#include "common/progress.h"
#include "common/startup.h"
#include "common/toolargs.h"
#include "job/resultfile.h"
#include "movegen/movelist.h"
#include "perft/counter.h"
#include "position/fen.h"
#include "position/position.h"

namespace perft {

namespace {

struct JobArguments {
  bool file = false;           // --job-file
  std::vector<std::string> positional;
  CountOptions count;
  std::string output;          // --output FILE; empty: standard output
};

struct CountedJob {
  std::string id;     // as given, carried into the result line
  std::string where;  // "FILE:LINE: " of a job file's line
  JobLine line;
};

int refuse(const char *tool, const std::string &why) {
  std::fprintf(stderr, "%s: %s\n", tool, why.c_str());
  return 1;
}

// Fills a from argv[2..]; the options may stand anywhere. A refusal otherwise.
std::optional<UsageError> readArguments(int argc, char **argv, JobArguments &a) {
  static const OptionTable OPTIONS = {
      {"--threads", true}, {"--hash", true}, {"--output", true, ", the file of the results"}};
  for (int i = 2; i < argc; i++) {
    Argument arg = readArgument(argc, argv, i, OPTIONS, Unknown::TWO_DASHES);
    if (arg.kind == Argument::MISSING_VALUE) return UsageError{arg.missingValue()};
    if (arg.kind == Argument::UNKNOWN_OPTION) return UsageError{"unknown option " + clip(arg.text)};
    if (arg.kind == Argument::POSITIONAL) {
      a.positional.push_back(arg.text);
    } else if (isCountOption(arg)) {
      if (auto error = setCountOption(arg, a.count)) return UsageError{*error};
    } else {
      a.output = arg.value;
      if (a.output.empty()) return UsageError{arg.missingValue()};
    }
  }
  return std::nullopt;
}

// perft --job's four fields.
int readJobArguments(const JobArguments &a, const char *tool, std::vector<CountedJob> &jobs) {
  const std::vector<std::string> &p = a.positional;
  if (p.size() > 4)
    return refuse(tool, std::to_string(p.size() - 4) + " argument" + (p.size() == 5 ? "" : "s") +
                            " after the FEN, from \"" + clip(p[4]) +
                            "\": a job line has four fields, ID/JOBS, MULTIPLICITY, DEPTH and FEN (quote the FEN)");
  if (p.size() != 4) return refuse(tool, "ID/JOBS, MULTIPLICITY, DEPTH and FEN are needed, the four fields of a job line");
  CountedJob job;
  std::string why;
  if (!readJobFields(p[0], p[1], p[2], job.line, why)) return refuse(tool, why);
  job.id = p[0];
  job.line.fen = p[3];
  jobs.push_back(job);
  return -1;
}

// perft --job-file's lines INDEX..INDEX + COUNT - 1, those past the end of
// the file left out.
int readJobFile(const JobArguments &a, const char *tool, std::vector<CountedJob> &jobs) {
  const std::vector<std::string> &p = a.positional;
  if (p.size() < 2 || p.size() > 3) return refuse(tool, "FILE and INDEX are needed, and at most a COUNT after them");
  uint64_t first, count = 1;
  if (!readUnsigned(p[1].c_str(), &first) || first == 0)
    return refuse(tool, "INDEX \"" + clip(p[1]) + "\" is not a line number (1 for the first line)");
  if (p.size() == 3 && (!readUnsigned(p[2].c_str(), &count) || count == 0))
    return refuse(tool, "COUNT \"" + clip(p[2]) + "\" is not a positive whole number");
  FILE *in = p[0] == "-" ? stdin : std::fopen(p[0].c_str(), "r");
  if (!in) return refuse(tool, "cannot read " + p[0] + ": " + std::strerror(errno));
  std::string why, problem;
  uint64_t last = first + count - 1 < first ? UINT64_MAX : first + count - 1, lines = 0;
  bool read = forEachLine(
      in,
      [&](int number, const std::string &text) {
        lines = (uint64_t)number;
        if (lines < first || lines > last || !problem.empty()) return;
        std::string where = p[0] + ":" + std::to_string(number) + ": ";
        CountedJob job;
        if (text.back() != '\n') {
          problem = where + "the last line has no line end: the file was cut short";
        } else if (!readJobLine(text, job.line, why)) {
          problem = where + why;
        } else {
          job.id = text.substr(0, text.find('\t'));
          job.where = where;
          jobs.push_back(job);
        }
      },
      why);
  if (in != stdin) std::fclose(in);
  if (!read) return refuse(tool, "cannot read " + p[0] + ": " + why);
  if (!problem.empty()) return refuse(tool, problem);
  if (first > lines)
    return refuse(tool, "INDEX " + std::to_string(first) + " is past the end of " + p[0] + ", which has " +
                            std::to_string(lines) + (lines == 1 ? " line" : " lines"));
  return -1;
}

// The count of one job on the threads the options give it.
bool countJob(Counter &counter, const CountedJob &job, FenOptions reading, const CountOptions &options,
              uint64_t &leaves) {
  // Read once more, quietly: its warnings were given before the first count.
  Position pos = readFen(job.line.fen.c_str(), reading).position;
  int depth = job.line.depth;
  if (!readyCounter(counter, options, pos, depth, "perft")) return false;
  CountProgress progress;
  progress.depth = depth;
  progress.foresee = [&counter, &pos, depth] { return foreseeLeaves(counter, pos, depth); };
  CountRequest request;
  if (counter.threadsFor(pos)) request.progress = progress.sink();
  CountResult result = counter.count(pos, depth, request);
  progress.clear();
  if (result.overflowed) {
    std::fprintf(stderr, "perft: %s\n", COUNT_TOO_LARGE);
    return false;
  }
  leaves = result.leaves;
  return true;
}

}  // namespace

int runJob(int argc, char **argv, FenOptions reading) {
  JobArguments a;
  a.file = !std::strcmp(argv[1], "--job-file");
  const char *tool = a.file ? "perft --job-file" : "perft --job";
  if (auto refused = readArguments(argc, argv, a)) return refuse(tool, refused->message);
  std::vector<CountedJob> jobs;
  if (int status = a.file ? readJobFile(a, tool, jobs) : readJobArguments(a, tool, jobs); status >= 0) return status;
  buildTables();
  // Every FEN is read before the first count, so that a bad line is refused
  // at once rather than after hours.
  for (const CountedJob &job : jobs) {
    std::string prefix = std::string(tool) + ": " + job.where;
    if (!loadPositionOrSay(job.line.fen.c_str(), reading, prefix, a.file ? prefix : "").ok()) return 1;
  }
  ResultFile output;
  std::string why;
  if (!a.output.empty() && !output.open(a.output, why)) return refuse(tool, why);
  FILE *out = a.output.empty() ? stdout : output.stream();
  Counter counter;
  for (const CountedJob &job : jobs) {
    uint64_t leaves;
    if (!countJob(counter, job, reading, a.count, leaves)) return a.output.empty() ? finishOutput("perft", 1) : 1;
    std::fputs(resultLineText(job.id, job.line.multiplicity, leaves, job.line.depth).c_str(), out);
    // A task that is killed keeps the lines it finished on standard output.
    if (a.output.empty() && !flushOutput("perft")) return 1;
  }
  if (a.output.empty()) return finishOutput("perft", 0);
  if (!output.commit(why)) return refuse(tool, why);
  return finishOutput("perft", 0);
}

}  // namespace perft
