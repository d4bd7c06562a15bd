// Core types, the FEN reader, the hash keys and makeMove.
#include <gtest/gtest.h>

#include "common/epd.h"
#include "helpers.h"
#include "position_state.h"
#include "movegen/generate.h"
#include "position/makemove.h"

using namespace perft;

// popLowest returns the lowest square and also removes it from the set. The empty set is allowed:
// it gives 64, one past the last square, and stays 0.
TEST(CoreTypes, SquareBitsAndPopLowest) {
  EXPECT_EQ(squareBit[0], 1u);
  EXPECT_EQ(squareBit[63], 0x8000000000000000ULL);
  struct Case {
    Bitboard set;
    Square lowest;
    Bitboard left;
  } cases[] = {{0, 64, 0}, {squareBit[63], 63, 0}, {squareBit[0] | squareBit[63], 0, squareBit[63]}};
  for (const Case &c : cases) {
    Bitboard set = c.set;
    EXPECT_EQ(popLowest(set), c.lowest);
    EXPECT_EQ(set, c.left);
  }
}

TEST(CoreTypes, PieceAtIgnoresColourAndMarksEmptySquares) {
  setFen(START_FEN);
  EXPECT_EQ(pieceAt(pos, sq("e4")), EMPTY);
  EXPECT_EQ(pieceLetters[pieceAt(pos, sq("e4"))], '.');
  EXPECT_EQ(pieceAt(pos, sq("e2")), PAWN);
  EXPECT_EQ(pieceAt(pos, sq("e7")), PAWN);
  EXPECT_EQ(pieceAt(pos, sq("d8")), QUEEN);
  EXPECT_EQ(isBlackAt(pos, sq("d8")), 1);
  EXPECT_EQ(isBlackAt(pos, sq("d1")), 0);
}

// The words show the layout: from in bits 0-5, to in 6-11, side in 12, promotion in 13-15, piece
// in 16-18, captured in 19-21. In 0x31f009 these read 9 (b2), 0 (a1), 1 (black), 7 (QUEEN), 1
// (PAWN) and 6 (ROOK). En passant records ENPASSANT as the captured piece, not PAWN, and castling
// is the king's move alone.
TEST(CoreTypes, MoveWordsDecode) {
  struct Case {
    Move m;
    int from, to, side, promotion, piece, captured;
  } cases[] = {
      {0x1070c, 12, 28, 0, 0, PAWN, 0},                 // e2-e4
      {0x30184, 4, 6, 0, 0, KING, 0},                   // e1-g1
      {0x210ae4, 36, 43, 0, 0, PAWN, ENPASSANT},        // e5xd6 en passant
      {0x31f009, 9, 0, 1, QUEEN, PAWN, ROOK},           // b2xa1=Q
  };
  for (const Case &c : cases) {
    EXPECT_EQ(encodeMove(c.from, c.to, c.side, c.piece, c.captured, c.promotion), c.m);  // and back
    EXPECT_EQ(moveFrom(c.m), c.from);
    EXPECT_EQ(moveTo(c.m), c.to);
    EXPECT_EQ(moveSide(c.m), c.side);
    EXPECT_EQ(movePromotion(c.m), c.promotion);
    EXPECT_EQ(movePiece(c.m), c.piece);
    EXPECT_EQ(moveCaptured(c.m), c.captured);
  }
}

// The snapshot brings back boards, hash and the king square of the side it was saved for. The
// other king's square and stateFlags keep what they hold at restore time, here 33 and 5, so a
// caller that changes them must put them back itself.
TEST(CoreTypes, SnapshotRestoresOneKingAndLeavesFlags) {
  setFen(KIWIPETE);
  PositionSnapshot snapshot;
  saveSnapshot(pos, snapshot, BLACK);
  uint64_t hash = pos.hashKey;
  Bitboard white = pos.colourBoards[WHITE], pawns = pos.pieceBoards[PAWN];
  pos.pieceBoards[PAWN] = 0;
  pos.colourBoards[WHITE] = 0;
  pos.hashKey = 1;
  pos.kingSquare[BLACK] = 0;
  pos.kingSquare[WHITE] = 33;
  pos.stateFlags = 5;
  restoreSnapshot(pos, snapshot, BLACK);
  EXPECT_EQ(pos.hashKey, hash);
  EXPECT_EQ(pos.colourBoards[WHITE], white);
  EXPECT_EQ(pos.pieceBoards[PAWN], pawns);
  EXPECT_EQ(pos.occupied, pos.colourBoards[WHITE] | pos.colourBoards[BLACK]);
  EXPECT_EQ(pos.kingSquare[BLACK], sq("e8"));
  EXPECT_EQ(pos.kingSquare[WHITE], 33);
  EXPECT_EQ(pos.stateFlags, 5);
}

