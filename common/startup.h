// Start-up of every program: the table builds in their fixed order, the depth
// argument, and the reading of the position with its checks against the rules
// of chess.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "position/fen.h"
#include "position/position.h"

namespace perft {

// Builds the tables every program reads, each layer's own from those below:
// the squares, the attacks, the keys, the standard castling rules. Run before
// the position is read. No count table is touched: a program that counts gets
// its tables ready through its Counter (perft/counter.h), so that one that
// only reads positions stays small.
void buildTables();

// Reads the depth argument as "%d" would: leading white space, an optional
// sign, digits. Returns false when it does not begin with an integer. The value
// saturates instead of overflowing, so that any text gives a defined result.
bool readDepth(const char *text, long long *value);

// Problems that put the position outside the rules of chess ("white has no
// king; ..."), written into out; empty when there are none.
void describeIllegalPosition(const Position &pos, char *out, int size);

// The en-passant square of a position no game reaches, or "": with the pawn
// of the double step back on its start square the side to move is in check,
// so the double step was played while the other side's king was attacked.
// Programs disagree on the counts of such positions. Not among the problems
// above, which some tools refuse: the counts here follow the rules all the same.
std::string describeImpossibleEnPassant(const Position &pos);

// Both kinds of problem (describeIllegalPosition's first), "; " between them;
// empty when there are none.
std::string describeOutsideRules(const Position &pos);

// The warnings about a reading, in the order they are said: the reader's
// (the unusual text, the castling rights dropped or replaced), then
// "position outside the rules of chess: " with the problems and the
// impossible en-passant square.
std::vector<std::string> positionNotes(const FenReading &read);

// Reads the FEN and says each of its notes (above) on standard error, a line
// each: prefix, "warning: " and the note, after the reader's own note
// (prefix, "note: ") when it took KQkq as Chess960 by itself, unless
// sayChess960 is false. Control characters are escaped. Nothing is said of a
// reading that failed: its error is the caller's to say.
FenReading loadPosition(const char *fen, FenOptions options, const std::string &prefix, bool sayChess960 = true);

// The same for a FEN from a command line: on the reader's error, the line
// errorPrefix, "invalid FEN: " and the error on standard error.
FenReading loadPositionOrSay(const char *fen, FenOptions options, const std::string &prefix,
                             const std::string &errorPrefix);

// Takes every --chess960 out of the command line (argc follows): the reading
// of castling rights as Chess960 when there was one. Every program accepts it
// anywhere.
FenOptions takeChess960Option(int &argc, char **argv);

// Milliseconds from a monotonic clock.
uint64_t tickCount();

}  // namespace perft
