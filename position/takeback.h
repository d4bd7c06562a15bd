// Taking a move back outside the count: the whole position is saved before the
// move and put back after it, so that nothing (flags, side, either king square)
// has to be remembered by hand. The count's hot path keeps a smaller copy of
// its own (PositionSnapshot) with only what a move there can change.
#pragma once

#include "position/position.h"

struct SavedPosition {
  Bitboard pieces[8], colours[2], occupancy;
  int kings[2], side, flags;
  uint64_t hash;
};

inline SavedPosition savePosition() {
  SavedPosition s;
  for (int i = 0; i < 8; i++) s.pieces[i] = pieceBoards[i];
  s.colours[0] = colourBoards[0];
  s.colours[1] = colourBoards[1];
  s.occupancy = occupied;
  s.kings[0] = kingSquare[0];
  s.kings[1] = kingSquare[1];
  s.side = sideToMove;
  s.flags = stateFlags;
  s.hash = hashKey;
  return s;
}

inline void restorePosition(const SavedPosition &s) {
  for (int i = 0; i < 8; i++) pieceBoards[i] = s.pieces[i];
  colourBoards[0] = s.colours[0];
  colourBoards[1] = s.colours[1];
  occupied = s.occupancy;
  kingSquare[0] = s.kings[0];
  kingSquare[1] = s.kings[1];
  sideToMove = s.side;
  stateFlags = s.flags;
  hashKey = s.hash;
}
