// FEN reader: split the text as "%s %c %s %s %d %d" would, but with every
// field bounded, then place the pieces and set the flags and the hash.
#include "position/fen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "position/zobrist.h"

namespace {

char errorText[160];

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char *skipSpace(const char *p) {
  while (isSpace(*p)) p++;
  return p;
}

// Copies the next run of non-space characters; false when it exceeds max.
bool readField(const char *&p, char *out, int max) {
  p = skipSpace(p);
  int n = 0;
  while (*p && !isSpace(*p)) {
    if (n == max) return false;
    out[n++] = *p++;
  }
  out[n] = 0;
  return true;
}

__attribute__((format(printf, 1, 2))) const char *fail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(errorText, sizeof errorText, format, args);
  va_end(args);
  return errorText;
}

void place(Position &pos, int colour, int code, Square square) {
  if (code == KING) pos.kingSquare[colour] = square;
  pos.pieceBoards[code] |= squareBit[square];
  pos.colourBoards[colour] |= squareBit[square];
  pos.hashKey ^= pieceKey(colour, code, square);
}

bool has(const Position &pos, int colour, int code, Square square) {
  return pos.pieceBoards[code] & pos.colourBoards[colour] & squareBit[square];
}

}  // namespace

const char *parseFen(Position &pos, const char *text) {
  // Every field starts from zero, so that nothing of the position read before
  // stays: a side without a king has its king square on a1.
  pos = Position{};

  char board[FEN_BOARD_MAX + 1], castling[FEN_CASTLING_MAX + 1], ep[FEN_EP_MAX + 1];
  const char *p = text;
  if (!readField(p, board, FEN_BOARD_MAX))
    return fail("the board field is longer than %d characters", FEN_BOARD_MAX);
  p = skipSpace(p);
  char side = *p ? *p++ : 'w';
  if (!readField(p, castling, FEN_CASTLING_MAX))
    return fail("the castling field is longer than %d characters", FEN_CASTLING_MAX);
  if (!castling[0]) std::strcpy(castling, "-");
  if (!readField(p, ep, FEN_EP_MAX))
    return fail("the en-passant field is longer than %d characters", FEN_EP_MAX);
  if (!ep[0]) std::strcpy(ep, "-");
  // The move counters are read and not used, so nothing after here matters.

  int rankBase = 56, file = 0;
  for (const char *c = board; *c; c++) {
    if (*c == '/') {
      rankBase -= 8;
      file = 0;
      continue;
    }
    int code = 0, colour = WHITE;
    if (*c >= '1' && *c <= '8') {
      file += *c - '0';
    } else {
      // "." is the letter of no piece here, so it is skipped like "x" or "9".
      for (int k = 1; k <= 7 && !code; k++) {
        if (k == ENPASSANT) continue;
        if (*c == pieceLetters[k]) code = k;
        else if (*c == pieceLetters[k] + 32) code = k, colour = BLACK;
      }
      if (!code) continue;
      file++;
    }
    if (rankBase < 0) return fail("the board field has more than eight ranks");
    if (file > 8) return fail("rank %d of the board field has more than eight squares", rankBase / 8 + 1);
    if (code) place(pos, colour, code, rankBase + file - 1);
  }

  pos.sideToMove = side == 'b' ? BLACK : WHITE;

  for (const char *c = castling; *c; c++) {
    if (*c == 'K') pos.stateFlags |= CASTLE_WK;
    if (*c == 'k') pos.stateFlags |= CASTLE_BK;
    if (*c == 'Q') pos.stateFlags |= CASTLE_WQ;
    if (*c == 'q') pos.stateFlags |= CASTLE_BQ;
  }
  // A right stands for king and rook on their home squares; without them it is
  // dropped, as the castling rules of the generator rely on it.
  if (!has(pos, WHITE, KING, 4)) pos.stateFlags &= ~(CASTLE_WK | CASTLE_WQ);
  if (!has(pos, BLACK, KING, 60)) pos.stateFlags &= ~(CASTLE_BK | CASTLE_BQ);
  if (!has(pos, WHITE, ROOK, 7)) pos.stateFlags &= ~CASTLE_WK;
  if (!has(pos, WHITE, ROOK, 0)) pos.stateFlags &= ~CASTLE_WQ;
  if (!has(pos, BLACK, ROOK, 63)) pos.stateFlags &= ~CASTLE_BK;
  if (!has(pos, BLACK, ROOK, 56)) pos.stateFlags &= ~CASTLE_BQ;

  pos.occupied = pos.colourBoards[WHITE] | pos.colourBoards[BLACK];

  if (ep[0] != '-') {
    if (ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8' || ep[2])
      return fail("the en-passant field \"%s\" is not a square a1..h8", ep);
    Square square = (ep[1] - '1') * 8 + (ep[0] - 'a');
    // Keep the square only where the opponent's double step can have made it:
    // on the sixth rank (third for black to move), empty, with the square the
    // pawn came from empty and the pawn standing just beyond.
    int behind = pos.sideToMove == WHITE ? square + 8 : square - 8;
    int pawn = pos.sideToMove == WHITE ? square - 8 : square + 8;
    bool rankOk = (square >> 3) == (pos.sideToMove == WHITE ? 5 : 2);
    if (rankOk && !(pos.occupied & (squareBit[square] | squareBit[behind])) && has(pos, pos.sideToMove ^ 1, PAWN, pawn))
      pos.stateFlags |= square;
  }
  return nullptr;
}