// Squares number from a1 = 0 to h8 = 63, and the piece code indexes pieceBoards. Entry 4 stays
// empty because that code is ENPASSANT, which no piece on the board carries.
TEST(Fen, WorkedExamples) {
  setFen(START_FEN);
  Bitboard expected[8] = {0, 0xff00000000ff00, 0x4200000000000042, 0x1000000000000010, 0,
                          0x2400000000000024, 0x8100000000000081, 0x800000000000008};
  for (int i = 0; i < 8; i++) EXPECT_EQ(pos.pieceBoards[i], expected[i]) << i;
  EXPECT_EQ(pos.colourBoards[WHITE], 0xffffu);
  EXPECT_EQ(pos.colourBoards[BLACK], 0xffff000000000000ULL);
  EXPECT_EQ(pos.kingSquare[WHITE], 4);
  EXPECT_EQ(pos.kingSquare[BLACK], 60);
  EXPECT_EQ(pos.sideToMove, WHITE);
  // stateFlags holds the en-passant square in its low six bits, 0 for none, and the four castling
  // rights in the bits of 0x3c0 above them.
  EXPECT_EQ(pos.stateFlags, 0x3c0);
  EXPECT_EQ(pos.occupied, 0xffff00000000ffffULL);

  setFen("r3k2r/8/8/8/3pP3/8/8/R3K2R b Kq e3 0 1");
  EXPECT_EQ(pos.pieceBoards[PAWN], 0x18000000u);
  EXPECT_EQ(pos.pieceBoards[ROOK], 0x8100000000000081ULL);
  EXPECT_EQ(pos.pieceBoards[KING], 0x1000000000000010ULL);
  EXPECT_EQ(pos.colourBoards[WHITE], 0x10000091u);
  EXPECT_EQ(pos.colourBoards[BLACK], 0x9100000008000000ULL);
  EXPECT_EQ(pos.kingSquare[WHITE], 4);
  EXPECT_EQ(pos.kingSquare[BLACK], 60);
  EXPECT_EQ(pos.sideToMove, BLACK);
  // 0x254 is K (0x40) and q (0x200) plus 0x14 = 20, the square e3 (2 * 8 + 4).
  EXPECT_EQ(pos.stateFlags, 0x254);
}

// Texts read leniently: each pair must give the same boards, side, flags and hash.
TEST(Fen, LenientReadingsAgree) {
  // Repeated castling letters just set the same rights again. In 0949K3 only 4, K and 3 count, so
  // the rank still fills eight squares. The square e6 is dropped because the pawn on e5 is white,
  // so no black double step can have passed over it.
  struct Case {
    const char *text, *same;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/44/11111111/8/8/8/4K3 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3"},                  // missing fields
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 B - - 0 1"},        // "B" is white
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4kx3/8/8/8/8/.8/8/0949K3 w - - 0 1"},   // skipped characters
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w qkQKKq - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R wKQkq -"},  // side glued to castling
      {"8/8/8/8/8/8/8/8 w - - 0 1", "8 w - - 0 1"},                               // fewer ranks
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1"},     // rights without rooks
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - e6 0 1"},  // no pawn made e6
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - x y"},
  };
  // setFen overwrites the shared position, so the first reading is copied out before the second
  // text is read.
  for (const Case &c : cases) {
    setFen(c.text);
    Bitboard boards[8];
    for (int i = 0; i < 8; i++) boards[i] = pos.pieceBoards[i];
    Bitboard colours[2] = {pos.colourBoards[0], pos.colourBoards[1]};
    int side = pos.sideToMove, flags = pos.stateFlags;
    uint64_t hash = pos.hashKey;
    setFen(c.same);
    for (int i = 0; i < 8; i++) EXPECT_EQ(pos.pieceBoards[i], boards[i]) << c.same;
    EXPECT_EQ(pos.colourBoards[0], colours[0]) << c.same;
    EXPECT_EQ(pos.colourBoards[1], colours[1]) << c.same;
    EXPECT_EQ(pos.sideToMove, side) << c.same;
    EXPECT_EQ(pos.stateFlags, flags) << c.same;
    EXPECT_EQ(pos.hashKey, hash) << c.same;
  }
}

