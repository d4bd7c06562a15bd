// Describing moves for the report.
#include "compare/describe.h"

#include "attacks/attacks.h"
#include "common/ucimove.h"
#include "position/makemove.h"
#include "position/position.h"

namespace perft {

namespace {

// Indexed by the piece codes found in moves and returned by pieceAt; codes 1 and 4 both read as
// pawn.
const char *const PIECE_NAMES[8] = {"", "pawn", "knight", "king", "pawn", "bishop", "rook", "queen"};

// a1 is 0 and h8 is 63: "e4" gives 3 * 8 + 4 = 28. The caller must have checked the text with
// isUciText.
Square squareOf(const std::string &text, int at) { return (text[at + 1] - '1') * 8 + (text[at] - 'a'); }

}  // namespace

std::string describeMove(const Position &position, Move move) {
  Position pos = position;
  int side = pos.sideToMove, to = moveTo(move);
  std::string what = PIECE_NAMES[movePiece(move)];
  if (moveCaptured(move) == ENPASSANT) what += ", en passant";
  else if (moveCaptured(move)) what += std::string(", capture of a ") + PIECE_NAMES[moveCaptured(move)];
  if (isCastling(move))
    what += (to & 7) == 6 ? ", castling king-side" : ", castling queen-side";
  if (movePromotion(move)) what += std::string(", promotion to a ") + PIECE_NAMES[movePromotion(move)];
  makeMove(pos, move);
  int other = side ^ 1;
  if ((pos.pieceBoards[KING] & pos.colourBoards[other] & squareBit[pos.kingSquare[other]]) && isAttacked(pos, pos.kingSquare[other], other))
    what += ", check";
  return what;
}

std::string describeForeignMove(const Position &pos, const std::string &text) {
  if (!isUciText(text)) return "not UCI text";
  Square from = squareOf(text, 0), to = squareOf(text, 2);
  int side = pos.sideToMove;
  if (!(pos.colourBoards[side] & squareBit[from]))
    return std::string("not legal: no piece of the side to move (") + (side ? "black" : "white") + ") on " +
           text.substr(0, 2);
  int piece = pieceAt(pos, from);
  std::string what = std::string(PIECE_NAMES[piece]) + ", not legal";
  if (pos.colourBoards[side] & squareBit[to]) what += ", onto its own piece";
  else if (pos.colourBoards[side ^ 1] & squareBit[to])
    what += std::string(", capture of a ") + PIECE_NAMES[pieceAt(pos, to)];
  else if (piece == PAWN && ((from ^ to) & 7) && to == (pos.stateFlags & EP_MASK)) what += ", en passant";
  // From the e-file, g gives 4 ^ 6 = 2 and c gives 4 ^ 2 = 6; both leave 2 in the low two bits.
  if (piece == KING && (from == 4 || from == 60) && ((from ^ to) & 3) == 2)
    what += (to & 7) == 6 ? ", castling king-side" : ", castling queen-side";
  // Each letter stands at its index in PIECE_NAMES: 'q' is at 7, "queen".
  if (text.size() == 5) what += std::string(", promotion to a ") + PIECE_NAMES[std::string(" pnk brq").find(text[4])];
  return what;
}

}  // namespace perft
