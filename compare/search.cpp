// The descent: one question to the engine per level.
#include "compare/search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "common/progress.h"
#include "common/toolargs.h"
#include "common/ucimove.h"
#include "compare/describe.h"
#include "movegen/generate.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/fenwriter.h"
#include "position/position.h"

namespace perft {

namespace {

// Sets the position reached from the start by the moves, which were all
// checked before the search went down them, and the counters of its text.
void reach(Position &pos, FenForm &form, const Position &start, const std::vector<std::string> &moves) {
  pos = start;
  for (const std::string &m : moves) {
    Move move = findUciMove(pos, pos.sideToMove, m);
    advanceFenForm(form, move, pos.sideToMove);
    makeMove(pos, move);
  }
}

std::string fenText(const Position &pos, const FenForm &form) {
  char text[FEN_TEXT_SIZE];
  writeFen(pos, text, sizeof text, form);
  return text;
}

// One move of the side that is the measure, with its leaves, from perft or from the reference. The
// search keeps pointers into a vector of these, so that vector must not grow once they are taken.
struct OurMove {
  Move move;
  uint64_t count;
};

// The reference's divide as ours, its moves matched to the legal ones of the
// position. Returns what is wrong with its moves, or "".
std::string takeReference(const Position &pos, const EngineDivide &base, std::vector<OurMove> &ours) {
  std::string notLegal, twice, lacks;
  std::set<std::string> listed;
  for (const EngineMove &m : base.moves) {
    Move move = findUciMove(pos, pos.sideToMove, m.text);
    if (!move) notLegal.append(" ").append(m.text);
    else if (!listed.insert(uciText(pos, move)).second) twice.append(" ").append(m.text);
    else ours.push_back({move, m.count});
  }
  MoveList list;
  generateMoves(pos, pos.sideToMove, list);
  for (Move move : list)
    if (!listed.count(uciText(pos, move))) lacks.append(" ").append(uciText(pos, move));
  uint64_t sum = 0;
  bool overflow = false;
  for (const EngineMove &m : base.moves) overflow |= __builtin_add_overflow(sum, m.count, &sum);
  if (base.hasTotal && (overflow || sum != base.total) && lacks.empty() && notLegal.empty() && twice.empty())
    return "the reference's total, " + std::to_string(base.total) + ", is not the sum of its moves" +
           (overflow ? "" : ", " + std::to_string(sum));
  if (lacks.empty() && notLegal.empty() && twice.empty()) return "";
  std::string why = "the reference's moves here are not the legal ones";
  if (!lacks.empty()) why.append("; it lacks the legal").append(lacks);
  if (!notLegal.empty()) why.append("; it lists, not legal:").append(notLegal);
  if (!twice.empty()) why.append("; it lists twice:").append(twice);
  return why;
}

// The moves of rootMoves from start, in the move texts of its game.
std::vector<std::string> rootMoveTexts(const Position &start, const std::vector<std::string> &rootMoves) {
  std::vector<std::string> moves;
  Position pos = start;
  for (const std::string &m : rootMoves) {
    Move move = findUciMove(pos, pos.sideToMove, m);
    moves.push_back(uciText(pos, move));
    makeMove(pos, move);
  }
  return moves;
}

// One level's answers: ours (the reference's when there is one) and the
// engine's.
struct Answers {
  std::vector<OurMove> ours;
  uint64_t ourTotal = 0;
  std::string referenceNote;  // what is wrong with the reference's moves, or ""
  EngineDivide theirs;
};

// Why the answer's moves cannot be compared with the legal ones of pos, or
// "": move lines in another notation than UCI text where a legal move is not
// listed in it (a line that is not UCI text beside every legal move is an
// extra move), or a total with no move lines at all; every legal move would
// be taken as missing.
std::string uncomparable(const EngineDivide &answer, const Position &pos, const std::string &who) {
  const EngineMove *foreign = nullptr;
  size_t legal = 0;
  for (const EngineMove &m : answer.moves)
    if (!isUciText(m.text)) foreign = foreign ? foreign : &m;
    else legal += findUciMove(pos, pos.sideToMove, m.text) != 0;
  MoveList list;
  generateMoves(pos, pos.sideToMove, list);
  if (foreign && legal < (size_t)list.size())
    return who + " wrote the move \"" + clip(foreign->text) +
           "\", which is not UCI text (e2e4, e1g1, e7e8q), the notation its moves are compared in";
  if (answer.moves.empty() && answer.total)
    return who + " printed a total, " + std::to_string(answer.total) +
           ", but no move lines, and the search compares the count of each move";
  return "";
}

// Lines that are not UCI text and whose counts the printed total leaves out
// ("Depth: 3", "perft 3") are no moves of the answer.
void dropHeadings(EngineDivide &answer) {
  uint64_t moves = 0;
  for (const EngineMove &m : answer.moves)
    if (isUciText(m.text) && __builtin_add_overflow(moves, m.count, &moves)) return;
  if (!answer.hasTotal || moves != answer.total) return;
  answer.moves.erase(std::remove_if(answer.moves.begin(), answer.moves.end(),
                                    [](const EngineMove &m) { return !isUciText(m.text); }),
                     answer.moves.end());
}

// Asks the reference for its divide of depth d and takes it as ours; false,
// with f saying why, when it failed.
bool askReference(Engine &reference, const std::string &fen, const std::vector<std::string> &moves, int d,
                  const Position &pos, Answers &a, Finding &f) {
  EngineDivide base;
  if (!reference.divide(fen, moves, pos, d, base, f.failure)) {
    f.result = Finding::ENGINE_FAILED;
    f.referenceFailed = true;
    f.lastLines = reference.lastLines();
    return false;
  }
  dropHeadings(base);
  if (f.failure = uncomparable(base, pos, "the reference"); !f.failure.empty()) {
    f.result = Finding::ENGINE_FAILED;
    f.referenceFailed = true;
    f.lastLines = reference.lastLines();
    return false;
  }
  a.referenceNote = takeReference(pos, base, a.ours);
  a.ourTotal = base.total;
  return true;
}

// Asks the engine for its divide of depth d, with perft's own count beside it
// when ourCount (before it when no thread can be had); the count is stopped
// when the engine fails. False, with f saying why, when the engine failed.
// What the count throws (bad_alloc) is thrown again here.
bool askEngine(Engine &engine, const std::string &fen, const std::vector<std::string> &moves, int d,
               const Position &pos, bool ourCount, Counter &counter, Answers &a, Finding &f) {
  std::exception_ptr thrown;
  std::atomic<bool> counted{false};
  CountStop stop;
  auto count = [&, d] {
    try {
      CountRequest request;
      request.stop = &stop;
      counter.divide(
          pos, d,
          [&](const RootCount &root) {
            a.ours.push_back({root.move, root.count});
            a.ourTotal += root.count;
            return true;
          },
          request);
    } catch (...) {
      thrown = std::current_exception();
    }
    counted = true;
  };
  std::thread counting;
  if (ourCount) try {
      counting = std::thread(count);
    } catch (const std::system_error &) {
      count();
    }

  f.queries++;
  bool answered = engine.divide(fen, moves, pos, d, a.theirs, f.failure);
  if (counting.joinable()) {
    if (!answered) stop.stop();
    ProgressLine progress(2, false);
    while (answered && !counted && progress.onTerminal()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      progress.show("perft-compare: waiting for perft's own count at depth " + std::to_string(d) + ", " +
                    readableSeconds(progress.elapsed() / 1000.0));
    }
    counting.join();
  }
  if (thrown) std::rethrow_exception(thrown);
  if (answered) dropHeadings(a.theirs);
  if (answered && !(f.failure = uncomparable(a.theirs, pos, "the engine")).empty()) answered = false;
  if (!answered) {
    f.result = Finding::ENGINE_FAILED;
    f.lastLines = engine.lastLines();
  }
  return answered;
}

// Lists in f the moves missing from the engine's answer, those it adds and
// those it counts otherwise; returns the differing move to go down, or null.
const OurMove *compareMoves(const Position &pos, Answers &a, Finding &f, uint64_t &downEngine) {
  // A castling in the form the engine chose, king step or king takes rook,
  // is taken as ours.
  for (EngineMove &m : a.theirs.moves)
    if (Move move = findUciMove(pos, pos.sideToMove, m.text); move && isCastling(move)) m.text = uciText(pos, move);
  std::map<std::string, uint64_t> engineCounts;
  for (const EngineMove &m : a.theirs.moves) {
    if (engineCounts.count(m.text)) {
      f.extra.push_back({m.text, "listed twice by the engine", false, true, 0, m.count});
      continue;
    }
    engineCounts[m.text] = m.count;
  }
  std::map<std::string, const OurMove *> ourByText;
  for (const OurMove &m : a.ours) ourByText[uciText(pos, m.move)] = &m;
  const OurMove *down = nullptr;
  for (const OurMove &m : a.ours) {
    std::string t = uciText(pos, m.move);
    auto it = engineCounts.find(t);
    if (it == engineCounts.end()) {
      f.missing.push_back({t, describeMove(pos, m.move), true, false, m.count, 0});
    } else if (it->second != m.count) {
      f.differing.push_back({t, describeMove(pos, m.move), true, true, m.count, it->second});
      // The smallest subtree keeps the engine's next answer short.
      if (!down || it->second < downEngine) down = &m, downEngine = it->second;
    }
  }
  for (const EngineMove &m : a.theirs.moves)
    if (!ourByText.count(m.text) && engineCounts.count(m.text)) {
      f.extra.push_back({m.text, describeForeignMove(pos, m.text), false, true, 0, m.count});
      engineCounts.erase(m.text);
    }
  return down;
}

// Whether the search ends at this level, of depth d below the start's depth,
// with f's result and note set; otherwise a move is gone down.
bool settled(Finding &f, const Answers &a, int d, int depth, bool reference) {
  bool listsEqual = f.missing.empty() && f.extra.empty() && f.differing.empty();
  if (a.ourTotal == a.theirs.total && listsEqual) {
    // Below the start, the counts that differed one level up are one side's
    // count of the move against its own total here.
    f.result = d == depth ? Finding::EQUAL : Finding::DIFFERENT;
    f.selfContradiction = d != depth;
    return true;
  }
  f.result = Finding::DIFFERENT;
  if (!f.missing.empty() || !f.extra.empty()) return true;
  if (listsEqual) {
    f.note = "every move has the same count, but the engine's total, " + std::to_string(a.theirs.total) +
             ", is not their sum, " + std::to_string(a.ourTotal);
    return true;
  }
  if (d == 1) {
    f.note = std::string(reference ? "the engine or the reference" : "the engine") +
             " counts a single move as more or less than one leaf";
    return true;
  }
  return false;
}

}  // namespace

Finding findFault(Engine &engine, const Position &start, const FenForm &form,
                  const std::vector<std::string> &rootMoves, int depth, Counter &counter, Engine *reference) {
  Finding f;
  // The engine is asked about the position as perft read it, written out in
  // Shredder-FEN, which needs no option to mean Chess960, and the moves in
  // the move texts of its game; never the text of an argument.
  FenForm sentForm = form;
  sentForm.xfen = false;
  const std::string fen = fenText(start, sentForm);
  std::vector<std::string> moves = rootMoveTexts(start, rootMoves);
  const size_t rootCount = moves.size();
  Position pos;
  std::string movedBy;
  // The counts of the move gone down one level up, the engine's and ours.
  uint64_t engineAbove = 0, oursAbove = 0;
  for (int d = depth; d >= 1; d--) {
    FenForm here = form;
    reach(pos, here, start, moves);
    f.position = pos;
    f.fen = fenText(pos, here);
    f.down.assign(moves.begin() + rootCount, moves.end());
    f.depth = d;
    Answers a;
    if (reference && !askReference(*reference, fen, moves, d, pos, a, f)) return f;
    if (!askEngine(engine, fen, moves, d, pos, !reference, counter, a, f)) return f;
    f.path.push_back({movedBy, d, a.ourTotal, a.theirs.total});
    if (d != depth) {
      if (a.theirs.total != engineAbove)
        f.contradictions.push_back({false, f.path.size() - 1, f.fen, f.down, movedBy, engineAbove, a.theirs.total});
      if (reference && a.ourTotal != oursAbove)
        f.contradictions.push_back({true, f.path.size() - 1, f.fen, f.down, movedBy, oursAbove, a.ourTotal});
    }
    if (!a.referenceNote.empty()) {
      f.result = Finding::DIFFERENT;
      f.note = a.referenceNote;
      return f;
    }
    uint64_t downEngine = 0;
    const OurMove *down = compareMoves(pos, a, f, downEngine);
    if (settled(f, a, d, depth, reference)) return f;
    movedBy = uciText(pos, down->move);
    moves.push_back(movedBy);
    engineAbove = downEngine;
    oursAbove = down->count;
    f.differing.clear();
  }
  return f;
}

}  // namespace perft