TEST(Fen, KeepsRealEnPassantSquaresAndPartialRights) {
  // d6 is 5 * 8 + 3 = 43, and without castling rights the flags equal the square.
  setFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(pos.stateFlags, 43);
  setFen("r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1");
  EXPECT_EQ(pos.stateFlags, CASTLE_WK | CASTLE_BQ);
  setFen("8/8/8/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(pos.sideToMove, BLACK);
}

// Each kind of note with its exact text, every dropped right among them (five
// here, of one field). Each reading is its own: read after any other, in
// either order, a text has its own notes and no other's, and the reading
// before keeps its notes.
TEST(Fen, NotesAreTheTextsOwnWhateverWasReadBefore) {
  using K = FenNoteKind;
  struct Case {
    const char *fen;
    FenOptions options;
    std::vector<K> kinds;
    std::vector<std::string> texts;
  } cases[] = {
      {START_FEN, {}, {}, {}},
      {"4k3/8/8/8/8/8/8/x3K2. w - - 0 1", {}, {K::SKIPPED_BOARD_CHARACTERS},
       {"the board field holds characters that are not pieces, digits or /: \"x.\", which are skipped"}},
      // The side forgotten: its first letter is the side, the rest castling.
      {"4k3/8/8/8/8/8/8/4K3 KQkq - 0 1", {},
       {K::SIDE_NOT_W_OR_B, K::CASTLING_RIGHT_DROPPED, K::CASTLING_RIGHT_DROPPED, K::CASTLING_RIGHT_DROPPED},
       {"the side field \"KQkq\" is not w or b: read as white to move, with \"Qkq\" as the castling field",
        "the castling right Q is dropped: white has no king on e1 with a rook on a1",
        "the castling right k is dropped: black has no king on e8 with a rook on h8",
        "the castling right q is dropped: black has no king on e8 with a rook on a8"}},
      {"4k3/8/8/8/8/8/8/4K2R w Kz - 0 1", {}, {K::UNKNOWN_CASTLING_LETTERS},
       {"the castling field \"Kz\" holds letters other than KQkq and the files A-H, a-h, which are dropped"}},
      {"4k3/8/8/8/8/8/8/4K3 w - - moves e2e4", {}, {K::COUNTERS_NOT_NUMBERS},
       {"the move counters \"moves e2e4\" are not numbers: they are not read"}},
      {"4k3/8/8/8/8/8/4K3/8 w KQkqA - 0 1", {},
       {K::CASTLING_RIGHT_DROPPED, K::CASTLING_RIGHT_DROPPED, K::CASTLING_RIGHT_DROPPED, K::CASTLING_RIGHT_DROPPED,
        K::CASTLING_RIGHT_DROPPED},
       {"the castling right K is dropped: white's king is not on its first rank",
        "the castling right Q is dropped: white's king is not on its first rank",
        "the castling right k is dropped: black has no rook on the king side of its king on its first rank",
        "the castling right q is dropped: black has no rook on the queen side of its king on its first rank",
        "the castling right A is dropped: white's king is not on its first rank"}},
      {"3k4/8/8/8/8/8/8/3K2RR w HG - 0 1", {}, {K::CASTLING_RIGHT_REPLACED},
       {"the castling rights H and G name two rooks of white's king side, h1 and g1: G, the later, replaces H"}},
      {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", {}, {K::EN_PASSANT_DROPPED},
       {"the en-passant square e6 is dropped: no double step of black can have made it"}},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", {}, {K::CHESS960_READING},
       {"the castling field \"KQkq\" is read as Chess960 (X-FEN: K and Q name the outermost rooks), the only "
        "reading that gives its right K: white's king on g1 and rook on h1"}},
      // Asked for, the Chess960 reading is no news.
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", {true}, {}, {}},
  };
  auto expect = [](const FenReading &read, const Case &c, const char *after) {
    ASSERT_TRUE(read.ok()) << c.fen << ": " << read.error;
    std::vector<K> kinds;
    std::vector<std::string> texts;
    for (const FenNote &n : read.notes) kinds.push_back(n.kind), texts.push_back(n.text);
    EXPECT_EQ(kinds, c.kinds) << c.fen << " after " << after;
    EXPECT_EQ(texts, c.texts) << c.fen << " after " << after;
  };
  for (const Case &first : cases)
    for (const Case &second : cases) {
      FenReading one = readFen(first.fen, first.options), two = readFen(second.fen, second.options);
      expect(two, second, first.fen);
      expect(one, first, "nothing");
    }
  // A refused text has its error alone, though the fields before the wrong
  // one had notes.
  FenReading refused = readFen("4k3/8/8/8/8/8/8/x3K2. w - z9 0 1");
  EXPECT_EQ(refused.error, "the en-passant field \"z9\" is not a square a1..h8");
  EXPECT_TRUE(refused.notes.empty());
}

