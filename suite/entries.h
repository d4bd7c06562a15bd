// Reading the positions of perft-suite's file.
#pragma once

#include <vector>

#include "suite/suite.h"

namespace perft {

// Reads every line of the file and chooses the depths to check; a position
// outside the rules of chess is warned about on the way. Returns -1 when the
// entries can be counted, otherwise the exit status of the refusal, which has
// been reported: 2 for unusable input, 1 when the memory to hold the file
// could not be had.
int readEntries(const Options &o, Entries &entries);

// The entries with depths to check, longest first, so that the last position
// to start is a short one.
std::vector<int> countingOrder(const Entries &entries);

}  // namespace perft
