// What the units of perft-suite share: the options, the positions read from the
// file, and what counting each of them gave.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/countoptions.h"
#include "common/epd.h"
#include "compare/options.h"
#include "perft/jobs.h"
#include "position/fen.h"

namespace perft {

struct Options {
  const char *path = nullptr;  // FILE, or the installed suite it names
  std::string file;            // that suite's path, which path points into
  bool list = false;           // --list: the installed suites
  const char *answer = nullptr;  // --help, -h or --version: answered instead of a run
  int depth = MAX_DEPTH;
  uint64_t maxNodes = UINT64_MAX;
  int jobs = 0;
  bool json = false;
  bool uciMoves = false;  // divide lines in UCI text
  CountOptions count;     // --threads and --hash, for each worker
  FenOptions reading;     // --chess960
  // --uci or --perftree: the engine whose counts are checked, one for each
  // worker, instead of perft's own.
  bool hasEngine = false;
  EngineCommand engine;
};

// A position of the file as the workers and the reports read it; expected and
// listed hold the depths to check only.
struct Entry : EpdLine {
  int line;
  std::vector<int> depths;  // the depths to check, ascending
  uint64_t cost;            // the expected leaves of those depths, to start big positions first
};

// The positions of the file, held compactly, so that a file of millions of
// lines fits in memory: about 40 bytes, the FEN's text and 8 bytes a depth to
// check each, in blocks rather than one array that doubles as it grows.
class Entries {
 public:
  void add(const Entry &e);
  size_t size() const { return stored.size(); }
  // How their FENs are read, by the file's reading and by each worker's.
  FenOptions reading;
  // The position as an Entry, made on each call.
  Entry operator[](size_t i) const;
  bool hasDepths(size_t i) const { return stored[i].depths != 0; }
  uint64_t cost(size_t i) const { return stored[i].cost; }
  // Gives back the memory, without allocating.
  void clear() {
    stored.clear();
    fens.clear();
    counts.clear();
  }

 private:
  struct Stored {
    uint64_t fenAt, countsAt, cost;
    uint32_t fenSize, depths;  // depths: bit d - 1 for depth d
    int line;
  };
  std::deque<Stored> stored;
  std::deque<char> fens;
  std::deque<uint64_t> counts;  // the expected counts of the depths to check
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

// The outcomes of the positions. A position that passed keeps only its time:
// its checks are the file's counts, made again when it is read; the others,
// and those being counted, keep everything.
class Outcomes {
 public:
  explicit Outcomes(size_t positions) : msOf(positions), state(positions) {}
  // The outcome of a position not yet finished, filled as its lines come.
  Outcome &open(int task) { return active[task]; }
  // Marks it done, and forgets what a position that passed need not keep.
  void close(int task, const Entry &e);
  bool done(int task) const { return state[task] != RUNNING; }
  // The outcome of a position, done or not.
  Outcome get(int task, const Entry &e) const;

 private:
  enum State : uint8_t { RUNNING, PASSED, KEPT };
  std::vector<uint64_t> msOf;
  std::vector<State> state;
  std::unordered_map<int, Outcome> active;
};

}  // namespace perft
