// UCI move text and its lookup in the legal moves.
#include "common/ucimove.h"

#include "common/toolargs.h"
#include "movegen/generate.h"
#include "position/castling.h"
#include "position/makemove.h"
#include "position/position.h"

namespace perft {

namespace {

bool isSquare(char file, char rank) { return file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

std::string squarePair(Square from, Square to) {
  return {char('a' + (from & 7)), char('1' + (from >> 3)), char('a' + (to & 7)), char('1' + (to >> 3))};
}

// The castling's other text, read but not written: the king's step to its
// target in Chess960, king takes rook in standard chess; "" when there is
// none (a king on g1 castling short does not step).
std::string otherCastlingText(const CastlingRules &rules, Move move) {
  Square from = moveFrom(move), to = moveTo(move);
  if (!rules.chess960) return squarePair(from, castlingRightTo(rules, to).rook);
  return from == to ? "" : squarePair(from, to);
}

}  // namespace

std::string uciText(const Position &pos, Move move) {
  int from = moveFrom(move), to = moveTo(move);
  // Chess960 castling is king takes own rook, as UCI_Chess960 engines write it.
  if (isCastling(move) && pos.castling->chess960) return squarePair(from, castlingRightTo(*pos.castling, to).rook);
  std::string text = squarePair(from, to);
  if (movePromotion(move)) text += char(pieceLetters[movePromotion(move)] + 32);
  return text;
}

bool isUciText(std::string_view text) {
  if (text.size() != 4 && text.size() != 5) return false;
  if (!isSquare(text[0], text[1]) || !isSquare(text[2], text[3])) return false;
  return text.size() == 4 || std::string_view("nbrq").find(lower(text[4])) != std::string_view::npos;
}

Move findUciMove(const Position &pos, int side, std::string_view text) {
  if (!isUciText(text)) return 0;
  std::string wanted(text);
  if (wanted.size() == 5) wanted[4] = lower(wanted[4]);
  MoveList list;
  generateMoves(pos, side, list);
  Move other = 0;
  int others = 0;
  for (Move move : list) {
    if (uciText(pos, move) == wanted) return move;
    if (isCastling(move) && otherCastlingText(*pos.castling, move) == wanted) other = move, others++;
  }
  // The other form of a castling only where no move has it as its own text
  // ("f1g1" in Chess960 is the king's step when it has one) and no other
  // castling shares it.
  return others == 1 ? other : 0;
}

std::string playUciMoves(Position &pos, std::string_view moves) {
  for (const std::string &text : words(std::string(moves))) {
    if (!isUciText(text)) return "the move \"" + clip(text) + "\" is not UCI text (e2e4, e7e8q)";
    Move move = findUciMove(pos, pos.sideToMove, text);
    if (!move) return "the move \"" + text + "\" is not legal in the position it is played from";
    makeMove(pos, move);
  }
  return "";
}

}  // namespace perft
