// The two ways of asking an engine, and the reading of its answer.
#include "compare/engine.h"

#include <algorithm>
#include <unordered_set>

#include "common/lines.h"
#include "common/progress.h"
#include "common/startup.h"
#include "common/toolargs.h"
#include "movegen/movelist.h"
#include "position/castling.h"

namespace perft {

namespace {

bool readCount(const std::string &text, uint64_t &count) { return readUnsigned(text.c_str(), &count); }

// The most move lines an answer about pos may hold: the most moves the side
// to move's pieces can have (a king's with both castlings, a pawn's three
// squares of promotion with four pieces each), so that an engine that prints
// move lines without end is stopped at once.
size_t mostMoves(const Position &pos) {
  // By piece code: pawn, knight, king, -, bishop, rook, queen.
  static constexpr size_t most[8] = {0, 12, 8, 10, 0, 13, 14, 27};
  size_t sum = 0;
  for (int piece = PAWN; piece <= QUEEN; piece++)
    sum += most[piece] * popCount(pos.pieceBoards[piece] & pos.colourBoards[pos.sideToMove]);
  return std::min<size_t>(std::max<size_t>(sum, 1), MAX_MOVES);
}

// One answer as its lines are read: refused as soon as it lists a move a
// second time or more moves than the position can have.
struct Answer {
  EngineDivide &out;
  size_t most;
  std::unordered_set<std::string> listed;
  std::string refusal;  // set when the answer is refused

