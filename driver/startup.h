// Start-up: the table builds in their fixed order, the command line, and the
// checks of a position against the rules of chess.
#pragma once

#include <cstdint>

// Builds every table and clears the hash table, in the order the later builds
// depend on. Run once, before the position is read.
void buildTables();

// Reads the depth argument as "%d" would: leading white space, an optional
// sign, digits. Returns false when it does not begin with an integer. The value
// saturates instead of overflowing, so that any text gives a defined result.
bool readDepth(const char *text, long long *value);

// Problems that put the position outside the rules of chess ("white has no
// king; ..."), written into out; empty when there are none.
void describeIllegalPosition(char *out, int size);

// Milliseconds from a monotonic clock.
uint64_t tickCount();
