// The options of perft-suite, read strictly: a typing error is refused.
#include "suite/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/commandline.h"
#include "common/countoptions.h"
#include "common/output.h"
#include "common/suggest.h"
#include "common/toolargs.h"
#include "compare/process.h"
#include "suite/report.h"
#include "suite/suites.h"
#include "suite/usage.h"

namespace {

const OptionTable OPTIONS = {
    {"--depth", true}, {"--max-nodes", true}, {"--jobs", true}, {"--uci-moves"}, {"--uci", true},
    {"--perftree", true}, {"--json"}, {"--threads", true}, {"--hash", true}, {"--list"},
};

}  // namespace

int readOptions(int argc, char **argv, Options &o) {
  // A refusal is a JSON document too when --json was asked for, wherever it stands.
  for (int i = 1; i < argc; i++) o.json = o.json || !std::strcmp(argv[i], "--json");
  auto refuse = [&](const std::string &message) {
    return o.json ? unusable(o, {message}) : usageError("perft-suite", message);
  };
  // Each worker writes its own copy of the hash table, so many more workers
  // than cores only use memory.
  int maxJobs = 4 * coresAvailable();
  for (int i = 1; i < argc; i++) {
    if (int status = answerHelpOrVersion(argv[i], "perft-suite", USAGE, VERSION); status >= 0) return status;
    Argument a = readArgument(argc, argv, i, OPTIONS, Unknown::ONE_DASH);
    if (a.kind == Argument::MISSING_VALUE) return refuse(a.missingValue());
    if (a.kind == Argument::UNKNOWN_OPTION)
      return refuse(unknownOption(a.text, optionNames(OPTIONS, {"--chess960", "--help", "--version"})));
    if (a.kind == Argument::POSITIONAL) {
      if (o.path) return refuse("only one FILE is read");
      o.path = a.text;
    } else if (isCountOption(a)) {
      if (auto error = setCountOption(a, o.count)) return refuse(*error);
    } else if (a.is("--uci") || a.is("--perftree")) {
      std::string name = a.option->name, value = a.value;
      if (o.hasEngine) return refuse("only one engine is checked: one --uci or --perftree");
      std::string why;
      if (!splitCommand(value, o.engine.command, why)) return refuse(name + ": " + why);
      o.engine.perftree = a.is("--perftree");
      o.engine.text = value;
      o.hasEngine = true;
    } else if (a.option->takesValue) {
      std::string name = a.option->name, value = a.value;
      uint64_t v = 0;
      bool ok = name == "--depth"  ? readDepthValue(value.c_str(), 1, &o.depth)
                : name == "--jobs" ? readBounded(value.c_str(), 1, maxJobs, &o.jobs)
                                   : readUnsigned(value.c_str(), &v) && v > 0;
      if (name == "--max-nodes" && ok) o.maxNodes = v;
      if (!ok)
        return refuse(name + " \"" + clip(value) + "\" is not " +
                      (name == "--depth"  ? "a depth from 1 to 32"
                       : name == "--jobs" ? "a number of jobs from 1 to " + std::to_string(maxJobs) + " (4 x the " +
                                                std::to_string(maxJobs / 4) + " cores; each worker needs about 40 MB, and with --threads or --hash its table besides)"
                                          : "a positive whole number"));
    } else {
      o.json |= a.is("--json");
      o.list |= a.is("--list");
      o.uciMoves |= a.is("--uci-moves");
    }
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
  if (!o.jobs) o.jobs = std::max(1, coresAvailable() / o.count.threads);
  return -1;
}
