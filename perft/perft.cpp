// The classic table: one word per entry, the key's high bits over the count,
// with its replacement rule; every node is probed, those one ply above the
// leaves included.
#include "perft/perft.h"

#include <sys/mman.h>

#include <cstring>

#include "perft/search.h"

// Aligned to 2 MiB so that the kernel can back it with huge pages: every probe
// is a random access, and with 4 KiB pages most of them also miss the TLB.
alignas(1 << 21) uint64_t hashTable[HASH_ENTRIES];

namespace {

uint64_t generationKey = 0;
uint64_t generations = 0;

// Its keys are those of its data model. A count that overflowed starts a new
// generation (countClassic), so that the walk need not check for it.
struct ClassicTable : PlainTable {
  static constexpr bool FORGETS_OVERFLOWED_COUNTS = true;
  using Slot = uint64_t *;
  using Stored = uint64_t;

  static Slot slot(uint64_t key) { return &hashTable[key & HASH_MASK]; }
  static bool find(Slot slot, uint64_t key, uint64_t, uint64_t &count, Stored &stored) {
    uint64_t entry = *slot;
    stored = entry & HASH_MASK;
    if ((entry ^ key) & ~HASH_MASK) return false;
    count = stored;
    return true;
  }
  // A count replaces the one its slot held when probed only when it is larger,
  // whatever key that entry belonged to; counts that do not fit the 22 bits,
  // and empty subtrees, are not stored.
  static void keep(Slot slot, uint64_t key, uint64_t, Stored stored, uint64_t count) {
    if (count <= HASH_MASK && count > stored) *slot = (key & ~HASH_MASK) | count;
  }
};

}  // namespace

void clearHashTable() {
  madvise(hashTable, sizeof hashTable, MADV_HUGEPAGE);
  std::memset(hashTable, 0, sizeof hashTable);
}

void readyClassicTable() {
  // A static's initialisation runs once, whichever thread comes first.
  static const bool ready = (clearHashTable(), true);
  (void)ready;
}

void newHashGeneration() {
  // splitmix64 of the generation's number: any two generations' keys differ in
  // about half their bits.
  uint64_t z = ++generations * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  generationKey = z ^ (z >> 31);
}

bool kingSquaresHidden(const Position &pos, int side) {
  Position p = pos;
  p.sideToMove = side;
  if (positionProblems(p)) return true;
  for (int c = 0; c < 2; c++)
    if (!(pos.pieceBoards[KING] & squareBit[pos.kingSquare[c]] & pos.colourBoards[c])) return true;
  int ep = pos.stateFlags & EP_MASK;
  if (!ep) return false;
  Bitboard stepper = squareBit[doubleStepper(ep)];
  p.pieceBoards[PAWN] &= ~stepper;
  p.colourBoards[side ^ 1] &= ~stepper;
  p.occupied &= ~stepper;
  return isAttacked(p, p.kingSquare[side], side);
}

uint64_t countClassic(CountState &state, int side, int depth, bool keyKingSquares) {
  readyClassicTable();
  uint64_t salt = generationKey ^ (keyKingSquares ? kingSquaresKey(state.pos) : 0);
  state.pos.hashKey ^= salt;
  uint64_t leaves = keyKingSquares ? Walk<KingSquaresKeyed<ClassicTable>, LeafTally>::count(state, side, depth)
                                   : Walk<ClassicTable, LeafTally>::count(state, side, depth);
  state.pos.hashKey ^= salt;
  if (state.overflowed) newHashGeneration();
  return leaves;
}
