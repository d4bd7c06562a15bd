// Micro-benchmarks of the count's hot operations on fixed positions, so that a
// change to one of them can be judged on its own.
#include <benchmark/benchmark.h>

#include "common/startup.h"
#include "movegen/count.h"
#include "movegen/generate.h"
#include "perft/perft.h"
#include "position/fen.h"
#include "position/makemove.h"

using namespace perft;

namespace {

Position pos;

const char *POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
};

void setUp(const benchmark::State &state) {
  static bool built = false;
  if (!built) buildTables();
  built = true;
  pos = readFen(POSITIONS[state.range(0)]).position;
}

void BM_countMoves(benchmark::State &state) {
  setUp(state);
  for (auto _ : state) benchmark::DoNotOptimize(countMoves(pos, pos.sideToMove));
}

void BM_generateMoves(benchmark::State &state) {
  setUp(state);
  static MoveList list;
  for (auto _ : state) {
    generateMoves(pos, pos.sideToMove, list);
    benchmark::DoNotOptimize(list.size());
  }
}

// Every move of the position made and taken back as the search does it.
void BM_makeMoveRestore(benchmark::State &state) {
  setUp(state);
  static MoveList list;
  generateMoves(pos, pos.sideToMove, list);
  PositionSnapshot snapshot;
  saveSnapshot(pos, snapshot, pos.sideToMove);
  int flags = pos.stateFlags;
  for (auto _ : state) {
    for (int i = 0; i < list.size(); i++) {
      applyMove(pos, list[i], pos.sideToMove);
      benchmark::DoNotOptimize(pos.hashKey);
      restoreSnapshot(pos, snapshot, pos.sideToMove);
      pos.stateFlags = flags;
    }
  }
  state.SetItemsProcessed(state.iterations() * list.size());
}

// A depth-1 count through the table: after the first call every probe hits.
void BM_hashProbeHit(benchmark::State &state) {
  setUp(state);
  CountState &counting = threadCountState();
  counting.start(pos, 1);
  for (auto _ : state) benchmark::DoNotOptimize(countClassic(counting, pos.sideToMove, 1));
}

// Random slots of the 32 MiB table: the cost of a probe that misses the cache.
// The table is got ready as a count gets it: otherwise its untouched pages
// are all the kernel's one zero page, which the cache holds.
void BM_hashProbeRandom(benchmark::State &state) {
  setUp(state);
  readyClassicTable();
  uint64_t key = 0x9e3779b97f4a7c15ULL, sum = 0;
  for (auto _ : state) {
    key = key * 6364136223846793005ULL + 1442695040888963407ULL;
    sum += hashTable[(key >> 20) & HASH_MASK];
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace

BENCHMARK(BM_countMoves)->DenseRange(0, 3);
BENCHMARK(BM_generateMoves)->DenseRange(0, 3);
BENCHMARK(BM_makeMoveRestore)->DenseRange(0, 3);
BENCHMARK(BM_hashProbeHit)->DenseRange(0, 3);
BENCHMARK(BM_hashProbeRandom)->Arg(0);

BENCHMARK_MAIN();
