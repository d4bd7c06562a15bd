// The two ways of asking an engine, and the reading of its answer.
#include "compare/engine.h"

#include "common/lines.h"
#include "common/startup.h"
#include "common/toolargs.h"
#include "position/castling.h"

namespace {

bool readCount(const std::string &text, uint64_t &count) { return readUnsigned(text.c_str(), &count); }

// Adds one answer line to out and returns its kind: a total line ends a UCI
// answer, a count too large for 64 bits ends the question.
AnswerLine takeLine(const std::string &line, EngineDivide &out) {
  // readAnswerLine sets count for MOVE and TOTAL only, so it must not be read for the other kinds.
  // Moves are appended and a later total replaces an earlier one; the caller clears out before a
  // new answer.
  std::string move;
  uint64_t count;
  AnswerLine kind = readAnswerLine(line, move, count);
  if (kind == AnswerLine::MOVE) out.moves.push_back({move, count});
  if (kind == AnswerLine::TOTAL) {
    out.hasTotal = true;
    out.total = count;
  }
  return kind;
}

std::string tooLarge(const std::string &line) {
  return "the engine printed a count of 2^64 or more, which cannot be compared: \"" + clip(trim(line)) + "\"";
}

std::string tooLong() {
  return "the engine printed a line longer than " + std::to_string(MAX_LINE_BYTES) + " bytes and was stopped";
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

std::string seconds(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

// Keeps one process for all questions, started by the first divide. Each question goes through the
// same steps: position, synchronise, "go perft", then lines until a total.
class UciEngine : public Engine {
 public:
  UciEngine(const std::vector<std::string> &c, uint64_t t, const UciOptions &o) : command(c), timeoutMs(t), options(o) {}
  ~UciEngine() override {
    // An engine that never started has nothing to end. Otherwise "quit" comes before stop, which
    // gives the process about a second to leave before killing it.
    if (started) {
      child.send("quit");
      child.stop();
    }
  }

  bool divide(const std::string &fen, const std::vector<std::string> &moves, int depth, EngineDivide &out,
              std::string &failure) override {
    // A failed start leaves started false, so the next question tries again. Once the process has
    // run and been stopped, started stays true: the next send then fails and the message repeats
    // how the engine ended.
    if (!started && !handshake(failure)) return false;
    std::string position = "position fen " + fen;
    if (!moves.empty()) position += " moves";
    for (const std::string &m : moves) position += " " + m;
    if (!child.send(position)) return failure = "the engine " + child.stop() + " before it was asked", false;
    // Done after the position is sent and before "go", so that anything printed in reply to the
    // position is read here and not taken for a count.
    if (!synchronise(failure)) return false;
    if (!child.send("go perft " + std::to_string(depth)))
      return failure = "the engine " + child.stop() + " before it was asked", false;
    out = EngineDivide();
    // One deadline for the whole answer: lines that keep coming do not extend it.
    uint64_t deadline = tickCount() + timeoutMs;
    std::string line;
    for (;;) {
      switch (child.readLine(line, deadline)) {
        case Child::LINE:
          // Returns at the total without reading further; what follows it stays in the pipe or the
          // buffer until the next synchronise.
          if (AnswerLine kind = takeLine(line, out); kind == AnswerLine::TOTAL) return true;
          else if (kind == AnswerLine::TOO_LARGE) return child.stop(true), failure = tooLarge(line), false;
          break;
        case Child::TOO_LONG:
          child.stop(true);
          return failure = tooLong(), false;
        case Child::END:
          // The total line is what completes a UCI answer, so moves without one are a failure
          // here, unlike in PerftreeEngine.
          return failure = "the engine " + child.stop() + " before its answer to go perft " +
                           std::to_string(depth) + " was complete",
                 false;
        case Child::TIMEOUT:
          child.stop(true);
          return failure = "the engine did not finish its answer to go perft " + std::to_string(depth) + " within " +
                           seconds(timeoutMs),
                 false;
      }
    }
  }

  std::vector<std::string> lastLines() const override { return {child.lastLines().begin(), child.lastLines().end()}; }
  const StrayLines &strayLines() const override { return stray; }

 private:
  // "isready" until "readyok": what the engine printed before, other than
  // info lines and empty lines (the one after stockfish's total), belongs to
  // no question and is kept out of the next answer.
  bool synchronise(std::string &failure) {
    if (!child.send("isready")) return failure = "the engine " + child.stop() + " before it was asked", false;
    uint64_t deadline = tickCount() + timeoutMs;
    std::string line;
    for (;;) {
      switch (child.readLine(line, deadline)) {
        case Child::LINE: {
          std::string text = trim(line);
          if (text == "readyok") return true;
          // The count rises for every stray line but only the first three are kept: after five of
          // them, count is 5 and first holds 3. The increment stands last so that empty and info
          // lines do not reach it.
          if (!text.empty() && text.rfind("info", 0) != 0 && stray.count++ < 3) stray.first.push_back(clip(text));
          break;
        }
        case Child::END:
          return failure = "the engine " + child.stop() + " before it answered \"isready\"", false;
        case Child::TIMEOUT:
          child.stop(true);
          return failure = "the engine did not answer \"isready\" with \"readyok\" within " + seconds(timeoutMs), false;
        case Child::TOO_LONG:
          child.stop(true);
          return failure = tooLong(), false;
      }
    }
  }

  // "uci" until "uciok", the options, then "isready" until "readyok".
  bool handshake(std::string &failure) {
    if (!child.start(command, true, failure)) return false;
    // Set as soon as the process runs, before any answer, so that the destructor ends it even when
    // the handshake fails.
    started = true;
    // The options are sent between the two steps, after "uciok" and before "isready", so that
    // "readyok" comes only once the engine has dealt with them.
    for (const char *step : {"uci", "isready"}) {
      std::string expected = step == std::string("uci") ? "uciok" : "readyok";
      if (expected == "readyok") {
        // A Chess960 game is asked for before the engine reads its first position.
        if (castlingRules.chess960 && !child.send("setoption name UCI_Chess960 value true"))
          return failure = "the engine " + child.stop() + " before its options were sent", false;
        for (const auto &[name, value] : options)
          if (!child.send("setoption name " + name + (value.empty() ? "" : " value " + value)))
            return failure = "the engine " + child.stop() + " before its options were sent", false;
      }
      if (!child.send(step)) return failure = "the engine " + child.stop() + " at once", false;
      // Each step has the full timeout to itself. Lines other than the expected one, such as the
      // engine's name and its option list, are passed over.
      uint64_t deadline = tickCount() + timeoutMs;
      std::string line;
      for (;;) {
        Child::Read r = child.readLine(line, deadline);
        if (r == Child::LINE && trim(line) == expected) break;
        if (r == Child::TOO_LONG) return child.stop(true), failure = tooLong(), false;
        if (r == Child::END)
          return failure = "the engine " + child.stop() + " before it answered \"" + step + "\"", false;
        if (r == Child::TIMEOUT) {
          child.stop(true);
          return failure = "the engine did not answer \"" + std::string(step) + "\" with \"" + expected +
                           "\" within " + seconds(timeoutMs) + " (is it a UCI engine?)",
                 false;
        }
      }
    }
    return true;
  }

  std::vector<std::string> command;
  uint64_t timeoutMs;
  UciOptions options;
  Child child;
  bool started = false;
  StrayLines stray;
};

// Starts a new process for each question, with the question in its arguments and no input. The end
// of the output closes the answer, so a total line is optional and the exit status counts.
class PerftreeEngine : public Engine {
 public:
  PerftreeEngine(const std::vector<std::string> &c, uint64_t t) : command(c), timeoutMs(t) {}

  bool divide(const std::string &fen, const std::vector<std::string> &moves, int depth, EngineDivide &out,
              std::string &failure) override {
    std::vector<std::string> words = command;
    words.push_back(std::to_string(depth));
    words.push_back(fen);
    // All moves form one argument, "e2e4 e7e5", which is left out when there are none.
    std::string list;
    for (const std::string &m : moves) list += (list.empty() ? "" : " ") + m;
    if (!list.empty()) words.push_back(list);
    Child child;
    if (!child.start(words, false, failure)) return false;
    out = EngineDivide();
    uint64_t deadline = tickCount() + timeoutMs;
    std::string line;
    Child::Read r;
    bool large = false;
    // large is tested first, so after a count that is too large no further line is read and line
    // still holds the one to quote in the message. It starts false, so r is set at least once.
    while (!large && (r = child.readLine(line, deadline)) == Child::LINE)
      large = takeLine(line, out) == AnswerLine::TOO_LARGE;
    // Copied now because child is local to this call, while lastLines may be asked for after it.
    last.assign(child.lastLines().begin(), child.lastLines().end());
    if (large || r == Child::TIMEOUT || r == Child::TOO_LONG) {
      child.stop(true);
      if (large) return failure = tooLarge(line), false;
      if (r == Child::TOO_LONG) return failure = tooLong(), false;
      return failure = "the engine did not finish within " + seconds(timeoutMs), false;
    }
    std::string end = child.stop();
    // Compared with the exact text that Child::stop builds, so the two must change together. Any
    // other end refuses the answer, even if its counts were read in full.
    if (end != "exited with status 0") return failure = "the engine " + end, false;
    // A total without moves is enough to go on.
    if (out.moves.empty() && !out.hasTotal) return failure = "the engine printed nothing that can be read", false;
    if (!finish(out)) return failure = "the engine's counts add up to 2^64 or more, which cannot be compared", false;
    return true;
  }

  std::vector<std::string> lastLines() const override { return last; }

 private:
  std::vector<std::string> command;
  uint64_t timeoutMs;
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

std::unique_ptr<Engine> uciEngine(const std::vector<std::string> &command, uint64_t timeoutMs,
                                  const UciOptions &options) {
  return std::make_unique<UciEngine>(command, timeoutMs, options);
}

std::unique_ptr<Engine> perftreeEngine(const std::vector<std::string> &command, uint64_t timeoutMs) {
  return std::make_unique<PerftreeEngine>(command, timeoutMs);
}
