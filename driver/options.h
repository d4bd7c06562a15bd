// perft's named options, taken out of the command line before the two
// positional arguments (depth, FEN) are read, wherever they stand; the
// statistics mode reads its own through the same reader.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/commandline.h"
#include "common/countoptions.h"
#include "position/fen.h"
#include "position/position.h"

namespace perft {

// The modes named by the first argument, each reading the arguments after it
// with a table of its own; --uci and --perftree, which may stand anywhere,
// are flags of the plain count's table.
inline const OptionTable FIRST_MODES = {{"--stats"}, {"--job"}, {"--job-file"}};

struct DriverOptions {
  bool uci = false;       // --uci: the UCI front end on standard input and output
  bool uciMoves = false;  // --uci-moves: divide lines in UCI text
  bool playMoves = false; // --moves "m1 m2 ...": played from the FEN before counting
  std::string moves;
  bool perftree = false;  // --perftree: the perftree tool's script protocol
  bool sort = false;      // --sort: divide lines in the order of their UCI text
  bool json = false;      // --json, of the statistics mode
  CountOptions count;     // --threads N, --hash SIZE
};

// The options each mode knows besides --threads and --hash: the plain count
// --uci, --uci-moves, --moves, --perftree and --sort, the statistics mode --json.
enum class OptionMode { COUNT, STATS };

// The refusal of an option or of the arguments' shape: "perft: ", the
// message and the hint the other tools give, "(perft --help shows the
// usage)", on standard error. Returns the exit status, 1.
int refuseOption(const std::string &message);

// Reads argv[first] to argv[argc - 1] in order: the options mode knows into o,
// any other argument that starts with "--" refused (it is never a depth or a
// FEN), every other one handed to positional.
std::optional<UsageError> readDriverOptions(int argc, char **argv, int first, OptionMode mode, DriverOptions &o,
                                            const std::function<void(char *)> &positional);

// The plain count's options: removes those it knows from argv (argc follows).
std::optional<UsageError> takeDriverOptions(int &argc, char **argv, DriverOptions &o);

// The depth argument into depth, which stays as it is when text does not
// begin with an integer; that, and text after the integer, is warned of on
// standard error. Returns -1, or 1 after the message when the depth lies
// outside -MAX_DEPTH to MAX_DEPTH.
int readDepthArgument(const char *text, int &depth);

// Refuses a depth and a FEN in each other's place, exit status 2 after the
// message naming the order of usage ("perft [DEPTH] [FEN]"): a FEN (a text
// holding "/") where the depth belongs, or a number alone where the FEN
// belongs ("perft FEN 5", "perft -d 5"). Either text may be null (not given).
// Returns -1 when the order is right.
int checkArgumentOrder(const char *depth, const char *fen, const char *usage);

// Reads the FEN argument as loadPositionOrSay does; its error names
// the argument when it holds no "/" and is a move, or movesGiven: a move of
// an unquoted --moves taken for the FEN (then with the advice to quote them).
FenReading loadFenArgument(const char *fen, FenOptions reading, bool movesGiven);

// An unquoted FEN arrives as several arguments, of which only the first is
// read: the board alone, white to move, no castling.
inline constexpr const char *QUOTE_THE_FEN = "quote the FEN to give it as one argument";

// Says on standard error that the arguments (none: nothing said) are ignored,
// where ("after the FEN"), and the advice.
void warnIgnoredArguments(const std::vector<char *> &ignored, const char *where, const char *advice);

}  // namespace perft
