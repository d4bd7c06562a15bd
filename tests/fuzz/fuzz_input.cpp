// Fuzz target: arbitrary bytes through the program's own steps. The first line
// is the depth argument, the rest the FEN argument (no line: the depth alone,
// with the start position). Each input is read, checked, printed and counted
// shallowly, in both modes (per depth, and by the driver's divide mode, which
// must agree); each root move and the position are checked for consistency on
// the way. The tables are built once; the hash table keeps its entries between
// inputs, which cannot change a count since the probe key covers the whole
// position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../position_state.h"
#include "common/startup.h"
#include "driver/modes.h"
#include "common/printers.h"
#include "movegen/count.h"
#include "movegen/generate.h"
#include "perft/perft.h"
#include "perft/walk.h"
#include "position/fen.h"

namespace {

void require(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The piece boards partition the occupied squares, the colour boards too, and
// the hash is that of the placement.
bool consistent() {
  if (pieceBoards[NO_PIECE] || pieceBoards[ENPASSANT]) return false;
  if (colourBoards[WHITE] & colourBoards[BLACK]) return false;
  if (occupied != (colourBoards[WHITE] | colourBoards[BLACK])) return false;
  Bitboard all = 0;
  for (int code = 1; code < 8; code++) {
    if (all & pieceBoards[code]) return false;
    all |= pieceBoards[code];
  }
  if (all != occupied) return false;
  return placementHash() == hashKey && stateFlags >= 0 && stateFlags < 1024;
}

const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The hash table outlives the input, which a run of the program never sees.
// The counts below a position outside the rules depend on the path (a stale
// king square is not part of the probe key), and such a search can reach a
// placement within the rules with a stale king square: its entries would then
// give later inputs wrong counts. Those searches therefore probe with a salted
// key, so that they share no entry with the positions within the rules.
uint64_t salt;

void countBelow(int side, int depth, int ply) {
  hashKey ^= salt;
  perft(side, depth, ply);
  hashKey ^= salt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    buildTables();
    // The diagrams are printed, but nobody needs to read them.
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "stdout muted");
    return true;
  }();
  (void)ready;

  // A command-line argument ends at its first NUL, whatever follows.
  std::string bytes(reinterpret_cast<const char *>(data), size);
  size_t line = bytes.find('\n');
  std::string depthText = bytes.substr(0, line);
  std::string fen = line == std::string::npos ? START : bytes.substr(line + 1);

  int depth = 6;
  long long value;
  if (readDepth(depthText.c_str(), &value)) {
    if (value < -MAX_DEPTH || value > MAX_DEPTH) return 0;
    depth = (int)value;
  }
  bool divide = depth < 0;
  if (divide) depth = -depth;

  // A fresh process starts with both king squares 0, and a colour without a
  // king keeps that value; reset it so that no input depends on the last one.
  kingSquare[WHITE] = kingSquare[BLACK] = 0;
  if (const char *error = parseFen(fen.c_str())) {
    require(error[0] != 0 && std::strlen(error) < 160, "an error has a short text");
    return 0;
  }
  require(consistent(), "the reader builds a consistent position");
  char problems[256];
  describeIllegalPosition(problems, sizeof problems);
  require(std::strlen(problems) < sizeof problems, "the warning fits");
  bool legal = problems[0] == 0;
  // A colour without a king moves a king from its stale king square (a1), which
  // leaves the boards inconsistent by design; everything else must keep them so.
  bool kingsHome = true;
  for (int c = 0; c < 2; c++)
    if (!(pieceBoards[KING] & colourBoards[c] & squareBit[kingSquare[c]])) kingsHome = false;
  printBoard();

  salt = legal ? 0 : 0x9e3779b97f4a7c15ULL;
  SavedPosition before = savePosition();
  int d = depth < 3 ? depth : 3;
  uint64_t perDepth = 0;
  if (d >= 1) {
    countOverflowed = false;
    plyCount[d - 1] = 0;
    countBelow(sideToMove, d, 0);
    perDepth = plyCount[d - 1];
    require(!countOverflowed, "a shallow count cannot overflow");
    require(sameState(before, savePosition()), "perft leaves the position as it was");
  }

  // Every root move keeps the position consistent and, applied a second
  // time, takes itself back as makeMove promises.
  static MoveList rootList;
  generateMoves(sideToMove, rootList);
  walkTree(sideToMove, 1, [&](int, int left) {
    if (left == 0) require(!kingsHome || consistent(), "a root move keeps the position consistent");
  });
  for (int i = 1; i <= rootList[0]; i++) {
    require(undoneByRepeating(rootList[i], sideToMove), "a move applied twice is taken back");
    printMove(rootList[i]);
  }
  require(sameState(before, savePosition()), "the root moves leave the position as it was");

  // The driver's divide mode, whose counts must add up to the per-depth count.
  uint64_t divided = 0;
  if (d >= 1) {
    plyCount[d - 1] = 0;
    hashKey ^= salt;
    bool ok = runDivide(d, divided);
    hashKey ^= salt;
    require(ok, "a shallow divide cannot overflow");
    require(sameState(before, savePosition()), "divide mode leaves the position as it was");
  }

  if (legal && d >= 1) {
    require(divided == perDepth, "divide and per-depth counts agree");
    MoveList list;
    countMoves(sideToMove, list);
    require(list[0] == rootList[0], "the counter and the generator agree");
  }
  return 0;
}
