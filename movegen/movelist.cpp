// The rules a position must keep for the counts to follow chess, and the room
// its move lists need.
#include "movegen/movelist.h"

namespace perft {

namespace {

constexpr Bitboard END_RANKS = 0xff000000000000ffULL;

}  // namespace

int positionProblems(const Position &pos) {
  int problems = 0;
  for (int c = 0; c < 2; c++)
    if (popCount(pos.pieceBoards[KING] & pos.colourBoards[c]) != 1) problems |= c ? BLACK_KINGS_WRONG : WHITE_KINGS_WRONG;
  int other = pos.sideToMove ^ 1;
  // The king bit is tested first because kingSquare may name a square where no king of that side
  // stands; an attack on such a square is no check.
  if ((pos.pieceBoards[KING] & pos.colourBoards[other] & squareBit[pos.kingSquare[other]]) &&
      isAttacked(pos, pos.kingSquare[other], other))
    problems |= NOT_TO_MOVE_IN_CHECK;
  if (pos.pieceBoards[PAWN] & END_RANKS) problems |= PAWN_ON_END_RANK;
  return problems;
}

int moveRoom(const Position &pos) {
  // PAWN_ON_END_RANK is left out, since a pawn on any rank is already counted with a queen's 27
  // moves.
  if (positionProblems(pos) & (WHITE_KINGS_WRONG | BLACK_KINGS_WRONG | NOT_TO_MOVE_IN_CHECK)) return MAX_MOVES;
  int room = 0;
  for (int c = 0; c < 2; c++) {
    auto count = [&](int piece) { return popCount(pos.pieceBoards[piece] & pos.colourBoards[c]); };
    // For one side of the usual starting array this gives 8 + 27 * (8 + 1) + 8 * 2 + 13 * 2 + 15 *
    // 2 = 323.
    int most = KING_MOST_MOVES + QUEEN_MOST_MOVES * (count(PAWN) + count(QUEEN)) +
               KNIGHT_MOST_MOVES * count(KNIGHT) + BISHOP_MOST_MOVES * count(BISHOP) +
               ROOK_MOST_MOVES * count(ROOK);
    if (most > room) room = most;
  }
  return room < MAX_MOVES ? room : MAX_MOVES;
}

}  // namespace perft
