// perft-split --sum: the total of the workers' result lines, refused unless
// every job has exactly one usable result.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/lines.h"
#include "common/output.h"
#include "common/printable.h"
#include "split/results.h"
#include "split/split.h"

namespace {

// Reads every file ("-": standard input); false, after saying why, when one
// cannot be read.
bool readResults(const std::vector<std::string> &names, ResultSet &in) {
  for (const std::string &name : names) {
    bool isStdin = name == "-";
    FILE *file = isStdin ? stdin : std::fopen(name.c_str(), "r");
    std::string label = isStdin ? "<stdin>" : name;
    if (!file) {
      std::fprintf(stderr, "perft-split --sum: cannot read %s: %s\n", printable(name).c_str(), std::strerror(errno));
      return false;
    }
    std::string why;
    bool read = forEachLine(file, [&](int number, const std::string &line) { in.take(label, number, line); }, why);
    if (!isStdin) std::fclose(file);
    if (!read) {
      std::fprintf(stderr, "perft-split --sum: cannot read %s: %s\n", printable(label).c_str(), why.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int runSum(int argc, char **argv) {
  std::vector<std::string> names(argv + 2, argv + argc);
  if (names.empty()) names.push_back("-");
  ResultSet in;
  if (!readResults(names, in)) return 2;
  Wide sum = 0, sequences = 0;
  if (!in.total(sum, sequences)) {
    std::fprintf(stderr, "perft-split --sum: results refused, no total printed:\n");
    for (const std::string &p : in.problems()) std::fprintf(stderr, "  %s\n", printable(p).c_str());
    return 1;
  }
  std::printf("%s\n", decimal(sum).c_str());
  if (int status = finishOutput("perft-split --sum", 0)) return status;
  std::string notes;
  if (in.replaced) notes += ", " + std::to_string(in.replaced) + " unusable result(s) replaced by reruns";
  if (in.repeated) notes += ", " + std::to_string(in.repeated) + " result(s) given twice, counted once";
  std::fprintf(stderr, "perft-split --sum: %zu results of %llu jobs, %s move sequences%s\n", in.results(),
               (unsigned long long)in.jobs(), decimal(sequences).c_str(), notes.c_str());
  return 0;
}
