// perft --uci: perft as a UCI engine on standard input and output, for what
// drives an engine's "go perft N" (GUIs, test scripts, perft-compare).
#pragma once

#include "position/fen.h"

namespace perft {

// Answers commands until "quit" or the end of standard input. Returns the
// exit status: 0, or 1 when standard input could not be read or standard
// output not written. reading is the FEN reading until UCI_Chess960 is set.
int runUciFrontEnd(FenOptions reading);

}  // namespace perft
