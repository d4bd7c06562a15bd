// Start-up builds, the depth argument and the position checks.
#include "common/startup.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "attacks/attacks.h"
#include "common/printable.h"
#include "movegen/movelist.h"
#include "position/castling.h"
#include "position/fen.h"
#include "position/zobrist.h"

namespace perft {

void buildTables() {
  initSquareBits();
  initLineTables();
  initLeaperTables();
  initZobrist();
}

bool readDepth(const char *text, long long *value) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = false;
  // One sign at most is taken, so "+-5" fails the digit test below, and *value is left as it was.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    // Once v has reached 10^12 further digits are read but dropped, so v stays below 10^13 and can
    // neither overflow here nor when negated.
    if (v < 1000000000000LL) v = v * 10 + (*p - '0');
  }
  *value = negative ? -v : v;
  return true;
}

void describeIllegalPosition(const Position &pos, char *out, int size) {
  out[0] = 0;
  // Appends at the present end of out, with "; " before all but the first problem. The size left
  // shrinks with each call, so a full buffer cuts the text short but keeps its terminating zero;
  // size must be at least 1.
  auto add = [&](const char *text) {
    int used = (int)std::strlen(out);
    std::snprintf(out + used, size - used, "%s%s", used ? "; " : "", text);
  };
  int problems = positionProblems(pos);
  const char *names[2] = {"white", "black"};
  for (int c = 0; c < 2; c++) {
    int kings = popCount(pos.pieceBoards[KING] & pos.colourBoards[c]);
    char text[40];
    if (problems & (c ? BLACK_KINGS_WRONG : WHITE_KINGS_WRONG)) {
      // With no king the format takes only the name, and the extra argument is ignored.
      std::snprintf(text, sizeof text, kings ? "%s has %d kings" : "%s has no king", names[c], kings);
      add(text);
    }
  }
  if (problems & NOT_TO_MOVE_IN_CHECK) add("the side not to move is in check");
  if (problems & PAWN_ON_END_RANK) add("a pawn stands on the first or last rank");
}

// Takes the double step back on a copy of the position and asks whether the side to move would
// then be in check. An ep of 0 can mean "none" because a1 is never an en-passant square, and
// kingSquare is only relied on when the side has exactly one king.
std::string describeImpossibleEnPassant(const Position &pos) {
  int ep = pos.stateFlags & EP_MASK, side = pos.sideToMove, mover = side ^ 1;
  if (!ep || popCount(pos.pieceBoards[KING] & pos.colourBoards[side]) != 1) return "";
  // With white to move and ep e6 (44), the pawn stands on e5 (36) and came from e7 (52).
  int pawn = side == WHITE ? ep - 8 : ep + 8, from = side == WHITE ? ep + 8 : ep - 8;
  Position before = pos;
  Bitboard step = squareBit[pawn] | squareBit[from];
  // One XOR with both bits clears the pawn's square and sets its start square. This needs the pawn
  // in place and the start square empty, and all three boards must change together to stay
  // consistent.
  before.pieceBoards[PAWN] ^= step;
  before.colourBoards[mover] ^= step;
  before.occupied ^= step;
  if (!isAttacked(before, before.kingSquare[side], side)) return "";
  auto name = [](int sq) { return std::string{(char)('a' + (sq & 7)), (char)('1' + (sq >> 3))}; };
  const char *names[2] = {"white", "black"};
  return "the en-passant square " + name(ep) + " follows a double step " + name(from) + "-" + name(pawn) + " of " +
         names[mover] + ", played while " + names[side] + "'s king was attacked (" + names[side] +
         " is in check with the pawn back on " + name(from) + ")";
}

std::string describeOutsideRules(const Position &pos) {
  char problems[256];
  describeIllegalPosition(pos, problems, sizeof problems);
  std::string outside = problems;
  if (std::string ep = describeImpossibleEnPassant(pos); !ep.empty()) outside += (outside.empty() ? "" : "; ") + ep;
  return outside;
}

std::vector<std::string> positionNotes(const FenReading &read) {
  std::vector<std::string> notes = read.warnings();
  if (std::string outside = describeOutsideRules(read.position); !outside.empty())
    notes.push_back("position outside the rules of chess: " + outside);
  return notes;
}

FenReading loadPosition(const char *fen, FenOptions options, const std::string &prefix, bool sayChess960) {
  FenReading read = readFen(fen, options);
  if (!read.ok()) return read;
  if (const char *note = read.chess960Note(); note && sayChess960)
    std::fprintf(stderr, "%snote: %s\n", printable(prefix).c_str(), printable(note).c_str());
  for (const std::string &note : positionNotes(read))
    std::fprintf(stderr, "%swarning: %s\n", printable(prefix).c_str(), printable(note).c_str());
  return read;
}

FenReading loadPositionOrSay(const char *fen, FenOptions options, const std::string &prefix,
                             const std::string &errorPrefix) {
  FenReading read = loadPosition(fen, options, prefix);
  if (!read.ok())
    std::fprintf(stderr, "%sinvalid FEN: %s\n", printable(errorPrefix).c_str(), printable(read.error).c_str());
  return read;
}

FenOptions takeChess960Option(int &argc, char **argv) {
  FenOptions options;
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--chess960")) options.chess960 = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return options;
}

// The clock's starting point is arbitrary, so only differences between two calls mean anything;
// changes to the system's time of day do not disturb them.
uint64_t tickCount() {
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace perft