  // Adds one answer line to out and returns its kind: a total line ends a UCI
  // answer, a count too large for 64 bits ends the question.
  // answer names it: "its answer to go perft 3".
  AnswerLine take(const std::string &line, const std::string &who, const std::string &answer) {
    std::string move;
    uint64_t count;
    AnswerLine kind = readAnswerLine(line, move, count);
    if (kind == AnswerLine::MOVE) {
      if (!listed.insert(move).second)
        refusal = who + " listed " + clip(move) + " a second time in " + answer + " and was stopped there";
      else if (out.moves.size() == most)
        refusal = who + " listed more than " + std::to_string(most) + " moves in " + answer +
                  ", more than the position can have, and was stopped there";
      else
        out.moves.push_back({move, count});
    }
    if (kind == AnswerLine::TOTAL) {
      out.hasTotal = true;
      out.total = count;
    }
    return kind;
  }
};

std::string tooLarge(const std::string &who, const std::string &line) {
  return who + " printed a count of 2^64 or more, which cannot be compared: \"" + clip(trim(line)) + "\"";
}

std::string tooLong(const std::string &who) {
  return who + " printed a line longer than " + std::to_string(MAX_LINE_BYTES) + " bytes and was stopped";
}

// The total of a perftree answer without a total line: false when the sum
// reaches 2^64.
bool finish(EngineDivide &out) {
  // A printed total stands as it is, without being compared with the sum of the moves.
  if (out.hasTotal) return true;
  out.total = 0;
  for (const EngineMove &m : out.moves)
    if (__builtin_add_overflow(out.total, m.count, &out.total)) return false;
  return true;
}

// A UCI answer ends with its total line: an engine that stopped after its
// move lines may print its total in a form that is not read.
std::string noTotal(const EngineDivide &out) {
  if (out.moves.empty()) return "";
  return "; it had listed " + std::to_string(out.moves.size()) +
         " moves and no total line (\"Nodes searched: N\", \"Total nodes: N\", \"Total: N\" or \"Total N\")";
}

std::string seconds(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

// What a wait for the engine's next line came to: Child's reads, and HUNG for
// an engine that used no processor time for the idle time.
enum class Waited { LINE, END, TOO_LONG, TIMEOUT, HUNG };

// The program's name without its directory, for the progress line.
std::string programName(const std::vector<std::string> &command) {
  const std::string &p = command[0];
  return p.substr(p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/') + 1);
}

// The wait for one answer, line after line, under the rules: its time runs
// from the question, and its progress line, which says what it waits for
// ("its answer to go perft 6"), stays until the answer is read.
class Wait {
 public:
  Wait(Child &c, const WaitRules &r, const std::string &program, const std::string &what)
      : child(c), rules(r), text("perft-compare: waiting for " + program + "'s " + what + ", "), start(tickCount()),
        lastSample(start), lastWork(start) {}

  Waited next(std::string &line) {
    for (;;) {
      uint64_t slice = tickCount() + 250;
      if (rules.timeoutMs) slice = std::min(slice, start + rules.timeoutMs);
      switch (child.readLine(line, slice)) {
        case Child::LINE:
          lastWork = tickCount();
          return Waited::LINE;
        case Child::END:
          return Waited::END;
        case Child::TOO_LONG:
          return Waited::TOO_LONG;
        case Child::TIMEOUT:
          break;
      }
      uint64_t now = tickCount();
      if (rules.timeoutMs && now >= start + rules.timeoutMs) return Waited::TIMEOUT;
      // A sample a second, more often for a short idle time; where the
      // system does not show the processor time, no engine is taken as hung.
      uint64_t every = std::min<uint64_t>(1000, std::max<uint64_t>(rules.idleMs / 4, 10));
      if (rules.idleMs && now - lastSample >= every) {
        uint64_t t;
        if (child.processorTicks(t)) {
          if (!sampled || t != ticks) lastWork = now;
          ticks = t, sampled = true;
        } else {
          lastWork = now;
        }
        lastSample = now;
        if (now - lastWork >= rules.idleMs) return Waited::HUNG;
      }
      progress.show(text + readableSeconds((now - start) / 1000.0));
    }
  }

 private:
  Child &child;
  const WaitRules &rules;
  std::string text;
  uint64_t start, lastSample, lastWork, ticks = 0;
  bool sampled = false;
  ProgressLine progress{2, false};
};

// How the engine ended, and when: "the engine exited with status 0 before it
// was asked", and whether another process still held its output open.
std::string ended(Child &child, const std::string &who, const std::string &when) {
  std::string how = child.stop();
  return who + " " + how + when +
         (child.outputHeldOpen() ? ", and its output was still held open by another process" : "");
}

std::string timedOut(const std::string &who, const std::string &what, const WaitRules &rules) {
  return who + " did not " + what + " within " + seconds(rules.timeoutMs) + " (--timeout)";
}

std::string hung(const std::string &who, const std::string &what, const WaitRules &rules) {
  return who + " used no processor time for " + seconds(rules.idleMs) + " while " + what +
         " was awaited, and is taken as hung (--idle)";
}

class UciEngine : public Engine {
 public:
  UciEngine(const std::vector<std::string> &c, const WaitRules &r, const UciOptions &o, bool chess960Game)
      : command(c), rules(r), options(o), chess960(chess960Game), who(r.reference ? "the reference" : "the engine"), program(programName(c)) {}
  ~UciEngine() override {
    if (started) {
      child.send("quit");
      child.stop();
    }
  }

  bool divide(const std::string &fen, const std::vector<std::string> &moves, const Position &reached, int depth,
              EngineDivide &out, std::string &failure) override {
    if (!started && !handshake(failure)) return false;
    if (!tellGame()) return failure = ended(child, who, " before it was asked"), false;
    std::string position = "position fen " + fen;
    if (!moves.empty()) position += " moves";
    for (const std::string &m : moves) position += " " + m;
    if (!child.send(position)) return failure = ended(child, who, " before it was asked"), false;
    if (!synchronise(failure)) return false;
    std::string question = "go perft " + std::to_string(depth);
    if (!child.send(question)) return failure = ended(child, who, " before it was asked"), false;
    out = EngineDivide();
    Answer answer{out, mostMoves(reached), {}, ""};
    std::string line;
    Wait wait(child, rules, program, "answer to " + question);
    for (;;) {
      switch (wait.next(line)) {
        case Waited::LINE:
          if (AnswerLine kind = answer.take(line, who, "its answer to " + question); !answer.refusal.empty()) {
            child.stop(true);
            return failure = answer.refusal, false;
          } else if (kind == AnswerLine::TOTAL && child.lineUnended()) {
            // The output ended in the middle of the total's line: the engine
            // ended, and the number may be cut.
            return failure = ended(child, who,
                                   " before its answer to " + question + " was complete (its last line, \"" +
                                       clip(trim(line)) + "\", has no line end)"),
                   false;
          } else if (kind == AnswerLine::TOTAL) {
            return true;
          } else if (kind == AnswerLine::TOO_LARGE) {
            return child.stop(true), failure = tooLarge(who, line), false;
          }
          break;
        case Waited::TOO_LONG:
          child.stop(true);
          return failure = tooLong(who), false;
        case Waited::END:
          return failure = ended(child, who, " before its answer to " + question + " was complete"), false;
        case Waited::TIMEOUT:
          child.stop(true);
          return failure = timedOut(who, "finish its answer to " + question, rules) + noTotal(out), false;
        case Waited::HUNG:
          child.stop(true);
          return failure = hung(who, "its answer to " + question, rules) + noTotal(out), false;
      }
    }
  }

  std::vector<std::string> lastLines() const override { return {child.lastLines().begin(), child.lastLines().end()}; }
  const StrayLines &strayLines() const override { return stray; }
  void playChess960(bool on) override { chess960 = on; }

 private:
  // UCI_Chess960 when the game differs from the one the engine was last
  // told (an engine starts in standard chess); the engine is idle here,
  // between answers, where UCI allows it.
  bool tellGame() {
    if (chess960 == told) return true;
    told = chess960;
    return child.send(std::string("setoption name UCI_Chess960 value ") + (chess960 ? "true" : "false"));
  }

  // "isready" until "readyok": what the engine printed before, other than
  // info lines and empty lines (the one after stockfish's total), belongs to
  // no question and is kept out of the next answer.
  bool synchronise(std::string &failure) {
    if (!child.send("isready")) return failure = ended(child, who, " before it was asked"), false;
    std::string line;
    Wait wait(child, rules, program, "answer to isready");
    for (;;) {
      switch (wait.next(line)) {
        case Waited::LINE: {
          std::string text = trim(line);
          if (text == "readyok") return true;
          if (!text.empty() && text.rfind("info", 0) != 0 && stray.count++ < 3) stray.first.push_back(clip(text));
          break;
        }
        case Waited::END:
          return failure = ended(child, who, " before it answered \"isready\""), false;
        case Waited::TIMEOUT:
          child.stop(true);
          return failure = timedOut(who, "answer \"isready\" with \"readyok\"", rules), false;
        case Waited::HUNG:
          child.stop(true);
          return failure = hung(who, "its answer to \"isready\"", rules), false;
        case Waited::TOO_LONG:
          child.stop(true);
          return failure = tooLong(who), false;
      }
    }
  }

  // "uci" until "uciok", the options, then "isready" until "readyok".
  bool handshake(std::string &failure) {
    if (!child.start(command, true, failure)) return false;
    started = true;
    for (const char *step : {"uci", "isready"}) {
      std::string expected = step == std::string("uci") ? "uciok" : "readyok";
      if (expected == "readyok") {
        // A Chess960 game is asked for before the engine reads its first position.
        if (!tellGame()) return failure = ended(child, who, " before its options were sent"), false;
        for (const auto &[name, value] : options)
          if (!child.send("setoption name " + name + (value.empty() ? "" : " value " + value)))
            return failure = ended(child, who, " before its options were sent"), false;
      }
      if (!child.send(step)) return failure = ended(child, who, " at once"), false;
      std::string line;
      Wait wait(child, rules, program, std::string("answer to ") + step);
      for (;;) {
        Waited r = wait.next(line);
        if (r == Waited::LINE && trim(line) == expected) break;
        if (r == Waited::TOO_LONG) return child.stop(true), failure = tooLong(who), false;
        if (r == Waited::END)
          return failure = ended(child, who, std::string(" before it answered \"") + step + "\""), false;
        if (r == Waited::TIMEOUT || r == Waited::HUNG) {
          child.stop(true);
          std::string what = "answer \"" + std::string(step) + "\" with \"" + expected + "\"";
          return failure = (r == Waited::TIMEOUT ? timedOut(who, what, rules)
                                                 : hung(who, std::string("its answer to \"") + step + "\"", rules)) +
                           " (is it a UCI engine?)",
                 false;
        }
      }
    }
    return true;
  }

  std::vector<std::string> command;
  WaitRules rules;
  UciOptions options;
  bool chess960, told = false;
  std::string who, program;
  Child child;
  bool started = false;
  StrayLines stray;
};

class PerftreeEngine : public Engine {
 public:
  PerftreeEngine(const std::vector<std::string> &c, const WaitRules &r)
      : command(c), rules(r), who(r.reference ? "the reference" : "the engine"), program(programName(c)) {}

  bool divide(const std::string &fen, const std::vector<std::string> &moves, const Position &reached, int depth,
              EngineDivide &out, std::string &failure) override {
    std::vector<std::string> words = command;
    words.push_back(std::to_string(depth));
    words.push_back(fen);
    std::string list;
    for (const std::string &m : moves) list += (list.empty() ? "" : " ") + m;
    if (!list.empty()) words.push_back(list);
    Child child;
    if (!child.start(words, false, failure)) return false;
    out = EngineDivide();
    Answer answer{out, mostMoves(reached), {}, ""};
    std::string line;
    Waited r;
    bool large = false;
    Wait wait(child, rules, program, "answer at depth " + std::to_string(depth));
    while (!large && answer.refusal.empty() && (r = wait.next(line)) == Waited::LINE)
      large = answer.take(line, who, "its answer at depth " + std::to_string(depth)) == AnswerLine::TOO_LARGE;
    last.assign(child.lastLines().begin(), child.lastLines().end());
    if (large || !answer.refusal.empty() || r != Waited::END) {
      child.stop(true);
      if (!answer.refusal.empty()) return failure = answer.refusal, false;
      if (large) return failure = tooLarge(who, line), false;
      if (r == Waited::TOO_LONG) return failure = tooLong(who), false;
      if (r == Waited::HUNG) return failure = hung(who, "its answer", rules), false;
      return failure = timedOut(who, "finish", rules), false;
    }
    if (std::string end = child.stop(); end != "exited with status 0" || child.outputHeldOpen())
      return failure = ended(child, who, ""), false;
    if (out.moves.empty() && !out.hasTotal) return failure = who + " printed nothing that can be read", false;
    if (!finish(out)) return failure = who + "'s counts add up to 2^64 or more, which cannot be compared", false;
    return true;
  }

  std::vector<std::string> lastLines() const override { return last; }

 private:
  std::vector<std::string> command;
  WaitRules rules;
  std::string who, program;
  std::vector<std::string> last;
};

}  // namespace

// Works from the end of the line: the last word must be a number, and the words before it decide
// the kind. "Nodes searched: 400" is a total, "e2e4: 20" the move e2e4 with 20, and "20" alone a
// total.
AnswerLine readAnswerLine(const std::string &line, std::string &move, uint64_t &count) {
  std::vector<std::string> w = words(trim(line));
  if (w.empty() || w[0] == "info") return AnswerLine::OTHER;
  std::string last = w.back();
  // Checked before the conversion, so that a sign, a decimal point or a unit makes the line OTHER
  // and not TOO_LARGE.
  if (last.find_first_not_of("0123456789") != std::string::npos) return AnswerLine::OTHER;
  // Digits that do not fit: the line is still an answer line, and refused.
  AnswerLine counted = readCount(last, count) ? AnswerLine::TOTAL : AnswerLine::TOO_LARGE;
  std::string head;
  // The words are joined again with single blanks, so that the spacing of the line does not matter
  // in the comparisons below.
  for (size_t i = 0; i + 1 < w.size(); i++) head += (i ? " " : "") + w[i];
  if (head.empty() || head == "Nodes searched:" || head == "Nodes searched" || head == "Total nodes:" ||
      head == "Total nodes" || head == "Total:" || head == "Total")
    return counted;
  // Stands before the TOO_LARGE return below, so that a long number at the end of some other
  // sentence does not end the question.
  if (w.size() != 2) return AnswerLine::OTHER;
  // Whether the word is a move is not checked here: any single word before a number is taken as
  // one.
  move = w[0];
  if (move.back() == ':') move.pop_back();
  if (move.empty()) return AnswerLine::OTHER;
  if (counted == AnswerLine::TOO_LARGE) return counted;
  // Some engines print the promotion piece in upper case.
  if (move.size() == 5 && move[4] >= 'A' && move[4] <= 'Z') move[4] = char(move[4] + 32);
  return AnswerLine::MOVE;
}

std::unique_ptr<Engine> uciEngine(const std::vector<std::string> &command, const WaitRules &rules,
                                  const UciOptions &options, bool chess960) {
  return std::make_unique<UciEngine>(command, rules, options, chess960);
}

std::unique_ptr<Engine> perftreeEngine(const std::vector<std::string> &command, const WaitRules &rules) {
  return std::make_unique<PerftreeEngine>(command, rules);
}

}  // namespace perft
