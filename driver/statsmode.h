// perft --stats: the statistics mode, its command line and its reports.
#pragma once

#include "position/fen.h"

namespace perft {

// args are the arguments after "--stats": [--json] [depth] [fen], the depth
// read as perft reads it (negative for divide), the FEN as reading says.
// Returns the exit status.
int runStats(int argc, char **argv, FenOptions reading);

}  // namespace perft
