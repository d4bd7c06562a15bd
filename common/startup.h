// Start-up of every program: the table builds in their fixed order, the depth
// argument, and the reading of the position with its checks against the rules
// of chess.
#pragma once

#include <cstdint>
#include <string>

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

// Reads the FEN into the position and, when the position is outside the rules
// of chess, says so on standard error: prefix, then "warning: position outside
// the rules of chess: " and the problems. Returns the reader's error, or
// nullptr when the FEN was read.
const char *loadPosition(const char *fen, const std::string &prefix);

// Milliseconds from a monotonic clock.
uint64_t tickCount();
