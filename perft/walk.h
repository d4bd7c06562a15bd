// A walk over every move sequence of a given length: for the tools and the
// tests, which look at each position reached; the count has its own recursion.
#pragma once

#include <type_traits>

#include "movegen/generate.h"
#include "position/makemove.h"
#include "position/takeback.h"

// Depth first, in list order: node(side, pliesLeft) at each position reached,
// the start first, with the position as the sequence left it; each move is
// taken back after the positions below it. A node that takes a third argument
// is also given the move that reached it (`reached` at the start).
template <class Node>
void walkTree(int side, int plies, Node &&node, Move reached = 0) {
  if constexpr (std::is_invocable_v<Node &, int, int, Move>)
    node(side, plies, reached);
  else
    node(side, plies);
  if (plies == 0) return;
  MoveList list;
  generateMoves(side, list);
  SavedPosition saved = savePosition();
  for (int i = 1; i <= list[0]; i++) {
    makeMove(list[i], side);
    walkTree(side ^ 1, plies - 1, node, list[i]);
    restorePosition(saved);
  }
}
