// The shared table as the walk's table, and the threaded leaf count.
#include "perft/parallel.h"

#include "perft/search.h"
#include "perft/table.h"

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

}  // namespace

void sharedKeys(const Position &pos, uint64_t placement, int side, int depth, uint64_t &key, uint64_t &verify) {
  int flags = keyFlagsWithoutUnusableEp(pos, pos.stateFlags, side);
  key = zobrist[keyBlock(depth, side) | flags] ^ pos.hashKey;
  verify = verifyKey(side, depth, flags, placement);
}

uint64_t countShared(CountState &state, int side, int depth) {
  return Walk<SharedLeafTable, LeafTally>::count(state, side, depth);
}

bool countParallel(const Position &pos, int side, int depth, bool divide, int threads, const GroupDone &done,
                   const ProgressShown &progress) {
  auto count = [](const Job &job, size_t, CountState &state, int jobSide, int jobDepth, bool &over) {
    // A divide of depth 1 cuts at the root moves, each one leaf.
    if (jobDepth == 0) return job.paths;
    state.start(job.board, jobDepth);
    state.placement = placementVerifyKey(state.pos);
    uint64_t leaves = countShared(state, jobSide, jobDepth);
    over = state.overflowed || __builtin_mul_overflow(leaves, job.paths, &leaves);
    return leaves;
  };
  return runJobs(pos, side, depth, divide, threads, count, done, progress);
}
