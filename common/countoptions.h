// The long options of perft and perft-suite: --threads N and --hash SIZE,
// accepted anywhere among the other arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/commandline.h"
#include "perft/counter.h"
#include "position/position.h"

namespace perft {

inline constexpr int MAX_THREADS = 1024;

struct CountOptions {
  int threads = 1;
  uint64_t hashBytes = 0;  // 0: not given
  const char *hashText = nullptr;  // as given, for the error about its allocation
  uint64_t hashAskedBytes = 0;     // as given, before the rounding down
  // A run with more than one thread or a table size counts with the shared
  // table; any other run is exactly the single-thread one.
  bool shared() const { return threads > 1 || hashBytes; }
  // The size asked for, or that of a run that gives --threads alone.
  uint64_t tableBytes() const { return hashBytes ? hashBytes : Counter::DEFAULT_TABLE_BYTES; }
};

// Every core the process may run on (its affinity mask).
int coresAvailable();

// The values: a thread count from 1 to 1024, or 0 or "all" for every core of
// the affinity mask; a table size in MiB, or with the suffix M or G, rounded
// down to a power of two.
bool readThreadCount(const char *text, int *threads);
bool readTableSize(const char *text, uint64_t *bytes, uint64_t *asked = nullptr);

// Whether a is --threads or --hash, which every program that counts puts in
// its table of options.
bool isCountOption(const Argument &a);

// Reads the value of a, --threads or --hash, into options; otherwise the
// message naming the option and its bad value, that the caller prints.
std::optional<std::string> setCountOption(const Argument &a, CountOptions &options);

// The counter set to count as the options ask: on their threads over a
// shared table of their size, or on one thread with the classic table.
void configureCounter(Counter &counter, const CountOptions &options);

// Allocates the counter's shared table for a run with options; on failure
// prints the error about --hash (or the default size) and returns false.
// Refused before anything is allocated: workers processes (perft-suite's
// --jobs), each with such a table and its threads' stacks, that need more than
// the memory available. A size rounded down is said.
bool prepareSharedTable(Counter &counter, const CountOptions &options, const char *program, int workers = 1);

// The counter configured for options and its tables ready for the counts of
// pos up to depth (Counter::prepare), the shared table allocated first when
// pos is counted on threads; false, after the message, when it cannot be.
bool readyCounter(Counter &counter, const CountOptions &options, const Position &pos, int depth, const char *program);

}  // namespace perft
