// FEN reader: split the text as "%s %c %s %s %d %d" would, but with every
// field bounded, then place the pieces and set the flags and the hash.
#include "position/fen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "position/castling.h"
#include "position/zobrist.h"

namespace {

char errorText[160];

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char *skipSpace(const char *p) {
  while (isSpace(*p)) p++;
  return p;
}

// Copies the next run of non-space characters; false when it exceeds max.
bool readField(const char *&p, char *out, int max) {
  p = skipSpace(p);
  int n = 0;
  while (*p && !isSpace(*p)) {
    if (n == max) return false;
    out[n++] = *p++;
  }
  out[n] = 0;
  return true;
}

__attribute__((format(printf, 1, 2))) const char *fail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(errorText, sizeof errorText, format, args);
  va_end(args);
  return errorText;
}

void place(Position &pos, int colour, int code, Square square) {
  if (code == KING) pos.kingSquare[colour] = square;
  pos.pieceBoards[code] |= squareBit[square];
  pos.colourBoards[colour] |= squareBit[square];
  pos.hashKey ^= pieceKey(colour, code, square);
}

bool has(const Position &pos, int colour, int code, Square square) {
  return pos.pieceBoards[code] & pos.colourBoards[colour] & squareBit[square];
}

char castlingNotes[4][200];
int castlingNoteCount;
std::string chess960Note;

__attribute__((format(printf, 1, 2))) void note(const char *format, ...) {
  if (castlingNoteCount == 4) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(castlingNotes[castlingNoteCount++], sizeof castlingNotes[0], format, args);
  va_end(args);
}

const char *const COLOUR_NAMES[2] = {"white", "black"};
const char *const WING_NAMES[2] = {"queen", "king"};

std::string squareName(Square s) { return {char('a' + (s & 7)), char('1' + (s >> 3))}; }

// The rook of colour on its first rank that the letter names, or -1: a file
// letter names its file; K or Q the outermost rook on that side of the king
// (X-FEN). Chess960 only; standard chess reads K and Q as h1 and a1.
Square namedRook(const Position &pos, int colour, Square king, int wing, int file) {
  Square base = colour ? 56 : 0;
  if (file >= 0) return has(pos, colour, ROOK, base + file) ? base + file : -1;
  int step = wing ? 1 : -1;
  Square found = -1;
  for (int f = (king & 7) + step; f >= 0 && f < 8; f += step)
    if (has(pos, colour, ROOK, base + f)) found = base + f;
  return found;
}

bool kingOnFirstRank(const Position &pos, int colour) {
  Square king = pos.kingSquare[colour];
  return has(pos, colour, KING, king) && (king & 56) == (colour ? 56 : 0);
}

// Whether the standard reading gives the right K or Q (k, q): king on e1 (e8)
// and rook on the corner of that side.
bool standardRight(const Position &pos, int colour, int wing) {
  Square base = colour ? 56 : 0;
  return has(pos, colour, KING, base + 4) && has(pos, colour, ROOK, base + (wing ? 7 : 0));
}

// A field of K, Q, k and q alone can only mean Chess960 when one of its
// rights has its king or rook off the standard squares while the X-FEN
// reading finds them. The X-FEN reading gives every right the standard one
// gives, the same, so nothing is lost by it. Says so in chess960Note.
bool onlyChess960(const Position &pos, const char *field) {
  for (const char *c = field; *c; c++)
    if ((*c >= 'A' && *c <= 'H') || (*c >= 'a' && *c <= 'h')) return false;
  for (const char *c = field; *c; c++) {
    int colour = *c >= 'a' ? BLACK : WHITE;
    char upper = char(colour ? *c - 32 : *c);
    if (upper != 'K' && upper != 'Q') continue;
    int wing = upper == 'K';
    if (standardRight(pos, colour, wing) || !kingOnFirstRank(pos, colour)) continue;
    Square king = pos.kingSquare[colour];
    Square rook = namedRook(pos, colour, king, wing, -1);
    if (rook < 0) continue;
    char text[240];
    std::snprintf(text, sizeof text,
                  "the castling field \"%s\" is read as Chess960 (X-FEN: K and Q name the outermost rooks), the "
                  "only reading that gives its right %c: %s's king on %s and rook on %s",
                  field, *c, COLOUR_NAMES[colour], squareName(king).c_str(), squareName(rook).c_str());
    chess960Note = text;
    return true;
  }
  return false;
}

