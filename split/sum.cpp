// perft-split --sum: the total of the workers' result lines, refused unless
// every job has exactly one usable result.
#include <cstdio>
#include <string>
#include <vector>

#include "common/output.h"
#include "common/printable.h"
#include "split/results.h"
#include "split/split.h"

namespace perft {

int runSum(int argc, char **argv) {
  std::vector<std::string> names(argv + 2, argv + argc);
  if (names.empty()) names.push_back("-");
  ResultSet in;
  if (!readResultFiles(names, in, "perft-split --sum")) return 2;
  Wide sum = 0, sequences = 0;
  if (!in.total(sum, sequences)) {
    std::fprintf(stderr, "perft-split --sum: results %s, no total printed:\n",
                 in.onlyMissing() ? "missing" : "refused");
    for (const std::string &p : in.problems()) std::fprintf(stderr, "  %s\n", printable(p).c_str());
    return in.onlyMissing() ? 3 : 1;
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

}  // namespace perft
