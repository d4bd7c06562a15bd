// The options of perft-suite, read strictly: a typing error is refused.
#include "suite/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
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

namespace perft {

namespace {

const OptionTable OPTIONS = {
    {"--depth", true}, {"--max-nodes", true}, {"--jobs", true}, {"--uci-moves"}, {"--uci", true},
    {"--perftree", true}, {"--json"}, {"--threads", true}, {"--hash", true}, {"--list"},
};

// Fills o; a refusal otherwise. Stops at --help or --version, leaving it in o.answer.
std::optional<UsageError> readArguments(int argc, char **argv, Options &o) {
  // Each worker writes its own copy of the hash table, so many more workers
  // than cores only use memory.
  int maxJobs = 4 * coresAvailable();
  for (int i = 1; i < argc; i++) {
    if (isHelpOrVersion(argv[i])) {
      o.answer = argv[i];
      return std::nullopt;
    }
    Argument a = readArgument(argc, argv, i, OPTIONS, Unknown::ONE_DASH);
    if (a.kind == Argument::MISSING_VALUE) return UsageError{a.missingValue()};
    if (a.kind == Argument::UNKNOWN_OPTION)
      return UsageError{unknownOption(a.text, optionNames(OPTIONS, {"--chess960", "--help", "--version"}))};
    if (a.kind == Argument::POSITIONAL) {
      if (o.path) return UsageError{"only one FILE is read"};
      o.path = a.text;
    } else if (isCountOption(a)) {
      if (auto error = setCountOption(a, o.count)) return UsageError{*error};
    } else if (a.is("--uci") || a.is("--perftree")) {
      std::string name = a.option->name, value = a.value;
      if (o.hasEngine) return UsageError{"only one engine is checked: one --uci or --perftree"};
      std::string why;
      if (!splitCommand(value, o.engine.command, why)) return UsageError{name + ": " + why};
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
        return UsageError{name + " \"" + clip(value) + "\" is not " +
                          (name == "--depth"  ? "a depth from 1 to " + std::to_string(MAX_DEPTH)
                       : name == "--jobs" ? "a number of jobs from 1 to " + std::to_string(maxJobs) + " (4 x the " +
                                                std::to_string(maxJobs / 4) + " cores; each worker needs about 40 MB, and with --threads or --hash its table besides)"
                                          : "a positive whole number")};
    } else {
      o.json |= a.is("--json");
      o.list |= a.is("--list");
      o.uciMoves |= a.is("--uci-moves");
    }
  }
  if (o.list) {
    if (o.path) return UsageError{"--list takes no FILE"};
    return std::nullopt;
  }
  if (!o.path) return UsageError{"no FILE given"};
  if (o.hasEngine && o.count.shared())
    return UsageError{"--threads and --hash are for perft's own counts; with --uci or --perftree the engine counts"};
  return std::nullopt;
}

}  // namespace

int readOptions(int argc, char **argv, Options &o) {
  // A refusal is a JSON document too when --json was asked for, wherever it stands.
  for (int i = 1; i < argc; i++) o.json = o.json || !std::strcmp(argv[i], "--json");
  if (auto refused = readArguments(argc, argv, o))
    return o.json ? unusable(o, {refused->message}) : usageError("perft-suite", refused->message);
  if (o.answer) return answerHelpOrVersion(o.answer, "perft-suite", USAGE, VERSION);
  if (o.list) return listSuites();
  o.file = findSuite(o.path);
  o.path = o.file.c_str();
  if (!o.jobs) o.jobs = std::max(1, coresAvailable() / o.count.threads);
  return -1;
}

}  // namespace perft