// The castling field: KQkq, and file letters A-H and a-h (Shredder-FEN, or
// X-FEN naming an inner rook). A file letter, chess960Reading, or a field
// that only the Chess960 reading can give makes the game Chess960; otherwise
// K and Q stand for king e1 (e8) and rook h1 or a1 (a8, h8), as in standard
// chess. A right that its pieces cannot have is dropped with a note, and so
// is one that a later letter replaces. Sets pos.castling to the game's rules.
void readCastling(Position &pos, const char *field) {
  castlingNoteCount = 0;
  chess960Note.clear();
  bool chess960 = chess960Reading;
  for (const char *c = field; *c; c++)
    if ((*c >= 'A' && *c <= 'H') || (*c >= 'a' && *c <= 'h')) chess960 = true;
  if (!chess960) chess960 = onlyChess960(pos, field);
  CastlingRules rules = standardCastlingRules(chess960);
  char setBy[2][2] = {};  // the letter that gave each right
  for (const char *c = field; *c; c++) {
    bool repeated = false;
    for (const char *d = field; d < c; d++) repeated |= *d == *c;
    if (repeated) continue;
    int colour = *c >= 'a' ? BLACK : WHITE;
    char upper = char(colour ? *c - 32 : *c);
    int file = upper >= 'A' && upper <= 'H' ? upper - 'A' : -1;
    if (upper != 'K' && upper != 'Q' && file < 0) continue;
    Square king = pos.kingSquare[colour];
    bool kingHome = kingOnFirstRank(pos, colour);
    if (!chess960) {
      int wing = upper == 'K';
      if (standardRight(pos, colour, wing)) {
        pos.stateFlags |= rules.rights[colour][wing].right;
        continue;
      }
      note("the castling right %c is dropped: %s has no king on e%c with a rook on %c%c", *c, COLOUR_NAMES[colour],
           colour ? '8' : '1', wing ? 'h' : 'a', colour ? '8' : '1');
      continue;
    }
    int wing = file >= 0 ? file > (king & 7) : upper == 'K';
    Square rook = kingHome && file != (king & 7) ? namedRook(pos, colour, king, wing, file) : -1;
    if (rook < 0) {
      if (!kingHome)
        note("the castling right %c is dropped: %s's king is not on its first rank", *c, COLOUR_NAMES[colour]);
      else if (file >= 0)
        note("the castling right %c is dropped: %s has no rook on %c%c beside its king", *c, COLOUR_NAMES[colour],
             *c | 32, colour ? '8' : '1');
      else
        note("the castling right %c is dropped: %s has no rook on the %s side of its king on its first rank", *c,
             COLOUR_NAMES[colour], WING_NAMES[wing]);
      continue;
    }
    // One right per side of the king: a second letter for it names another
    // rook (HG, or KG where K is the rook on h1), and the later is read.
    const CastlingRight &before = rules.rights[colour][wing];
    if (setBy[colour][wing] && before.rook != rook)
      note("the castling rights %c and %c name two rooks of %s's %s side, %s and %s: %c, the later, replaces %c",
           setBy[colour][wing], *c, COLOUR_NAMES[colour], WING_NAMES[wing], squareName(before.rook).c_str(),
           squareName(rook).c_str(), *c, setBy[colour][wing]);
    setBy[colour][wing] = *c;
    setCastlingRight(rules, colour, wing, king, rook);
    pos.stateFlags |= rules.rights[colour][wing].right;
  }
  pos.castling = keepCastlingRules(rules);
}

}  // namespace

