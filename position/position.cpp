// Storage of the global position and the one-square sets.
#include "position/position.h"

alignas(64) Bitboard squareBit[64];

alignas(64) __thread Bitboard pieceBoards[8];
__thread Bitboard colourBoards[2];
__thread Bitboard occupied;
__thread int kingSquare[2];
__thread int sideToMove;
__thread int stateFlags;
__thread uint64_t hashKey;

void initSquareBits() {
  Bitboard v = 1;
  for (int n = 0; n < 64; n++) {
    squareBit[n] = v;
    v = std::rotl(v, 1);
  }
}
