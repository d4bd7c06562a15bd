// Storage of the global position and the one-square sets.
#include "position/position.h"

alignas(64) Bitboard squareBit[64];

alignas(64) Bitboard pieceBoards[8];
Bitboard colourBoards[2];
Bitboard occupied;
int kingSquare[2];
int sideToMove;
int stateFlags;
uint64_t hashKey;

void initSquareBits() {
  Bitboard v = 1;
  for (int n = 0; n < 64; n++) {
    squareBit[n] = v;
    v = std::rotl(v, 1);
  }
}