TEST(Fen, RefusesTextsThatLeaveTheBoardOrOverrunAField) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"8/8/8/8/8/8/8/8/8 w - - 0 1", "the board field has more than eight ranks"},
      {"8/8/8/8/8/8/8/8/K w - - 0 1", "the board field has more than eight ranks"},
      {"9/8/8/8/8/8/8/8 w - - 0 1", ""},  // "9" is skipped, not a digit
      {"ppppppppp/8/8/8/8/8/8/8 w - - 0 1", "rank 8 of the board field has more than eight squares"},
      {"8/8/8/8/8/8/8/44K w - - 0 1", "rank 1 of the board field has more than eight squares"},
      {"8/8/8/8/8/8/8/62k w - - 0 1", "rank 1 of the board field has more than eight squares"},
      {"8/8/8/8/8/8/8/8 w - z9 0 1", "the en-passant field \"z9\" is not a square a1..h8"},
      {"8/8/8/8/8/8/8/8 w - e33 0 1", "the en-passant field \"e33\" is not a square a1..h8"},
      {"8/8/8/8/8/8/8/8 w - e 0 1", "the en-passant field \"e\" is not a square a1..h8"},
      {"8/8/8/8/8/8/8/8 w - e3e3 0 1", "the en-passant field is longer than 3 characters"},
      {"8/8/8/8/8/8/8/8 w KQkqKQkqKQkqKQkq - 0 1", "the castling field is longer than 15 characters"},
      {std::string(128, 'x') + " w - - 0 1", "the board field is longer than 127 characters"},
      {std::string(100000, '1'), "the board field is longer than 127 characters"},
      // Nothing after the move counters, which are not read: blanks are no words.
      {"8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4", "words after the six fields: \"moves e2e4\""},
      {"8/8/8/8/8/8/8/8 w - - x y ;D1 5\t", "words after the six fields: \";D1 5\""},
      {"8/8/8/8/8/8/8/8 w - - 0 1 " + std::string(50, 'z'),
       "words after the six fields: \"" + std::string(40, 'z') + "...\""},
      {"8/8/8/8/8/8/8/8 w - - 0 1 \t\r\n", ""},
      {"8/8/8/8/8/8/8/8 w - - 0", ""},
  };
  for (const Case &c : cases) {
    FenReading read = readFen(c.text.c_str());
    EXPECT_EQ(read.error, c.message) << c.text;
  }
  EXPECT_TRUE(readFen((std::string(127, 'x') + " w - - 0 1").c_str()).ok());
}

// A key is the one before it times 0x5851f42d4c957f2d plus 1, modulo 2^64; zobrist[0] is that step
// taken from 1.
TEST(Zobrist, KeyValues) {
  EXPECT_EQ(zobrist[0], 0x5851f42d4c957f2eULL);
  EXPECT_EQ(zobrist[1], 0xc0b18ccf4e252d17ULL);
  EXPECT_EQ(zobrist[32767], 0x67cc65b5aa678001ULL);
  // PAWN is 1 and e2 is 12, so the key sits at 1 * 64 + 12 = 76.
  EXPECT_EQ(pieceKey(WHITE, PAWN, sq("e2")), zobrist[76]);
  EXPECT_EQ(zobrist[76], 0x72790d929f8b2f2ULL);
  // The extension continues the same sequence.
  EXPECT_EQ(zobrist[32768], zobrist[32767] * 0x5851f42d4c957f2dULL + 1);
  setFen(START_FEN);
  EXPECT_EQ(pos.hashKey, 0x8f7d415893c7dd80ULL);
  pos.stateFlags = 0x3c0;
  // Of the index 3008 the flags make up 0x3c0 = 960, which leaves 2048 for depth 1 with WHITE.
  EXPECT_EQ(probeKey(pos, WHITE, 1), zobrist[3008] ^ pos.hashKey);
}

