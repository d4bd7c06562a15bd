// The search for the fault: the engine's divide against ours, level by level,
// down the move whose counts differ, until a move is missing or extra.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compare/engine.h"

struct Level {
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

struct Finding {
  enum Result { EQUAL, DIFFERENT, ENGINE_FAILED } result = EQUAL;
  std::vector<Level> path;  // the start first, then one level per move gone down
  std::string fen;          // of the last position of the path
  std::vector<MoveDifference> missing, extra, differing;  // at that position
  std::string note;      // a difference that is neither a missing nor an extra move
  std::string failure;   // ENGINE_FAILED: what went wrong
  bool referenceFailed = false;  // ENGINE_FAILED: by the reference
  std::vector<std::string> lastLines;
  StrayLines stray;      // the engine's lines outside its answers
  int queries = 0;
};

// fen and rootMoves give the start; at most depth questions to the engine.
// With a reference, its divide takes the place of perft's own ("ours"), and a
// reference whose moves are not the legal ones, or whose total is not their
// sum, ends the search with a note. Perft's own count runs on a thread beside
// the engine's, on threads threads over the shared table (allocated) when
// threads is not 0.
Finding findFault(Engine &engine, const std::string &fen, const std::vector<std::string> &rootMoves, int depth,
                  Engine *reference = nullptr, int threads = 0);
