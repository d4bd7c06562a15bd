// Words for a move of the position: its piece and its kind, for the report of
// a missing or an extra move.
#pragma once

#include <string>

#include "position/position.h"

namespace perft {

// A legal move of the side to move: "pawn, capture of a knight, promotion to a
// queen, check"; "king, castling king-side"; "pawn, en passant".
std::string describeMove(const Position &pos, Move move);

// A move text the generator does not list: why it is not a legal move, or that
// it is not UCI text at all.
std::string describeForeignMove(const Position &pos, const std::string &text);

}  // namespace perft
