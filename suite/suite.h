// What the units of perft-suite share: the options, the positions read from the
// file, and what counting each of them gave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/countoptions.h"
#include "common/epd.h"
#include "compare/options.h"
#include "perft/jobs.h"

struct Options {
  const char *path = nullptr;  // FILE, or the installed suite it names
  std::string file;            // that suite's path, which path points into
  bool list = false;           // --list: the installed suites
  int depth = MAX_DEPTH;
  uint64_t maxNodes = UINT64_MAX;
  int jobs = 0;
  bool json = false;
  bool uciMoves = false;  // divide lines in UCI text
  CountOptions count;     // --threads and --hash, for each worker
  // --uci or --perftree: the engine whose counts are checked, one for each
  // worker, instead of perft's own.
  bool hasEngine = false;
  EngineCommand engine;
};

struct Entry : EpdLine {
  int line;
  std::vector<int> depths;  // the depths to check, ascending
  uint64_t cost;            // the expected leaves of those depths, to start big positions first
};

struct Check {
  int depth;
  uint64_t expected, counted;
  bool overflowed;
  bool ok() const { return !overflowed && counted == expected; }
};

struct DivideLine {
  std::string move, uci;  // "Pe2-e4" and "e2e4"
  uint64_t count;
  bool overflowed;
};

struct Outcome {
  bool done = false;
  std::string error;  // set when the position could not be counted
  uint64_t ms = 0;
  std::vector<Check> checks;
  int divideDepth = 0;
  std::vector<DivideLine> divide;
  // With an engine: its last lines when it failed, and the report of the
  // descent to its fault (perft-compare's, text or JSON) when a count differed.
  std::vector<std::string> lastLines;
  std::string finding;
  // While the position is counted by threads: the depth under way, its
  // count's progress and the milliseconds it has taken, as last reported.
  int countingDepth = 0;
  ParallelProgress counting{};
  uint64_t countingMs = 0;
  int mismatches() const {
    int n = 0;
    for (const Check &c : checks) n += !c.ok();
    return n;
  }
  bool ok() const { return error.empty() && mismatches() == 0; }
};
