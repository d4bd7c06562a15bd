// The key table, filled by a 64-bit linear congruential generator so that the
// keys are the same in every run.
#include "position/zobrist.h"

namespace perft {

alignas(64) uint64_t zobrist[ZOBRIST_KEYS];

void initZobrist() {
  uint64_t x = 1;
  for (int n = 0; n < ZOBRIST_KEYS; n++) {
    x = x * 0x5851f42d4c957f2dULL + 1;
    zobrist[n] = x;
  }
}

}  // namespace perft
