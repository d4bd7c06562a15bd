// Reading --threads and --hash, and making the table they ask for.
#include "common/countoptions.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/toolargs.h"
#include "movegen/movelist.h"

namespace perft {

// Turns the texts of --threads and --hash into a CountOptions and gets the shared table ready for
// the run. takeCountOption handles one option at a time and passes its value to readThreadCount or
// readTableSize, which write nothing when they refuse a text. prepareSharedTable then weighs
// tables and thread stacks against the available memory before it allocates, and countingThreads
// decides for each position whether the threads are used. The core count comes from the affinity
// mask and is 1 when the mask cannot be read.
int coresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
  return 1;
}

bool readThreadCount(const char *text, int *threads) {
  if (!std::strcmp(text, "all")) {
    *threads = coresAvailable();
    return true;
  }
  const char *end;
  uint64_t v;
  // The bound is tested while v is still 64 bits wide, so the cast to int cannot truncate. 0
  // passes here and stands for every core.
  if (!readDigits(text, &end, &v) || *end || v > MAX_THREADS) return false;
  *threads = v ? (int)v : coresAvailable();
  return true;
}

bool readTableSize(const char *text, uint64_t *bytes, uint64_t *asked) {
  const char *end;
  uint64_t v;
  if (!readDigits(text, &end, &v) || v == 0) return false;
  int shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30, end++;
  else if (*end == 'M' || *end == 'm') end++;
  if (*end || v > (UINT64_MAX >> shift)) return false;
  *bytes = Counter::tableSize(v << shift);
  if (asked) *asked = v << shift;
  return true;
}

namespace {

bool refuse(const char *program, const std::string &what) {
  std::fprintf(stderr, "%s: %s\n", program, what.c_str());
  return false;
}

}  // namespace

bool isCountOption(const Argument &a) { return a.is("--threads") || a.is("--hash"); }

std::optional<std::string> setCountOption(const Argument &a, CountOptions &options) {
  if (a.is("--threads")) {
    if (!readThreadCount(a.value, &options.threads))
      return "--threads " + clip(a.value) + ": not a thread count (1 to 1024, or 0 or all for every core)";
  } else {
    if (!readTableSize(a.value, &options.hashBytes, &options.hashAskedBytes))
      return "--hash " + clip(a.value) + ": not a table size (MiB, or a number with M or G)";
    options.hashText = a.value;
  }
  return std::nullopt;
}

void configureCounter(Counter &counter, const CountOptions &options) {
  counter.configure(options.threads, options.tableBytes(), options.hashBytes != 0);
}

bool prepareSharedTable(Counter &counter, const CountOptions &options, const char *program, int workers) {
  configureCounter(counter, options);
  MemoryNeed m = counter.memoryNeed(workers);
  uint64_t bytes = m.tableBytes, threads = m.threads, available = m.availableBytes, need = m.needBytes;
  std::string size = options.hashText ? clip(options.hashText) : std::to_string(bytes >> 20);
  if (m.exceedsMemory()) {
    std::string what = "a table of " + std::to_string(bytes >> 20) + " MiB and " + std::to_string(threads) +
                       (threads == 1 ? " thread's stack" : " threads' stacks") + " of " +
                       std::to_string(m.stackBytes >> 20) + " MiB";
    if (workers > 1) what = std::to_string(workers) + " workers, each with " + what + ",";
    return refuse(program, "--hash " + size + " with --threads " + std::to_string(threads) +
                               (workers > 1 ? " and --jobs " + std::to_string(workers) : "") + ": " + what +
                               " need " + std::to_string(need >> 20) + " MiB, more than the " +
                               std::to_string(available >> 20) + " MiB of memory available");
  }
  if (counter.allocateTable()) {
    if (options.hashBytes && options.hashAskedBytes != bytes)
      std::fprintf(stderr, "%s: warning: --hash %s is rounded down to %llu MiB, a power of two\n", program,
                   size.c_str(), (unsigned long long)(bytes >> 20));
    return true;
  }
  // The figures say whether the machine or a limit of the process refused it.
  std::string why = bytes > available ? ": more than the " + std::to_string(available >> 20) +
                                            " MiB of memory available"
                                      : ", though " + std::to_string(available >> 20) +
                                            " MiB of memory are available (a limit of the process, ulimit -v?)";
  return refuse(program, "--hash " + size + ": a table of " + std::to_string(bytes >> 20) +
                             " MiB cannot be allocated" + why);
}

bool readyCounter(Counter &counter, const CountOptions &options, const Position &pos, int depth,
                  const char *program) {
  configureCounter(counter, options);
  if (counter.threadsFor(pos) && !counter.hasTable() && !prepareSharedTable(counter, options, program)) return false;
  counter.prepare(pos, depth);
  return true;
}

}  // namespace perft
