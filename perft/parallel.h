// The shared table as the walk's table: the leaves of a job of a threaded
// count, and the table fitted to a count.
#pragma once

#include <cstdint>

#include "perft/jobs.h"

namespace perft {

// Makes the shared table's part in use (perft/table.h) no larger than a count
// of `depth` plies below pos can fill, foreseen from the
// positions of the first plies; the whole table when the foresight is not
// smaller. Called once before the counts of a run, so that those of the
// per-depth mode meet each other's entries.
void fitSharedTable(const Position &pos, int depth);

// The two keys of pos in the shared table, placement being its placement key
// under the second key table (placementVerifyKey).
void sharedKeys(const Position &pos, uint64_t placement, int side, int depth, uint64_t &key, uint64_t &verify);

// The leaves `depth` (>= 1) plies below the state's position, counted on the
// calling thread with the shared table; the state's placement must be that of
// its position.
uint64_t countShared(CountState &state, int side, int depth);

}  // namespace perft
