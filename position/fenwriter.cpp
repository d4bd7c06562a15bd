// FEN writer: rank 8 first, runs of empty squares as digits, then the fields
// that the reader reads back into the same stateFlags.
#include "position/fenwriter.h"

#include "position/castling.h"
#include "position/position.h"

namespace perft {

namespace {

constexpr unsigned COUNTER_LIMIT = 1000000000;

int writeCounter(char *text, int n, unsigned value) {
  char digits[10];
  int count = 0;
  do digits[count++] = char('0' + value % 10);
  while (value /= 10);
  while (count) text[n++] = digits[--count];
  return n;
}

// Whether the rook of a right is the outermost of its side on its first
// rank beyond the king, the one X-FEN's K or Q names.
bool outermost(const Position &pos, int colour, int wing, Square rook) {
  Bitboard rooks = pos.pieceBoards[ROOK] & pos.colourBoards[colour];
  for (Square sq = rook + (wing ? 1 : -1); (sq & 7) != (wing ? 0 : 7) && sq >= 0; sq += wing ? 1 : -1)
    if (rooks & squareBit[sq]) return false;
  return true;
}

}  // namespace

void advanceFenForm(FenForm &form, Move move, int side) {
  form.halfmoves = movePiece(move) == PAWN || moveCaptured(move) ? 0 : (form.halfmoves + 1) % COUNTER_LIMIT;
  if (side == BLACK) form.fullmoves = (form.fullmoves + 1) % COUNTER_LIMIT;
}

bool writeFen(const Position &pos, char *out, int size) { return writeFen(pos, out, size, FenForm()); }

bool writeFen(const Position &pos, char *out, int size, const FenForm &form) {
  char text[FEN_TEXT_SIZE];
  int n = 0;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      Square sq = rank * 8 + file;
      int code = pieceAt(pos, sq);
      if (code == EMPTY) {
        empty++;
        continue;
      }
      if (empty) text[n++] = char('0' + empty);
      empty = 0;
      text[n++] = char(pieceLetters[code] + (isBlackAt(pos, sq) ? 32 : 0));
    }
    if (empty) text[n++] = char('0' + empty);
    if (rank) text[n++] = '/';
  }
  text[n++] = ' ';
  text[n++] = pos.sideToMove == BLACK ? 'b' : 'w';
  text[n++] = ' ';
  int rights = n;
  // A Chess960 game names each right by its rook's file (Shredder-FEN), which
  // the reader takes as Chess960 again: "HFhf" for white rooks on h1 and f1.
  for (int colour = WHITE; colour <= BLACK; colour++)
    for (int wing = 1; wing >= 0; wing--) {
      const CastlingRight &r = pos.castling->rights[colour][wing];
      if (!(pos.stateFlags & r.right)) continue;
      bool named = !pos.castling->chess960 || (form.xfen && outermost(pos, colour, wing, r.rook));
      char letter = named ? wing ? 'K' : 'Q' : char('A' + (r.rook & 7));
      text[n++] = char(letter + (colour ? 32 : 0));
    }
  if (n == rights) text[n++] = '-';
  text[n++] = ' ';
  // Square 0 (a1) can never be an en-passant square, so 0 means none.
  if (int ep = pos.stateFlags & EP_MASK) {
    text[n++] = char('a' + (ep & 7));
    text[n++] = char('1' + (ep >> 3));
  } else {
    text[n++] = '-';
  }
  text[n++] = ' ';
  n = writeCounter(text, n, form.halfmoves % COUNTER_LIMIT);
  text[n++] = ' ';
  n = writeCounter(text, n, form.fullmoves % COUNTER_LIMIT);
  text[n++] = 0;

  if (size < n) {
    if (size > 0) out[0] = 0;
    return false;
  }
  for (int i = 0; i < n; i++) out[i] = text[i];
  return true;
}

}  // namespace perft
