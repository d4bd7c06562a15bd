// perft --job ID/JOBS MULTIPLICITY DEPTH FEN: one job line of perft-split,
// counted, and its result line "ID/JOBS MULTIPLICITY COUNT depth DEPTH", which
// names the depth (and, in ID/JOBS@DIGEST, the split) so that perft-split --sum
// can refuse results of another.
// perft --job-file FILE INDEX [COUNT]: the same for lines INDEX to
// INDEX + COUNT - 1 of a file of job lines, each result as it is counted.
// Both take --threads, --hash and --output FILE.
#pragma once

#include "position/fen.h"

namespace perft {

// argv[1] is "--job" or "--job-file"; the FENs are read as reading says.
// Returns the exit status: 0 counted, 1 refused.
int runJob(int argc, char **argv, FenOptions reading);

}  // namespace perft
