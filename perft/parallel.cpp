// The shared table as the walk's table, and its size fitted to a count.
#include "perft/parallel.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "perft/search.h"
#include "perft/table.h"
#include "perft/walk.h"

namespace perft {

namespace {

// Nodes one ply above the leaves are not looked up or stored: there are many
// more of them than of all the others together, and counting one costs no
// more than the cache miss of its probe, while their entries would push the
// entries of bigger subtrees out of the table.
struct SharedLeafTable : PlainTable {
  static constexpr bool VERIFIED = true;
  static constexpr const uint64_t *VERIFY_KEYS = verifyKeys;
  static constexpr bool PROBES_LEAF_PARENTS = false;
  static constexpr bool DROPS_UNUSABLE_EP = true;
  using Slot = std::atomic<uint64_t> *;
  using Stored = uint64_t;  // unused: the bucket's own rule places a count

  static Slot slot(uint64_t key) { return bucketOf(key); }
  static bool find(Slot, uint64_t key, uint64_t verify, uint64_t &count, Stored &) {
    return probeShared(key, verify, count);
  }
  static void keep(Slot, uint64_t key, uint64_t verify, Stored, uint64_t count) {
    if (count) storeShared(key, verify, count);
  }
};

// The distinct positions `plies` below pos, told apart by their keys in the
// shared table, so that an en-passant square no pawn can take does not count.
uint64_t distinctPositions(const Position &pos, int plies) {
  Position walked = pos;
  std::unordered_set<uint64_t> keys;
  walkTree(walked, plies, [&](int sideOfNode, int left) {
    uint64_t key, verify;
    if (left == 0) sharedKeys(walked, 0, sideOfNode, 1, key, verify), keys.insert(key);
  });
  return keys.size();
}

}  // namespace

void fitSharedTable(const Position &pos, int depth) {
  // The count keeps about one entry for each distinct position two plies
  // above the leaves, far more than of all those above them. Foreseen from the
  // distinct positions of the second ply and their growth from the first, which
  // no transposition has cut yet: measured on the start position and Kiwipete,
  // the distinct positions grow about 0.6 times as fast per ply from there on.
  // Room for two entries each keeps the buckets from overflowing much, and no
  // less than MIN_PART, since a foresight from a few positions can be far off.
  constexpr uint64_t ROOM_BYTES = 2 * BUCKET_BYTES / BUCKET_ENTRIES, MIN_PART = 32ULL << 20;
  constexpr double SLOWING = 0.6, FEW_POSITIONS = 100;
  int target = depth - 2;
  double entries = 1;
  if (target >= 1) {
    double first = (double)distinctPositions(pos, 1);
    entries = first;
    if (target >= 2 && first > 0) {
      entries = (double)distinctPositions(pos, 2);
      // After forced replies the second ply says little of the growth
      // beyond it (a king in check, then the whole board): the whole table.
      if (target > 2 && entries < FEW_POSITIONS) {
        useSharedTablePart(MAX_TABLE_BYTES);
        return;
      }
      entries *= std::pow(std::max(SLOWING * entries / first, 1.0), target - 2);
    }
  }
  double bytes = entries * ROOM_BYTES;
  uint64_t part = MIN_PART;
  while (part < bytes && part < MAX_TABLE_BYTES) part <<= 1;
  useSharedTablePart(part);
}

void sharedKeys(const Position &pos, uint64_t placement, int side, int depth, uint64_t &key, uint64_t &verify) {
  int flags = keyFlagsWithoutUnusableEp(pos, pos.stateFlags, side);
  key = zobrist[keyBlock(depth, side) | flags] ^ pos.hashKey;
  verify = verifyKey(side, depth, flags, placement);
}

uint64_t countShared(CountState &state, int side, int depth) {
  return Walk<SharedLeafTable, LeafTally>::count(state, side, depth);
}

}  // namespace perft
