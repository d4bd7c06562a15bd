// The walk with no table at all, for the benchmark: the generator's and the
// counter's own speed, which the classic table hides in the default run.
// Usage: perft-nodes DEPTH FEN; prints the leaves and the counting time.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/startup.h"
#include "perft/search.h"
#include "position/fen.h"

using namespace perft;

namespace {

// Keeps nothing and finds no key: every node is expanded, the leaf parents'
// children counted.
struct NoTable : PlainTable {
  static constexpr bool PROBES_LEAF_PARENTS = false;
  static constexpr bool KEYED = false;
  using Slot = const void *;
  using Stored = uint64_t;
  static Slot slot(uint64_t) { return nullptr; }
  static bool find(Slot, uint64_t, uint64_t, uint64_t &, Stored &) { return false; }
  static void keep(Slot, uint64_t, uint64_t, Stored, uint64_t) {}
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: perft-nodes DEPTH FEN\n");
    return 2;
  }
  buildTables();
  int depth = std::atoi(argv[1]);
  FenReading read = readFen(argv[2]);
  if (!read.ok()) {
    std::fprintf(stderr, "perft-nodes: bad FEN\n");
    return 2;
  }
  Position pos = read.position;
  CountState state;
  state.start(pos, depth);
  auto begin = std::chrono::steady_clock::now();
  uint64_t leaves = Walk<NoTable, LeafTally>::below(state, pos.sideToMove, depth, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("%llu %.6f\n", (unsigned long long)leaves, seconds);
  return state.overflowed ? 1 : 0;
}
