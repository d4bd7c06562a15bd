// The options of perft-suite, read strictly: a typing error is refused.
#include "suite/options.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/toolargs.h"

namespace {

const char *USAGE =
    "usage: perft-suite FILE [--depth N] [--max-nodes N] [--jobs N] [--uci-moves] [--json]\n"
    "\n"
    "Checks the perft counts listed in FILE, one position per line:\n"
    "  FEN ;D1 20 ;D2 400 ;D3 8902\n"
    "(blank lines and lines starting with # are skipped; the FEN has 4 to 6\n"
    "fields). Every listed count is checked unless limited:\n"
    "  --depth N      only the counts of depths 1..N\n"
    "  --max-nodes N  only up to the deepest listed count that is at most N\n"
    "  --jobs N       worker processes (default: the number of cores)\n"
    "  --uci-moves    divide lines in UCI text (e2e4, e1g1, e7e8q)\n"
    "  --json         one JSON report on standard output instead of the text\n"
    "One line per position as it finishes (ok / FAIL, depths checked, time);\n"
    "a mismatch shows the depth, the expected and the counted value, and the\n"
    "count below each root move at the shallowest mismatching depth. A\n"
    "progress line goes to standard error when it is a terminal.\n"
    "\n"
    "Exit status: 0 every count matches; 1 a count differs or a position could\n"
    "not be counted; 2 unusable arguments or input (nothing is counted).\n";

int defaultJobs() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

int readOptions(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (a == "--json") {
      o.json = true;
      continue;
    }
    if (a == "--uci-moves") {
      o.uciMoves = true;
      continue;
    }
    std::string name = a, value;
    size_t eq = a.find('=');
    bool valued = a.rfind("--", 0) == 0 && (name = a.substr(0, eq), true) &&
                  (name == "--depth" || name == "--max-nodes" || name == "--jobs");
    if (valued) {
      if (eq != std::string::npos) value = a.substr(eq + 1);
      else if (i + 1 < argc) value = argv[++i];
      else return usageError("perft-suite", name + " needs a value");
      uint64_t v = 0;
      bool ok = name == "--depth"  ? readBounded(value.c_str(), 1, MAX_DEPTH, &o.depth)
                : name == "--jobs" ? readBounded(value.c_str(), 1, 4096, &o.jobs)
                                   : readUnsigned(value.c_str(), &v) && v > 0;
      if (name == "--max-nodes" && ok) o.maxNodes = v;
      if (!ok)
        return usageError("perft-suite", name + " \"" + clip(value) + "\" is not " +
                          (name == "--depth" ? "a depth from 1 to 32"
                           : name == "--jobs" ? "a number of jobs from 1 to 4096"
                                              : "a positive whole number"));
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return usageError("perft-suite", "unknown option \"" + clip(a) + "\"");
    if (o.path) return usageError("perft-suite", "only one FILE is read");
    o.path = argv[i];
  }
  if (!o.path) return usageError("perft-suite", "no FILE given");
  if (!o.jobs) o.jobs = defaultJobs();
  return -1;
}
