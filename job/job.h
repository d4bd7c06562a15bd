// perft --job ID/JOBS MULTIPLICITY DEPTH FEN: one job line of perft-split,
// counted, and its result line "ID/JOBS MULTIPLICITY COUNT depth DEPTH", which
// names the depth so that perft-split --sum can refuse results of another.
#pragma once

// argv[1] is "--job". Returns the exit status: 0 counted, 1 refused.
int runJob(int argc, char **argv);
