// The two modes of perft-split, each a short list of steps over the units of
// its file.
#pragma once

#include "common/commandline.h"
#include "position/fen.h"

namespace perft {

// The options: --sum and --missing, the modes, stand first; --jobs anywhere.
inline const OptionTable SPLIT_OPTIONS = {
    {"--sum"}, {"--missing"}, {"--jobs", true, ", the number of jobs to aim at"}};

// perft-split DEPTH SPLIT FEN: the job lines. argv[1..] as given to the tool,
// the FEN read as reading says.
int runSplit(int argc, char **argv, FenOptions reading);

// perft-split --sum [FILE...]: the total of the result lines; exit status 3
// when all that is wrong is results missing.
int runSum(int argc, char **argv);

// perft-split --missing JOBS [RESULTS...]: the job lines without a usable
// result.
int runMissing(int argc, char **argv);

}  // namespace perft
