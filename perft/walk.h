// Walks over move sequences for the tools, the tests and the cut of the
// threaded count, which look at each position reached; the count has its own
// walk (perft/search.h).
#pragma once

#include <type_traits>

#include "movegen/generate.h"
#include "position/makemove.h"

namespace perft {

// The root loop of every divide: each legal move of the side to move in list
// order is made in pos, below(move) counts with it on the board, the move is
// taken back (the whole position put back), and report(what below returned)
// runs with the position as it was; report returns false to stop there, and
// then so does this.
template <class Below, class Report>
bool forEachRootMove(Position &pos, Below &&below, Report &&report) {
  MoveList list;
  generateMoves(pos, pos.sideToMove, list);
  Position saved = pos;
  for (Move move : list) {
    makeMove(pos, move);
    auto result = below(move);
    pos = saved;
    if (!report(result)) return false;
  }
  return true;
}

// Depth first, in list order: node(side to move, pliesLeft) at each position
// reached, the start first, with the position as the sequence left it; each
// move is taken back after the positions below it. A node that takes a third
// argument is also given the move that reached it (`reached` at the start).
template <class Node>
void walkTree(Position &pos, int plies, Node &&node, Move reached = 0) {
  if constexpr (std::is_invocable_v<Node &, int, int, Move>)
    node(pos.sideToMove, plies, reached);
  else
    node(pos.sideToMove, plies);
  if (plies == 0) return;
  auto below = [&](Move move) {
    walkTree(pos, plies - 1, node, move);
    return true;
  };
  forEachRootMove(pos, below, [](bool) { return true; });
}

}  // namespace perft
