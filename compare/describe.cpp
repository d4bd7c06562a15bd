// Describing moves for the report.
#include "compare/describe.h"

#include "attacks/attacks.h"
#include "common/ucimove.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/takeback.h"

namespace {

const char *const PIECE_NAMES[8] = {"", "pawn", "knight", "king", "pawn", "bishop", "rook", "queen"};

Square squareOf(const std::string &text, int at) { return (text[at + 1] - '1') * 8 + (text[at] - 'a'); }

}  // namespace

std::string describeMove(Move move) {
  int side = sideToMove, to = moveTo(move);
  std::string what = PIECE_NAMES[movePiece(move)];
  if (moveCaptured(move) == ENPASSANT) what += ", en passant";
  else if (moveCaptured(move)) what += std::string(", capture of a ") + PIECE_NAMES[moveCaptured(move)];
  if (isCastling(move))
    what += (to & 7) == 6 ? ", castling king-side" : ", castling queen-side";
  if (movePromotion(move)) what += std::string(", promotion to a ") + PIECE_NAMES[movePromotion(move)];
  SavedPosition saved = savePosition();
  makeMove(move, side);
  int other = side ^ 1;
  if ((pieceBoards[KING] & colourBoards[other] & squareBit[kingSquare[other]]) && isAttacked(kingSquare[other], other))
    what += ", check";
  restorePosition(saved);
  return what;
}

std::string describeForeignMove(const std::string &text) {
  if (!isUciText(text)) return "not UCI text";
  Square from = squareOf(text, 0), to = squareOf(text, 2);
  int side = sideToMove;
  if (!(colourBoards[side] & squareBit[from]))
    return std::string("not legal: no piece of the side to move (") + (side ? "black" : "white") + ") on " +
           text.substr(0, 2);
  int piece = pieceAt(from);
  std::string what = std::string(PIECE_NAMES[piece]) + ", not legal";
  if (colourBoards[side] & squareBit[to]) what += ", onto its own piece";
  else if (colourBoards[side ^ 1] & squareBit[to])
    what += std::string(", capture of a ") + PIECE_NAMES[pieceAt(to)];
  else if (piece == PAWN && ((from ^ to) & 7) && to == (stateFlags & EP_MASK)) what += ", en passant";
  if (piece == KING && (from == 4 || from == 60) && ((from ^ to) & 3) == 2)
    what += (to & 7) == 6 ? ", castling king-side" : ", castling queen-side";
  if (text.size() == 5) what += std::string(", promotion to a ") + PIECE_NAMES[std::string(" pnk brq").find(text[4])];
  return what;
}
