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
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    if (v < 1000000000000LL) v = v * 10 + (*p - '0');
  }
  *value = negative ? -v : v;
  return true;
}

void describeIllegalPosition(const Position &pos, char *out, int size) {
  out[0] = 0;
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
      std::snprintf(text, sizeof text, kings ? "%s has %d kings" : "%s has no king", names[c], kings);
      add(text);
    }
  }
  if (problems & NOT_TO_MOVE_IN_CHECK) add("the side not to move is in check");
  if (problems & PAWN_ON_END_RANK) add("a pawn stands on the first or last rank");
}

std::string describeImpossibleEnPassant(const Position &pos) {
  int ep = pos.stateFlags & EP_MASK, side = pos.sideToMove, mover = side ^ 1;
  if (!ep || popCount(pos.pieceBoards[KING] & pos.colourBoards[side]) != 1) return "";
  int pawn = side == WHITE ? ep - 8 : ep + 8, from = side == WHITE ? ep + 8 : ep - 8;
  Position before = pos;
  Bitboard step = squareBit[pawn] | squareBit[from];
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

namespace {

bool isFenSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next run of non-space characters, as the reader takes its fields.
std::string nextField(const char *&p) {
  while (isFenSpace(*p)) p++;
  const char *start = p;
  while (*p && !isFenSpace(*p)) p++;
  return std::string(start, p);
}

}  // namespace

std::vector<std::string> describeUnusualFen(const char *fen) {
  std::vector<std::string> notes;
  const char *p = fen;
  std::string board = nextField(p);
  std::string skipped;
  for (char c : board)
    if (!std::strchr("PNBRQKpnbrqk12345678/", c) && skipped.size() < 40) skipped += c;
  if (!skipped.empty())
    notes.push_back("the board field holds characters that are not pieces, digits or /: \"" + skipped +
                    "\", which are skipped");
  while (isFenSpace(*p)) p++;
  if (!*p) return notes;
  // The reader takes one character for the side and the castling field from
  // right after it, so a missing side field shifts the fields that follow.
  const char *sideStart = p;
  std::string sideField = nextField(p);
  // "wKQkq" reads well: only the side's own character matters.
  if (sideField[0] != 'w' && sideField[0] != 'b') {
    const char *q = sideStart + 1;
    std::string castling = nextField(q);
    notes.push_back("the side field \"" + sideField.substr(0, 40) + "\" is not w or b: read as " +
                    "white to move" +
                    (castling.empty() ? std::string() : ", with \"" + castling.substr(0, 40) + "\" as the castling field"));
    return notes;
  }
  const char *q = sideStart + 1;
  std::string castling = nextField(q);
  if (castling.find_first_not_of("KQkqABCDEFGHabcdefgh-") != std::string::npos)
    notes.push_back("the castling field \"" + castling.substr(0, 40) +
                    "\" holds letters other than KQkq and the files A-H, a-h, which are dropped");
  // The move counters are not read, but words in their place are most likely
  // something else: "FEN moves e2e4" of a four-field FEN counts the FEN alone.
  nextField(q);
  std::string counters = nextField(q);
  std::string fullmove = nextField(q);
  if (!fullmove.empty()) counters += " " + fullmove;
  if (counters.find_first_not_of("0123456789- ") != std::string::npos)
    notes.push_back("the move counters \"" + counters.substr(0, 40) + "\" are not numbers: they are not read");
  return notes;
}

std::string describeOutsideRules(const Position &pos) {
  char problems[256];
  describeIllegalPosition(pos, problems, sizeof problems);
  std::string outside = problems;
  if (std::string ep = describeImpossibleEnPassant(pos); !ep.empty()) outside += (outside.empty() ? "" : "; ") + ep;
  return outside;
}

std::vector<std::string> positionNotes(const Position &pos, const char *fen) {
  std::vector<std::string> notes = describeUnusualFen(fen);
  for (int n = 0; n < castlingNoteTotal(); n++) notes.push_back(castlingNote(n));
  if (std::string outside = describeOutsideRules(pos); !outside.empty())
    notes.push_back("position outside the rules of chess: " + outside);
  return notes;
}

const char *loadPosition(Position &pos, const char *fen, const std::string &prefix, bool sayChess960) {
  if (const char *error = parseFen(pos, fen)) return error;
  if (const char *note = chess960ReadingNote(); note && sayChess960)
    std::fprintf(stderr, "%snote: %s\n", printable(prefix).c_str(), printable(note).c_str());
  for (const std::string &note : positionNotes(pos, fen))
    std::fprintf(stderr, "%swarning: %s\n", printable(prefix).c_str(), printable(note).c_str());
  return nullptr;
}

bool loadPositionOrSay(Position &pos, const char *fen, const std::string &prefix, const std::string &errorPrefix) {
  const char *error = loadPosition(pos, fen, prefix);
  if (error) std::fprintf(stderr, "%sinvalid FEN: %s\n", printable(errorPrefix).c_str(), printable(error).c_str());
  return !error;
}

void takeChess960Option(int &argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--chess960")) chess960Reading = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
}

uint64_t tickCount() {
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
