// The engine under test, asked for its divide of a position: over UCI ("go
// perft N", one process kept for all questions) or perftree's script protocol
// (one process per question: CMD DEPTH "FEN" ["m1 m2 ..."]).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compare/process.h"
#include "position/position.h"

namespace perft {

struct EngineMove {
  std::string text;  // as printed, a promotion letter in lower case
  uint64_t count;
};

struct EngineDivide {
  std::vector<EngineMove> moves;  // in the engine's order
  bool hasTotal = false;
  uint64_t total = 0;  // printed, or else the sum of the moves
};

// What one line of an answer is. A move line is "move: count" or "move count";
// a total line "Nodes searched: N", "Total nodes: N", "Total: N", "Total N",
// or a number alone (perftree's last line). TOO_LARGE: any of these with a
// count of 2^64 or more. "info ..." lines and anything else are OTHER.
enum class AnswerLine { MOVE, TOTAL, TOO_LARGE, OTHER };
AnswerLine readAnswerLine(const std::string &line, std::string &move, uint64_t &count);

// Lines an engine printed outside its answers: how many, and the first ones.
struct StrayLines {
  uint64_t count = 0;
  std::vector<std::string> first;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // The engine's divide of the position reached from fen by moves (reached),
  // depth plies deep. Returns false, with failure saying why (start, death,
  // timeout, hung, nothing readable, an answer that lists a move twice or more
  // moves than the pieces of reached can have), when the engine could not be
  // used.
  virtual bool divide(const std::string &fen, const std::vector<std::string> &moves, const Position &reached,
                      int depth, EngineDivide &out, std::string &failure) = 0;
  // The engine's last lines of output, oldest first.
  virtual std::vector<std::string> lastLines() const = 0;
  // What it printed between its answers (a UCI engine only, which is asked
  // "isready" before each question).
  virtual const StrayLines &strayLines() const {
    static const StrayLines none;
    return none;
  }
  // The game of the questions from now on. A UCI engine is sent UCI_Chess960
  // before its next position when the game changes, since it writes castling
  // (and reads the moves sent) as that game's; a perftree script is given a
  // FEN whose castling field says it.
  virtual void playChess960(bool) {}
};

inline constexpr uint64_t DEFAULT_IDLE_MS = 10000;

// How long an engine is waited for. An engine is waited for as long as it
// works: one whose processes (its process group) use no processor time for
// idleMs while an answer is awaited is taken as hung; timeoutMs, when not 0,
// bounds each wait whatever the engine does. A wait of more than 1.5 s shows
// the progress line on a terminal. The reference is named as such in the
// messages.
struct WaitRules {
  uint64_t timeoutMs = 0;
  uint64_t idleMs = DEFAULT_IDLE_MS;
  bool reference = false;
};

// The options (name, value) are sent as "setoption" after "uciok", in their
// order; an empty value sends the name alone, as for a button. For a Chess960
// game (the first one asked about, until playChess960) UCI_Chess960 is set
// before them.
using UciOptions = std::vector<std::pair<std::string, std::string>>;
std::unique_ptr<Engine> uciEngine(const std::vector<std::string> &command, const WaitRules &rules,
                                  const UciOptions &options = {}, bool chess960 = false);
std::unique_ptr<Engine> perftreeEngine(const std::vector<std::string> &command, const WaitRules &rules);

}  // namespace perft