const char *parseFen(Position &pos, const char *text) {
  // Every field starts from zero, so that nothing of the position read before
  // stays: a side without a king has its king square on a1.
  pos = Position{};

  char board[FEN_BOARD_MAX + 1], castling[FEN_CASTLING_MAX + 1], ep[FEN_EP_MAX + 1];
  const char *p = text;
  if (!readField(p, board, FEN_BOARD_MAX))
    return fail("the board field is longer than %d characters", FEN_BOARD_MAX);
  p = skipSpace(p);
  char side = *p ? *p++ : 'w';
  if (!readField(p, castling, FEN_CASTLING_MAX))
    return fail("the castling field is longer than %d characters", FEN_CASTLING_MAX);
  if (!castling[0]) std::strcpy(castling, "-");
  if (!readField(p, ep, FEN_EP_MAX))
    return fail("the en-passant field is longer than %d characters", FEN_EP_MAX);
  if (!ep[0]) std::strcpy(ep, "-");
  // The move counters are not read, whatever they hold; nothing may follow
  // them: "FEN moves e2e4" is a position other than the one counted.
  for (int counter = 0; counter < 2; counter++) {
    p = skipSpace(p);
    while (*p && !isSpace(*p)) p++;
  }
  if (const char *rest = skipSpace(p); *rest) {
    int length = (int)std::strlen(rest);
    while (length && isSpace(rest[length - 1])) length--;
    return fail("words after the six fields: \"%.*s%s\"", length > 40 ? 40 : length, rest, length > 40 ? "..." : "");
  }

  int rankBase = 56, file = 0;
  for (const char *c = board; *c; c++) {
    if (*c == '/') {
      rankBase -= 8;
      file = 0;
      continue;
    }
    int code = 0, colour = WHITE;
    if (*c >= '1' && *c <= '8') {
      file += *c - '0';
    } else {
      // "." is the letter of no piece here, so it is skipped like "x" or "9".
      for (int k = 1; k <= 7 && !code; k++) {
        if (k == EMPTY) continue;
        if (*c == pieceLetters[k]) code = k;
        else if (*c == pieceLetters[k] + 32) code = k, colour = BLACK;
      }
      if (!code) continue;
      file++;
    }
    if (rankBase < 0) return fail("the board field has more than eight ranks");
    if (file > 8) return fail("rank %d of the board field has more than eight squares", rankBase / 8 + 1);
    if (code) place(pos, colour, code, rankBase + file - 1);
  }

  pos.sideToMove = side == 'b' ? BLACK : WHITE;

  pos.occupied = pos.colourBoards[WHITE] | pos.colourBoards[BLACK];
  readCastling(pos, castling);
  pos.hashKey ^= pos.castling->hashSalt;

  if (ep[0] != '-') {
    if (ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8' || ep[2])
      return fail("the en-passant field \"%s\" is not a square a1..h8", ep);
    Square square = (ep[1] - '1') * 8 + (ep[0] - 'a');
    // Keep the square only where the opponent's double step can have made it:
    // on the sixth rank (third for black to move), empty, with the square the
    // pawn came from empty and the pawn standing just beyond.
    int behind = pos.sideToMove == WHITE ? square + 8 : square - 8;
    int pawn = pos.sideToMove == WHITE ? square - 8 : square + 8;
    bool rankOk = (square >> 3) == (pos.sideToMove == WHITE ? 5 : 2);
    if (rankOk && !(pos.occupied & (squareBit[square] | squareBit[behind])) && has(pos, pos.sideToMove ^ 1, PAWN, pawn))
      pos.stateFlags |= square;
  }
  return nullptr;
}

int castlingNoteTotal() { return castlingNoteCount; }
const char *chess960ReadingNote() { return chess960Note.empty() ? nullptr : chess960Note.c_str(); }
const char *castlingNote(int i) { return castlingNotes[i]; }
