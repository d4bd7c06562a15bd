// FEN reader: split the text as "%s %c %s %s %d %d" would, but with every
// field bounded, then place the pieces and set the flags and the hash. The
// notes come from the same split, so that they speak of the fields read.
#include "position/fen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "position/castling.h"
#include "position/zobrist.h"

namespace perft {

namespace {

constexpr size_t QUOTED_MAX = 40;  // longest part of a field a note or error quotes

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char *skipSpace(const char *p) {
  while (isSpace(*p)) p++;
  return p;
}

// The next run of non-space characters, and p after it.
std::string_view nextWord(const char *&p) {
  p = skipSpace(p);
  const char *start = p;
  while (*p && !isSpace(*p)) p++;
  return {start, size_t(p - start)};
}

__attribute__((format(printf, 1, 2))) std::string format(const char *pattern, ...) {
  char text[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// The fields as the reader takes them: the side is one character, and the
// castling field starts right after it ("wKQkq" reads well).
struct Fields {
  std::string_view board, sideWord, castling, ep, halfmoves, fullmoves;
  char side = 'w';
  bool hasSide = false;
};

// Splits the text; false, with the error, when a field is too long or words
// follow the counters.
bool split(const char *text, Fields &f, std::string &error) {
  const char *p = text;
  f.board = nextWord(p);
  if (f.board.size() > FEN_BOARD_MAX) {
    error = format("the board field is longer than %d characters", FEN_BOARD_MAX);
    return false;
  }
  p = skipSpace(p);
  if (*p) {
    f.hasSide = true;
    const char *word = p;
    f.sideWord = nextWord(word);
    f.side = *p++;
  }
  f.castling = nextWord(p);
  if (f.castling.size() > FEN_CASTLING_MAX) {
    error = format("the castling field is longer than %d characters", FEN_CASTLING_MAX);
    return false;
  }
  f.ep = nextWord(p);
  if (f.ep.size() > FEN_EP_MAX) {
    error = format("the en-passant field is longer than %d characters", FEN_EP_MAX);
    return false;
  }
  f.halfmoves = nextWord(p);
  f.fullmoves = nextWord(p);
  // "FEN moves e2e4" is a position other than the one counted.
  if (const char *rest = skipSpace(p); *rest) {
    size_t length = std::string_view(rest).size();
    while (length && isSpace(rest[length - 1])) length--;
    error = format("words after the six fields: \"%.*s%s\"", int(std::min(length, QUOTED_MAX)), rest,
                   length > QUOTED_MAX ? "..." : "");
    return false;
  }
  return true;
}

std::string quoted(std::string_view text) { return std::string(text.substr(0, QUOTED_MAX)); }

bool onlyOf(std::string_view text, const char *allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

// A counter of at most nine plain digits, or fallback.
unsigned counter(std::string_view text, unsigned fallback) {
  if (text.empty() || text.size() > 9) return fallback;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + unsigned(c - '0');
  }
  return value;
}

// The notes on the side field, the castling letters and the counters: what
// the lenient split accepted that was most likely not meant.
void noteFields(const Fields &f, std::vector<FenNote> &notes) {
  if (!f.hasSide) return;
  // A missing side field shifts the fields that follow, so nothing after it
  // is worth a word.
  if (f.side != 'w' && f.side != 'b') {
    notes.push_back({FenNoteKind::SIDE_NOT_W_OR_B,
                     "the side field \"" + quoted(f.sideWord) + "\" is not w or b: read as white to move" +
                         (f.castling.empty() ? "" : ", with \"" + quoted(f.castling) + "\" as the castling field")});
    return;
  }
  if (!onlyOf(f.castling, "KQkqABCDEFGHabcdefgh-"))
    notes.push_back({FenNoteKind::UNKNOWN_CASTLING_LETTERS,
                     "the castling field \"" + quoted(f.castling) +
                         "\" holds letters other than KQkq and the files A-H, a-h, which are dropped"});
  // Words in the counters' place are most likely something else: "FEN moves
  // e2e4" of a four-field FEN counts the FEN alone.
  std::string counters(f.halfmoves);
  if (!f.fullmoves.empty()) counters.append(" ").append(f.fullmoves);
  if (!onlyOf(counters, "0123456789- "))
    notes.push_back({FenNoteKind::COUNTERS_NOT_NUMBERS,
                     "the move counters \"" + quoted(counters) + "\" are not numbers: they are not read"});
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

// Places the pieces of the board field; false, with the error, when a rank
// or the board overflows. Characters of no piece are skipped and noted.
bool readBoard(Position &pos, std::string_view board, std::vector<FenNote> &notes, std::string &error) {
  std::string skipped;
  int rankBase = 56, file = 0;
  for (char c : board) {
    if (c == '/') {
      rankBase -= 8;
      file = 0;
      continue;
    }
    int code = 0, colour = WHITE;
    if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      // "." is the letter of no piece here, so it is skipped like "x" or "9".
      for (int k = 1; k <= 7 && !code; k++) {
        if (k == EMPTY) continue;
        if (c == pieceLetters[k]) code = k;
        else if (c == pieceLetters[k] + 32) code = k, colour = BLACK;
      }
      if (!code) {
        if (skipped.size() < QUOTED_MAX) skipped += c;
        continue;
      }
      file++;
    }
    if (rankBase < 0) {
      error = "the board field has more than eight ranks";
      return false;
    }
    if (file > 8) {
      error = format("rank %d of the board field has more than eight squares", rankBase / 8 + 1);
      return false;
    }
    if (code) place(pos, colour, code, rankBase + file - 1);
  }
  if (!skipped.empty())
    notes.push_back({FenNoteKind::SKIPPED_BOARD_CHARACTERS,
                     "the board field holds characters that are not pieces, digits or /: \"" + skipped +
                         "\", which are skipped"});
  return true;
}

const char *const COLOUR_NAMES[2] = {"white", "black"};
const char *const WING_NAMES[2] = {"queen", "king"};

std::string squareName(Square s) { return {char('a' + (s & 7)), char('1' + (s >> 3))}; }

bool isFileLetter(char c) { return (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h'); }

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
// gives, the same, so nothing is lost by it. Says so in a note.
bool onlyChess960(const Position &pos, std::string_view field, std::vector<FenNote> &notes) {
  for (char c : field)
    if (isFileLetter(c)) return false;
  for (char c : field) {
    int colour = c >= 'a' ? BLACK : WHITE;
    char upper = char(colour ? c - 32 : c);
    if (upper != 'K' && upper != 'Q') continue;
    int wing = upper == 'K';
    if (standardRight(pos, colour, wing) || !kingOnFirstRank(pos, colour)) continue;
    Square king = pos.kingSquare[colour];
    Square rook = namedRook(pos, colour, king, wing, -1);
    if (rook < 0) continue;
    notes.push_back({FenNoteKind::CHESS960_READING,
                     "the castling field \"" + std::string(field) +
                         "\" is read as Chess960 (X-FEN: K and Q name the outermost rooks), the only reading that "
                         "gives its right " + c + ": " + COLOUR_NAMES[colour] + "'s king on " + squareName(king) +
                         " and rook on " + squareName(rook)});
    return true;
  }
  return false;
}

// The castling field: KQkq, and file letters A-H and a-h (Shredder-FEN, or
// X-FEN naming an inner rook). A file letter, options.chess960, or a field
// that only the Chess960 reading can give makes the game Chess960; otherwise
// K and Q stand for king e1 (e8) and rook h1 or a1 (a8, h8), as in standard
// chess. A right that its pieces cannot have is dropped with a note, and so
// is one that a later letter replaces. Sets pos.castling to the game's rules.
void readCastling(Position &pos, std::string_view field, FenOptions options, std::vector<FenNote> &notes) {
  bool chess960 = options.chess960;
  for (char c : field) chess960 |= isFileLetter(c);
  if (!chess960) chess960 = onlyChess960(pos, field, notes);
  CastlingRules rules = standardCastlingRules(chess960);
  auto drop = [&](std::string text) { notes.push_back({FenNoteKind::CASTLING_RIGHT_DROPPED, std::move(text)}); };
  char setBy[2][2] = {};  // the letter that gave each right
  for (size_t i = 0; i < field.size(); i++) {
    char c = field[i];
    if (field.substr(0, i).find(c) != std::string_view::npos) continue;
    int colour = c >= 'a' ? BLACK : WHITE;
    char upper = char(colour ? c - 32 : c);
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
      drop(format("the castling right %c is dropped: %s has no king on e%c with a rook on %c%c", c,
                  COLOUR_NAMES[colour], colour ? '8' : '1', wing ? 'h' : 'a', colour ? '8' : '1'));
      continue;
    }
    int wing = file >= 0 ? file > (king & 7) : upper == 'K';
    Square rook = kingHome && file != (king & 7) ? namedRook(pos, colour, king, wing, file) : -1;
    if (rook < 0) {
      if (!kingHome)
        drop(format("the castling right %c is dropped: %s's king is not on its first rank", c, COLOUR_NAMES[colour]));
      else if (file >= 0)
        drop(format("the castling right %c is dropped: %s has no rook on %c%c beside its king", c,
                    COLOUR_NAMES[colour], c | 32, colour ? '8' : '1'));
      else
        drop(format("the castling right %c is dropped: %s has no rook on the %s side of its king on its first rank",
                    c, COLOUR_NAMES[colour], WING_NAMES[wing]));
      continue;
    }
    // One right per side of the king: a second letter for it names another
    // rook (HG, or KG where K is the rook on h1), and the later is read.
    const CastlingRight &before = rules.rights[colour][wing];
    if (setBy[colour][wing] && before.rook != rook)
      notes.push_back({FenNoteKind::CASTLING_RIGHT_REPLACED,
                       format("the castling rights %c and %c name two rooks of %s's %s side, %s and %s: %c, the "
                              "later, replaces %c",
                              setBy[colour][wing], c, COLOUR_NAMES[colour], WING_NAMES[wing],
                              squareName(before.rook).c_str(), squareName(rook).c_str(), c, setBy[colour][wing])});
    setBy[colour][wing] = c;
    setCastlingRight(rules, colour, wing, king, rook);
    pos.stateFlags |= rules.rights[colour][wing].right;
  }
  pos.castling = keepCastlingRules(rules);
}

// X-FEN unless the field names rooks by file letters only.
bool namesByXfen(std::string_view castling) {
  bool files = false, letters = false;
  for (char c : castling) {
    char upper = c >= 'a' ? char(c - 32) : c;
    files |= upper >= 'A' && upper <= 'H';
    letters |= upper == 'K' || upper == 'Q';
  }
  return letters || !files;
}

// The en-passant square, kept only where the opponent's double step can have
// made it: on the sixth rank (third for black to move), empty, with the
// square the pawn came from empty and the pawn standing just beyond.
bool readEnPassant(Position &pos, std::string_view ep, std::vector<FenNote> &notes, std::string &error) {
  if (ep.empty() || ep[0] == '-') return true;
  if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8') {
    error = "the en-passant field \"" + std::string(ep) + "\" is not a square a1..h8";
    return false;
  }
  Square square = (ep[1] - '1') * 8 + (ep[0] - 'a');
  int side = pos.sideToMove;
  int behind = side == WHITE ? square + 8 : square - 8;
  int pawn = side == WHITE ? square - 8 : square + 8;
  bool rankOk = (square >> 3) == (side == WHITE ? 5 : 2);
  if (rankOk && !(pos.occupied & (squareBit[square] | squareBit[behind])) && has(pos, side ^ 1, PAWN, pawn)) {
    pos.stateFlags |= square;
    return true;
  }
  notes.push_back({FenNoteKind::EN_PASSANT_DROPPED, "the en-passant square " + std::string(ep) +
                                                        " is dropped: no double step of " + COLOUR_NAMES[side ^ 1] +
                                                        " can have made it"});
  return true;
}

}  // namespace

// Cold, and its helpers with it: the reader's text work lies apart from the
// count's code, whose speed moved by some percent when the reader's size
// shifted it.
__attribute__((cold)) FenReading readFen(const char *text, FenOptions options) {
  // Every field starts from zero, so that nothing of a position read before
  // stays: a side without a king has its king square on a1.
  FenReading r;
  Fields f;
  Position &pos = r.position;
  bool read = split(text, f, r.error) && readBoard(pos, f.board, r.notes, r.error);
  if (read) {
    noteFields(f, r.notes);
    pos.sideToMove = f.side == 'b' ? BLACK : WHITE;
    pos.occupied = pos.colourBoards[WHITE] | pos.colourBoards[BLACK];
    std::string_view castling = f.castling.empty() ? std::string_view("-") : f.castling;
    readCastling(pos, castling, options, r.notes);
    pos.hashKey ^= pos.castling->hashSalt;
    read = readEnPassant(pos, f.ep, r.notes, r.error);
    r.form = {counter(f.halfmoves, 0), counter(f.fullmoves, 1), namesByXfen(castling)};
  }
  // An error is all there is to say of a text refused.
  if (!read) r.notes.clear();
  return r;
}

const char *FenReading::chess960Note() const {
  for (const FenNote &n : notes)
    if (n.kind == FenNoteKind::CHESS960_READING) return n.text.c_str();
  return nullptr;
}

std::vector<std::string> FenReading::warnings() const {
  std::vector<std::string> texts;
  for (const FenNote &n : notes)
    if (n.kind != FenNoteKind::CHESS960_READING && n.kind != FenNoteKind::EN_PASSANT_DROPPED)
      texts.push_back(n.text);
  return texts;
}

}  // namespace perft
