// A worker process of perft-suite and the lines it reports in.
//
// A worker reads position indices from its command pipe and writes, for each,
// lines on its standard output (the result pipe): "C depth expected counted
// overflowed" per depth, "T ms", then on a mismatch "V depth" and one
// "M move ucimove count overflowed" per root move, and "E" at the end; "X why"
// when the position cannot be counted. Checking an engine, the C lines hold
// its counts, and for a mismatch "F line" lines hold perft-compare's report of
// where it goes wrong; an engine that failed gives "X why", then its last
// lines as "L line". While a depth is counted by threads,
// and the suite shows its progress, "P depth jobsdone jobs leaves ms" lines
// report that count's progress.
#pragma once

#include <string>
#include <vector>

#include "suite/suite.h"

namespace perft {

// Makes the workers started from now on count with threads over a shared
// table of their own, as the options ask.
void countWithThreads(const CountOptions &options);

// Makes the workers started from now on check the engine of command, one
// engine each, instead of counting; a report of a fault in JSON with json.
void checkEngine(const EngineCommand &command, bool json);

// Makes the workers started from now on report the progress of their
// threaded counts (the P lines).
void reportProgress(bool on);

// The worker's side: counts entries[index] for each index read from the
// command pipe, until it closes; then the process ends.
[[noreturn]] void workerLoop(int commands, const Entries &entries);

// The suite's side: reads one line of a worker into o; returns true on "E".
bool takeWorkerLine(const std::string &line, Outcome &o);

}  // namespace perft
