// The FEN reader.
#pragma once

#include <string>
#include <vector>

#include "position/position.h"

namespace perft {

// The starting position of chess, the programs' default.
inline constexpr const char *START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Longest fields the reader accepts, terminator excluded.
inline constexpr int FEN_BOARD_MAX = 127;
inline constexpr int FEN_CASTLING_MAX = 15;
inline constexpr int FEN_EP_MAX = 3;

// How a reading takes the castling field: with chess960, KQkq as X-FEN (the
// outermost rook on that side of the king), as --chess960 and UCI_Chess960
// ask; without, as standard chess wherever the field allows that.
struct FenOptions {
  bool chess960 = false;
};

// What a FEN text holds beside its position: the move counters, and how the
// rights of a Chess960 game are named, Shredder-FEN (the rook's file) or
// X-FEN (K or Q for the outermost rook on its side of the king, the file for
// an inner one). Standard chess is KQkq either way.
struct FenForm {
  unsigned halfmoves = 0, fullmoves = 1;  // below 10^9
  bool xfen = false;
};

// What the reader accepted although the text almost surely meant something
// else, or decided by itself.
enum class FenNoteKind {
  CHESS960_READING,        // KQkq taken as Chess960 without being asked
  SKIPPED_BOARD_CHARACTERS,  // not pieces, digits or /
  SIDE_NOT_W_OR_B,
  UNKNOWN_CASTLING_LETTERS,  // other than KQkq, A-H, a-h and -
  COUNTERS_NOT_NUMBERS,
  CASTLING_RIGHT_DROPPED,  // its king or rook is not where the right needs them
  CASTLING_RIGHT_REPLACED,  // a later letter names another rook for it
  EN_PASSANT_DROPPED,      // no double step can have made the square; said by no program
};

struct FenNote {
  FenNoteKind kind;
  std::string text;
};

// A reading: the position with its form, and the notes in the order the
// programs say them, or an error (the position is then unspecified).
struct FenReading {
  Position position{};  // zero where the text puts nothing
  FenForm form;
  std::vector<FenNote> notes;
  std::string error;  // empty when the text was read

  bool ok() const { return error.empty(); }
  // The text of the Chess960 reading's note, or nullptr.
  const char *chess960Note() const;
  // The texts of the notes said as warnings: all but the Chess960 reading's
  // and the silent ones.
  std::vector<std::string> warnings() const;
};

// Reads every field of the text. Missing trailing fields read as "w", "-",
// "-", 0 and 1; unknown board characters are skipped; castling rights whose
// king or rook is not where the right needs them, and an en-passant square
// that no double step can have produced, are dropped. The move counters are
// read into the form, whatever they hold, and nothing may follow them. The
// castling field is read as position/castling.h says, into the position's rules;
// KQkq is read as X-FEN without options.chess960 where only that reading gives
// a right of the field (a king or rook off its standard square).
FenReading readFen(const char *text, FenOptions options = {});

}  // namespace perft
