// The one-square sets.
#include "position/position.h"

namespace perft {

// Fills the one-bit mask for each square; until initSquareBits runs, every mask is zero.
alignas(64) Bitboard squareBit[64];

void initSquareBits() {
  Bitboard v = 1;
  for (int n = 0; n < 64; n++) {
    squareBit[n] = v;
    v = std::rotl(v, 1);
  }
}

}  // namespace perft
