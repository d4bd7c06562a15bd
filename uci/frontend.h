// perft --uci: perft as a UCI engine on standard input and output, for what
// drives an engine's "go perft N" (GUIs, test scripts, perft-compare).
#pragma once

// Answers commands until "quit" or the end of standard input. Returns the
// exit status, 0.
int runUciFrontEnd();
