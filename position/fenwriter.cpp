// FEN writer: rank 8 first, runs of empty squares as digits, then the fields
// that the reader reads back into the same stateFlags.
#include "position/fenwriter.h"

#include "position/castling.h"
#include "position/position.h"

bool writeFen(const Position &pos, char *out, int size) {
  char text[FEN_TEXT_SIZE];
  int n = 0;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      Square sq = rank * 8 + file;
      int code = pieceAt(pos, sq);
      if (code == ENPASSANT) {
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
      const CastlingRight &r = castlingRules.rights[colour][wing];
      if (!(pos.stateFlags & r.right)) continue;
      char letter = castlingRules.chess960 ? char('A' + (r.rook & 7)) : wing ? 'K' : 'Q';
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
  for (const char *c = " 0 1"; *c; c++) text[n++] = *c;
  text[n++] = 0;

  if (size < n) {
    if (size > 0) out[0] = 0;
    return false;
  }
  for (int i = 0; i < n; i++) out[i] = text[i];
  return true;
}
