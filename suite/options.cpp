// The options of perft-suite, read strictly: a typing error is refused.
#include "suite/options.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/countoptions.h"
#include "common/output.h"
#include "common/suggest.h"
#include "common/toolargs.h"
#include "compare/process.h"
#include "suite/report.h"
#include "suite/suites.h"
#include "suite/usage.h"

namespace {

int cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// The engine of --uci or --perftree (name) from its command line; what is
// wrong with it, or "".
std::string takeEngine(const std::string &name, const std::string &value, Options &o) {
  if (o.hasEngine) return "only one engine is checked: one --uci or --perftree";
  std::string why;
  if (!splitCommand(value, o.engine.command, why)) return name + ": " + why;
  o.engine.perftree = name == "--perftree";
  o.engine.text = value;
  o.hasEngine = true;
  return "";
}

// The value of --depth, --jobs (at most maxJobs) or --max-nodes (name); what
// is wrong with it, or "".
std::string takeLimit(const std::string &name, const std::string &value, int maxJobs, Options &o) {
  uint64_t v = 0;
  bool ok = name == "--depth"  ? readBounded(value.c_str(), 1, MAX_DEPTH, &o.depth)
            : name == "--jobs" ? readBounded(value.c_str(), 1, maxJobs, &o.jobs)
                               : readUnsigned(value.c_str(), &v) && v > 0;
  if (name == "--max-nodes" && ok) o.maxNodes = v;
  if (ok) return "";
  return name + " \"" + clip(value) + "\" is not " +
         (name == "--depth"  ? "a depth from 1 to 32"
          : name == "--jobs" ? "a number of jobs from 1 to " + std::to_string(maxJobs) + " (4 x the " +
                                   std::to_string(maxJobs / 4) + " cores; each worker needs about 40 MB, and with --threads or --hash its table besides)"
                             : "a positive whole number");
}

}  // namespace

int readOptions(int argc, char **argv, Options &o) {
  // A refusal is a JSON document too when --json was asked for, wherever it stands.
  for (int i = 1; i < argc; i++) o.json = o.json || !std::strcmp(argv[i], "--json");
  auto refuse = [&](const std::string &message) {
    return o.json ? unusable(o, {message}) : usageError("perft-suite", message);
  };
  // Each worker writes its own copy of the hash table, so many more workers
  // than cores only use memory.
  int maxJobs = 4 * cores();
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (int status = answerHelpOrVersion(argv[i], "perft-suite", USAGE, VERSION); status >= 0) return status;
    if (a == "--json") {
      o.json = true;
      continue;
    }
    if (a == "--list") {
      o.list = true;
      continue;
    }
    if (a == "--uci-moves") {
      o.uciMoves = true;
      continue;
    }
    if (std::string name = a.substr(0, a.find('=')); name == "--uci" || name == "--perftree") {
      std::string value;
      if (a.size() > name.size()) value = a.substr(name.size() + 1);
      else if (i + 1 < argc) value = argv[++i];
      else return refuse(name + " needs a value");
      if (std::string why = takeEngine(name, value, o); !why.empty()) return refuse(why);
      continue;
    }
    std::string error;
    if (int taken = takeCountOption(argc, argv, i, o.count, error); taken != 0) {
      if (taken < 0) return refuse(error);
      continue;
    }
    std::string name = a, value;
    size_t eq = a.find('=');
    bool valued = a.rfind("--", 0) == 0 && (name = a.substr(0, eq), true) &&
                  (name == "--depth" || name == "--max-nodes" || name == "--jobs");
    if (valued) {
      if (eq != std::string::npos) value = a.substr(eq + 1);
      else if (i + 1 < argc) value = argv[++i];
      else return refuse(name + " needs a value");
      if (std::string why = takeLimit(name, value, maxJobs, o); !why.empty()) return refuse(why);
      continue;
    }
    if (a.size() > 1 && a[0] == '-')
      return refuse(unknownOption(a, {"--depth", "--max-nodes", "--jobs", "--uci-moves", "--uci", "--perftree", "--json",
                                      "--threads", "--hash", "--chess960", "--list", "--help", "--version"}));
    if (o.path) return refuse("only one FILE is read");
    o.path = argv[i];
  }
  if (o.list) {
    if (o.path) return refuse("--list takes no FILE");
    return listSuites();
  }
  if (!o.path) return refuse("no FILE given");
  if (o.hasEngine && o.count.shared())
    return refuse("--threads and --hash are for perft's own counts; with --uci or --perftree the engine counts");
  o.file = findSuite(o.path);
  o.path = o.file.c_str();
  if (!o.jobs) o.jobs = std::max(1, cores() / o.count.threads);
  return -1;
}
