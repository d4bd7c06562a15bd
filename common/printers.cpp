// The diagram and the move text.
#include "common/printers.h"

#include <cstdio>

#include "position/position.h"

void printBoard() {
  for (int rank = 7; rank >= 0; rank--) {
    for (int file = 0; file < 8; file++) {
      Square sq = rank * 8 + file;
      int letter = pieceLetters[pieceAt(sq)];
      if (colourBoards[BLACK] & squareBit[sq]) letter += 32;
      std::printf(" %c", letter);
    }
    std::printf("\n");
  }
  std::printf("\n");
}

void printMove(Move move) {
  int from = moveFrom(move), to = moveTo(move);
  std::printf("%c%c%c%c%c%c", pieceLetters[movePiece(move)], 'a' + (from & 7), '1' + (from >> 3),
              moveCaptured(move) ? 'x' : '-', 'a' + (to & 7), '1' + (to >> 3));
  if (movePromotion(move)) std::printf("%c", pieceLetters[movePromotion(move)] + 32);
}
