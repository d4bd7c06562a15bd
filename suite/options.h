// The command line of perft-suite.
#pragma once

#include "suite/suite.h"

namespace perft {

// Fills o from the command line. Returns -1 when the run goes on, otherwise
// the exit status (0 after the usage was printed, 2 after a refusal).
int readOptions(int argc, char **argv, Options &o);

}  // namespace perft
