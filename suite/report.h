// What perft-suite prints: a line per position as it finishes, and the closing
// summary, as text or as one JSON report.
#pragma once

#include <string>
#include <vector>

#include "suite/suite.h"

namespace perft {

// The line of a finished position, and below it what failed.
void printOutcome(const Options &opt, const Entry &e, const Outcome &o);

// The closing report, as text or JSON as the options say. Returns the exit
// status: 1 when a position failed, else 0.
int printSummary(const Options &o, const Entries &entries, const Outcomes &outcomes, double seconds);

// Refuses the input: the messages on standard error, and with --json a report
// saying so. Returns the exit status, 2.
int unusable(const Options &o, const std::vector<std::string> &messages);

}  // namespace perft
