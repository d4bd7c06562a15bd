// The search for the fault: the engine's divide against ours, level by level,
// down the move whose counts differ, until a move is missing or extra.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compare/engine.h"
#include "perft/counter.h"
#include "position/fenwriter.h"
#include "position/position.h"

namespace perft {

// One position of the path down from the start, with both sides' counts of it.
struct PathLevel {
  std::string move;  // the move that leads here; "" for the start
  int depth;         // plies counted from here
  uint64_t ours, engine;
};

struct MoveDifference {
  std::string move;  // UCI text, or the engine's text when it is none
  std::string what;  // piece and kind ("pawn, capture of a knight, check")
  bool hasOurs, hasEngine;
  uint64_t ours, engine;
};

// One side's count of a move one level up that is not its total one level
// down, in the position after the move.
struct Contradiction {
  bool reference;         // the reference's answers, rather than the engine's
  size_t level;           // in the path, the level of the total
  std::string fen;        // of the position after the move
  std::vector<std::string> down;  // the moves gone down to it
  std::string move;       // the move gone down
  uint64_t above, total;  // its count of the move, its total after it
};

struct Finding {
  enum Result { EQUAL, DIFFERENT, ENGINE_FAILED } result = EQUAL;
  std::vector<PathLevel> path;  // the start first, then one level per move gone down
  // The last position of the path, or the one of the question the engine
  // failed on: its FEN in the input's form (counters, castling notation), the
  // moves gone down to it from the start, the depth asked.
  Position position;
  std::string fen;
  std::vector<std::string> down;
  int depth = 0;
  std::vector<MoveDifference> missing, extra, differing;  // at that position
  std::string note;      // a difference that is neither a missing nor an extra move; for
                         // EQUAL, what the caller knows of an earlier answer
  // Where an answer contradicts one of the same side one level up; with
  // selfContradiction, the last position's counts agree and these are the
  // difference.
  std::vector<Contradiction> contradictions;
  bool selfContradiction = false;
  std::string failure;   // ENGINE_FAILED: what went wrong
  bool referenceFailed = false;  // ENGINE_FAILED: by the reference
  std::vector<std::string> lastLines;
  StrayLines stray;      // the engine's lines outside its answers
  int queries = 0;
};

// The start is the position read, in the form of its text, after rootMoves;
// at most depth questions to the engine.
// With a reference, its divide takes the place of perft's own ("ours"), and a
// reference whose moves are not the legal ones, or whose total is not their
// sum, ends the search with a note. Perft's own count runs on a thread beside
// the engine's, by counter (its tables ready for the start).
Finding findFault(Engine &engine, const Position &start, const FenForm &form,
                  const std::vector<std::string> &rootMoves, int depth, Counter &counter,
                  Engine *reference = nullptr);

}  // namespace perft
