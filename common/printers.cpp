// The diagram and the move text.
#include "common/printers.h"

#include <cstdio>

#include "position/position.h"

namespace perft {

void printBoard(const Position &pos) {
  for (int rank = 7; rank >= 0; rank--) {
    for (int file = 0; file < 8; file++) {
      Square sq = rank * 8 + file;
      int letter = pieceLetters[pieceAt(pos, sq)];
      // Adding 32 turns an ASCII capital into its small letter, 'N' (78) into 'n' (110); an empty
      // square is not on black's board and keeps its character.
      if (pos.colourBoards[BLACK] & squareBit[sq]) letter += 32;
      std::printf(" %c", letter);
    }
    std::printf("\n");
  }
  std::printf("\n");
}

void formatMove(const Position &pos, Move move, char out[8]) {
  int from = moveFrom(move), to = moveTo(move);
  char *p = out;
  // In Chess960 a castling would read as a king step ("Kf1-g1" both ways).
  if (isCastling(move) && pos.castling->chess960) {
    for (const char *c = (to & 7) == 6 ? "O-O" : "O-O-O"; *c; c++) *p++ = *c;
    *p = 0;
    return;
  }
  *p++ = pieceLetters[movePiece(move)];
  *p++ = char('a' + (from & 7));
  *p++ = char('1' + (from >> 3));
  *p++ = moveCaptured(move) ? 'x' : '-';
  *p++ = char('a' + (to & 7));
  *p++ = char('1' + (to >> 3));
  if (movePromotion(move)) *p++ = char(pieceLetters[movePromotion(move)] + 32);
  *p = 0;
}

void printMove(const Position &pos, Move move) {
  char text[8];
  formatMove(pos, move, text);
  std::fputs(text, stdout);
}

}  // namespace perft
