// Start-up builds, the depth argument and the position checks.
#include "common/startup.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "attacks/attacks.h"
#include "perft/perft.h"
#include "position/fen.h"
#include "position/zobrist.h"

void buildTables() {
  initZobrist();
  initSquareBits();
  clearPawnTables();
  initLineMasks();
  fillCastleMasks();
  clearHashTable();
  stripCastleCorners();
  initLineTables();
  initLeaperTable(knightAttacks, knightOffsets);
  initLeaperTable(kingAttacks, kingOffsets);
  initPawnTables(pawnPushes[WHITE], pawnAttacks[WHITE], WHITE);
  initPawnTables(pawnPushes[BLACK], pawnAttacks[BLACK], BLACK);
}

bool readDepth(const char *text, long long *value) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    if (v < 1000000000000LL) v = v * 10 + (*p - '0');
  }
  *value = negative ? -v : v;
  return true;
}

void describeIllegalPosition(char *out, int size) {
  out[0] = 0;
  auto add = [&](const char *text) {
    int used = (int)std::strlen(out);
    std::snprintf(out + used, size - used, "%s%s", used ? "; " : "", text);
  };
  const char *names[2] = {"white", "black"};
  for (int c = 0; c < 2; c++) {
    int kings = popCount(pieceBoards[KING] & colourBoards[c]);
    char text[40];
    if (kings != 1) {
      std::snprintf(text, sizeof text, kings ? "%s has %d kings" : "%s has no king", names[c], kings);
      add(text);
    }
  }
  int other = sideToMove ^ 1;
  if ((pieceBoards[KING] & colourBoards[other] & squareBit[kingSquare[other]]) &&
      isAttacked(kingSquare[other], other))
    add("the side not to move is in check");
  if (pieceBoards[PAWN] & 0xff000000000000ffULL) add("a pawn stands on the first or last rank");
}

const char *loadPosition(const char *fen, const std::string &prefix) {
  if (const char *error = parseFen(fen)) return error;
  char problems[256];
  describeIllegalPosition(problems, sizeof problems);
  if (problems[0])
    std::fprintf(stderr, "%swarning: position outside the rules of chess: %s\n", prefix.c_str(), problems);
  return nullptr;
}

uint64_t tickCount() {
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
