// perft's named options, taken out of the command line before the two
// positional arguments (depth, FEN) are read, wherever they stand.
#pragma once

#include <string>

#include "common/countoptions.h"

struct DriverOptions {
  bool uci = false;       // --uci: the UCI front end on standard input and output
  bool uciMoves = false;  // --uci-moves: divide lines in UCI text
  bool playMoves = false; // --moves "m1 m2 ...": played from the FEN before counting
  std::string moves;
  CountOptions count;     // --threads N, --hash SIZE
};

// Removes the options it knows from argv (argc follows). Any other argument
// that starts with "--" is refused: it is never a depth or a FEN. Returns -1
// when the run goes on, otherwise the exit status after a message (1).
int takeDriverOptions(int &argc, char **argv, DriverOptions &o);