// The leaf count of one placement can differ with side, rights, en-passant square and depth. Each
// must therefore change the probe key, or the table would return one case's count for another.
TEST(Zobrist, ProbeKeysSeparateSideFlagsAndDepth) {
  setFen(START_FEN);
  uint64_t base = probeKey(pos, WHITE, 3);
  EXPECT_NE(base, probeKey(pos, BLACK, 3));
  EXPECT_NE(base, probeKey(pos, WHITE, 4));
  pos.stateFlags = 0x340;
  EXPECT_NE(base, probeKey(pos, WHITE, 3));
  pos.stateFlags = 0x3c0 | 20;
  EXPECT_NE(base, probeKey(pos, WHITE, 3));
  // Deep depths index inside the extended table.
  pos.stateFlags = 0x3ff;
  // Black, MAX_DEPTH and ten set flag bits together reach the last key, so ZOBRIST_KEYS has to
  // grow with MAX_DEPTH.
  EXPECT_EQ(probeKey(pos, BLACK, MAX_DEPTH), zobrist[ZOBRIST_KEYS - 1] ^ pos.hashKey);
}

// Finds the listed move of the side to move whose coordinate text is `text`.
static Move findMove(const char *text) {
  Move move = findUciMove(pos, pos.sideToMove, text);
  if (!move) ADD_FAILURE() << "no move " << text;
  return move;
}

TEST(MakeMove, BoardsAndFlagsAfterOneMove) {
  struct Case {
    const char *fen, *move;
    int flags;               // stateFlags after the move
    const char *gone, *now;  // a square emptied, a square holding `piece`
    int piece;
  } cases[] = {
      {START_FEN, "e2e4", 0x3c0 | 20, "e2", "e4", PAWN},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "e7e5", 0x3c0 | 44, "e7", "e5", PAWN},
      {START_FEN, "e2e3", 0x3c0, "e2", "e3", PAWN},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, "d5", "d6", PAWN},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0x280, "h1", "f1", ROOK},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 0x140, "a8", "d8", ROOK},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h5", 0x3c0 & ~CASTLE_WK, "h1", "h5", ROOK},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", 0x3c0 & ~(CASTLE_WK | CASTLE_BK), "h1", "h8", ROOK},
      {"r3k2r/8/8/8/8/8/8/RB2K2R w KQkq - 0 1", "e1d2", 0x280, "e1", "d2", KING},
      {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "b7a8q", 0x3c0 & ~CASTLE_BQ, "b7", "a8", QUEEN},
      {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "b7b8n", 0x3c0, "b7", "b8", KNIGHT},
      {"n3k2r/1P6/8/8/8/8/8/R3K2R w KQk - 0 1", "b7a8r", 0x3c0 & ~CASTLE_BQ, "b7", "a8", ROOK},
  };
  for (const Case &c : cases) {
    setFen(c.fen);
    Move m = findMove(c.move);
    makeMove(pos, m);
    EXPECT_EQ(pos.stateFlags, c.flags) << c.fen << " " << c.move;
    EXPECT_FALSE(pos.occupied & squareBit[sq(c.gone)]) << c.move;
    EXPECT_EQ(pieceAt(pos, sq(c.now)), c.piece) << c.move;
    EXPECT_EQ(pos.occupied, pos.colourBoards[0] | pos.colourBoards[1]);
    EXPECT_EQ(pos.colourBoards[0] & pos.colourBoards[1], 0u);
    EXPECT_EQ(pos.hashKey, placementHash(pos)) << c.move;
  }
}

// Within a quoted operand a backslash takes the next character as it is, so
// that an escaped quote neither ends the operand nor leaves it open.
TEST(Epd, QuotedOperandsHoldEscapedQuotes) {
  const std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
  struct Case {
    std::string line;
    bool read;
    int depth1;    // the D1 count read, when read
    bool depth2;   // whether a D2 count was read
  } cases[] = {
      {fen + " ;D1 5 ;c0 \"a\\\"b\"", true, 5, false},
      {fen + " ;c0 \"a\\\"; D2 3\" ;D1 5", true, 5, false},  // the ";" is inside the operand
      {fen + " ;c0 \"a\\\\\" ;D1 5 ;D2 25", true, 5, true},  // an escaped backslash, then the quote
      {fen + " ;id \"#1\" ;D1 5", true, 5, false},
  };
  for (const Case &c : cases) {
    EpdLine e;
    std::string why;
    ASSERT_EQ(parseEpdLine(c.line, e, why), c.read) << c.line << ": " << why;
    EXPECT_EQ(e.fen, fen) << c.line;
    EXPECT_TRUE(e.listed[1] && e.expected[1] == (uint64_t)c.depth1) << c.line;
    EXPECT_EQ(e.listed[2], c.depth2) << c.line;
  }
  EpdLine e;
  std::string why;
  EXPECT_FALSE(parseEpdLine(fen + " ;c0 \"a\\\" ;D1 5", e, why));
  EXPECT_EQ(why, "a quoted operand is not closed");
}
