// The move list every generator fills, and the three appenders that write
// encoded moves into it.
#pragma once

#include <iterator>

#include "attacks/attacks.h"

namespace perft {

// The most moves one piece writes into a list: a pawn three targets with four
// promotions each, a rook 14 and one castling. A pinned slider writes at most 7.
inline constexpr int KING_MOST_MOVES = 8;
inline constexpr int PAWN_MOST_MOVES = 12;
inline constexpr int KNIGHT_MOST_MOVES = 8;
inline constexpr int BISHOP_MOST_MOVES = 13;
inline constexpr int ROOK_MOST_MOVES = 15;
inline constexpr int QUEEN_MOST_MOVES = 27;

// The most moves one generator call can write, for any contents of the boards,
// including the inconsistent ones that a position outside the rules (a king
// captured, a side without a king) can reach: the king on the king square, and
// every other square at most once per piece kind; a pinned slider's square is
// not visited by the unpinned loops. The evasion generator writes well under
// this (at most 8 king moves, then one or four moves per capturing or blocking
// square). Legal chess positions stay under 219.
inline constexpr int MAX_MOVES =
    KING_MOST_MOVES +
    64 * (PAWN_MOST_MOVES + KNIGHT_MOST_MOVES + BISHOP_MOST_MOVES + ROOK_MOST_MOVES + QUEEN_MOST_MOVES);

// The moves a generator wrote, in the order appended, and their number; room
// for the moves of every position.
struct MoveList {
  int count = 0;
  Move moves[MAX_MOVES];

  int size() const { return count; }
  bool empty() const { return count == 0; }
  Move operator[](int i) const { return moves[i]; }
  const Move *begin() const { return moves; }
  const Move *end() const { return moves + count; }
  void push(Move move) { moves[count++] = move; }
};

// What puts a position outside the rules of chess, as bits.
inline constexpr int WHITE_KINGS_WRONG = 1;  // white has no king, or more than one
inline constexpr int BLACK_KINGS_WRONG = 2;
inline constexpr int NOT_TO_MOVE_IN_CHECK = 4;
inline constexpr int PAWN_ON_END_RANK = 8;
int positionProblems(const Position &pos);

// The most moves that any position reached from pos by legal moves can have,
// at most MAX_MOVES. Within the rules a move only removes a piece or turns a
// pawn into another, so each piece's most moves (a pawn's counted as those of
// the queen it may become) add up to a bound for either side. Outside them a
// king square that no king stands on lets the boards take any contents.
int moveRoom(const Position &pos);

// The piece code of every square, pieceAt's (EMPTY on an empty square),
// as three bit planes built once per node: a target's code is then read
// without a branch, where pieceAt's chain of tests mispredicts from move to
// move. Piece code c stands on plane j when bit j of c is set.
struct CodePlanes {
  Bitboard plane[3];
};

inline CodePlanes codePlanes(const Position &pos) {
  const Bitboard *b = pos.pieceBoards;
  return {{b[PAWN] | b[KING] | b[BISHOP] | b[QUEEN], b[KNIGHT] | b[KING] | b[ROOK] | b[QUEEN],
           b[BISHOP] | b[ROOK] | b[QUEEN] | ~pos.occupied}};
}

inline int codeAt(const CodePlanes &codes, Square sq) {
  return int((codes.plane[0] >> sq) & 1) | int((codes.plane[1] >> sq) & 1) << 1 | int((codes.plane[2] >> sq) & 1) << 2;
}

// Moves of the piece on `from` to each target, captures first.
// The count stays in a local, written back once: each move's store might
// change the count in the list, as far as the compiler knows.
inline void appendMoves(const CodePlanes &codes, Square from, int side, int piece, Bitboard captures, Bitboard quiets,
                        MoveList &list) {
  int n = list.count;
  while (captures) {
    Square t = popLowest(captures);
    list.moves[n++] = encodeMove(from, t, side, piece, codeAt(codes, t));
  }
  while (quiets) {
    Square t = popLowest(quiets);
    list.moves[n++] = encodeMove(from, t, side, piece);
  }
  list.count = n;
}

inline constexpr int PROMOTION_ORDER[] = {QUEEN, KNIGHT, ROOK, BISHOP};
inline constexpr int PROMOTION_CHOICES = std::size(PROMOTION_ORDER);

// Four moves per target, in PROMOTION_ORDER.
inline void appendPromotions(const CodePlanes &codes, Square from, int side, Bitboard captures, Bitboard quiets,
                             MoveList &list) {
  int n = list.count;
  while (captures) {
    Square t = popLowest(captures);
    int captured = codeAt(codes, t);
    for (int promotion : PROMOTION_ORDER) list.moves[n++] = encodeMove(from, t, side, PAWN, captured, promotion);
  }
  while (quiets) {
    Square t = popLowest(quiets);
    for (int promotion : PROMOTION_ORDER) list.moves[n++] = encodeMove(from, t, side, PAWN, NO_PIECE, promotion);
  }
  list.count = n;
}

}  // namespace perft
