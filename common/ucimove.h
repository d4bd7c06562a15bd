// UCI move text, the notation of engines and their front ends: from and to
// square, and a promotion letter ("e2e4", "e7e8q"); castling is the king's move
// ("e1g1") in standard chess and king takes own rook in Chess960 ("e1h1", as
// UCI_Chess960 engines write it). Moves are looked up in the generator's list,
// so that only legal ones are ever made; the other form of castling is read
// too where no other move has that text.
#pragma once

#include <string>
#include <string_view>

#include "position/position.h"

namespace perft {

// "e2e4", "e1g1" (Chess960 "e1h1"), "e7e8q": the text of a move in the game of
// pos, a position of that game (the one the move is played from).
std::string uciText(const Position &pos, Move move);

// Whether the text has the form of a UCI move: two squares a1..h8 and an
// optional promotion letter n, b, r or q, of either case (engines print "e7e8Q"
// too).
bool isUciText(std::string_view text);

// The legal move of side in the position whose text this is, or 0 (no legal
// move is 0).
Move findUciMove(const Position &pos, int side, std::string_view text);

// Plays the moves, UCI texts separated by blanks, from the position, the side
// to move taking turns. Returns "" when all were played; otherwise a message
// naming the first move that is not UCI text or not legal, the position then
// being the one after the moves before it.
std::string playUciMoves(Position &pos, std::string_view moves);

}  // namespace perft
