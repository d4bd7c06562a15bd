// Chess960: the two castling notations, castling of any king and rook file in
// every count, the table keys of games that differ only in their castling
// rooks, the move texts and the FEN writer. Counts by stockfish with
// UCI_Chess960.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/printers.h"
#include "helpers.h"
#include "movegen/generate.h"
#include "perft/counter.h"
#include "perft/perft.h"
#include "perft/table.h"
#include "position/castling.h"
#include "position/fenwriter.h"
#include "position_state.h"
#include "perft/stats.h"

using namespace perft;

namespace {

// Reads the FEN as --chess960 does.
FenReading setChess960(const std::string &fen) { return setFen(fen, {true}); }

// The texts of the notes of kinds the castling field gives.
std::vector<std::string> castlingNotes(const FenReading &read) {
  std::vector<std::string> texts;
  for (const FenNote &n : read.notes)
    if (n.kind == FenNoteKind::CASTLING_RIGHT_DROPPED || n.kind == FenNoteKind::CASTLING_RIGHT_REPLACED)
      texts.push_back(n.text);
  return texts;
}

struct Counted {
  const char *rule, *fen;
  std::vector<uint64_t> counts;
};

// Each rule in a position of its own, depths 1 to 5 by stockfish.
const Counted HAND_MADE[] = {
    {"king and rook swap squares", "2rk4/8/8/8/8/8/8/5KR1 w Gc - 0 1", {13, 168, 2745, 42548, 700947}},
    {"the same, black to move", "2rk4/8/8/8/8/8/8/5KR1 b Gc - 0 1", {14, 169, 2724, 42722, 706480}},
    {"swapping onto an attacked target", "5kr1/8/8/8/8/8/8/5KR1 w Gg - 0 1", {11, 93, 1334, 19312, 295761}},
    {"king already on its target", "6kr/8/8/8/8/8/8/6KR w Hh - 0 1", {11, 90, 1283, 18794, 282267}},
    {"king on c1 castles both ways", "r1k4r/8/8/8/8/8/8/R1K4R w HAha - 0 1", {26, 570, 13776, 313736, 7571396}},
    {"rook shields the king's target", "4k3/8/8/8/8/8/8/qRK5 w B - 0 1", {4, 65, 876, 19079, 256258}},
    {"rook shields the king's path", "4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", {7, 84, 1190, 18483, 299776}},
    {"king's target attacked through the rook", "4k3/8/8/8/8/8/8/5KRq w G - 0 1", {4, 65, 876, 19070, 256825}},
    {"no castling out of check", "1r2k3/8/8/8/8/8/8/1K4R1 w G - 0 1", {4, 60, 858, 13415, 202822}},
    {"castling through an attacked square", "4k3/8/8/8/8/8/5r2/1K4R1 w G - 0 1", {14, 231, 3200, 50410, 748007}},
    {"only the rook's path attacked", "4k3/8/8/8/8/8/1r6/R5K1 w A - 0 1", {15, 247, 3367, 54049, 803413}},
    {"two rooks on one side, the inner named", "3k2rr/8/8/8/8/8/8/3K2RR w Gg - 0 1", {21, 361, 8230, 177946, 4207334}},
    {"two rooks on one side, the outer named", "3k2rr/8/8/8/8/8/8/3K2RR w Hh - 0 1", {21, 361, 8310, 181056, 4278305}},
    {"X-FEN K names the outer rook", "3k2rr/8/8/8/8/8/8/3K2RR w Kk - 0 1", {21, 361, 8310, 181056, 4278305}},
    {"rooks beside the king", "2r1kr2/8/8/8/8/8/8/2R1KR2 w FCfc - 0 1", {22, 403, 8802, 184478, 4166799}},
    {"the issue's position", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
     {21, 528, 12189, 326672, 8146062}},
};

constexpr uint64_t LIMIT = bySanitizers<uint64_t>(300000, 10000000);

uint64_t counted(int depth, int threads) {
  CountResult n = countOf(pos, depth, threads);
  EXPECT_FALSE(n.overflowed);
  return n.leaves;
}

Move findMove(const char *text) { return findUciMove(pos, pos.sideToMove, text); }

std::string divideText(Move move) {
  char text[8];
  formatMove(pos, move, text);
  return text;
}

// The castlings among the moves of the last ply, found from the boards alone
// and not from the move word: a king move that moves a rook too, or leaves
// the king where it stood, or takes it two files or more.
uint64_t castlesBelow(int side, int depth) {
  MoveList list;
  generateMoves(pos, side, list);
  Position saved = pos;
  uint64_t castles = 0;
  for (int i = 0; i < list.size(); i++) {
    Bitboard rooks = pos.pieceBoards[ROOK] & pos.colourBoards[side], king = pos.pieceBoards[KING] & pos.colourBoards[side];
    applyMove(pos, list[i], side);
    if (depth == 1) {
      Bitboard kingAfter = pos.pieceBoards[KING] & pos.colourBoards[side];
      int files = std::abs((std::countr_zero(king) & 7) - (std::countr_zero(kingAfter) & 7));
      bool kingMove = movePiece(list[i]) == KING;
      castles += kingMove && (rooks != (pos.pieceBoards[ROOK] & pos.colourBoards[side]) || king == kingAfter || files >= 2);
    } else {
      castles += castlesBelow(side ^ 1, depth - 1);
    }
    pos = saved;
  }
  return castles;
}

}  // namespace

// The classic table, no table at all (the first count after clearing it meets
// no entry at depth 1 and 2), and threads over the shared table.
TEST(Chess960, HandMadeRulesGiveStockfishCounts) {
  ASSERT_TRUE(allocateSharedTable(16 << 20));
  for (const Counted &c : HAND_MADE) {
    setChess960(c.fen);
    clearHashTable();
    for (int d = 1; d <= (int)c.counts.size() && c.counts[d - 1] <= LIMIT; d++) {
      EXPECT_EQ(counted(d, 0), c.counts[d - 1]) << c.rule << " depth " << d;
      EXPECT_EQ(counted(d, 3), c.counts[d - 1]) << c.rule << " depth " << d << ", 3 threads";
    }
  }
  freeSharedTable();
}

// Each position keeps the game it was read in: a Chess960 game read before a
// standard one (and the other way round) keeps its castling rules, its move
// texts and its FEN, whatever was read after it.
TEST(Chess960, EachPositionKeepsTheGameItWasReadIn) {
  const char *fen = "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1";
  Position games[2];
  for (int first : {0, 1}) {
    for (int game : {first, first ^ 1}) {
      FenReading read = readFen(fen, {game == 1});
      ASSERT_TRUE(read.ok());
      games[game] = read.position;
    }
    for (int game : {0, 1}) {
      const Position &p = games[game];
      Move castling = findUciMove(p, WHITE, "e1g1");
      ASSERT_TRUE(isCastling(castling)) << game;
      EXPECT_EQ(p.castling->chess960, game == 1);
      EXPECT_EQ(uciText(p, castling), game ? "e1h1" : "e1g1");
      char text[8];
      formatMove(p, castling, text);
      EXPECT_STREQ(text, game ? "O-O" : "Ke1-g1");
      char written[FEN_TEXT_SIZE];
      ASSERT_TRUE(writeFen(p, written, sizeof written));
      EXPECT_STREQ(written, game ? "4k3/8/8/8/8/8/8/R3K2R w HA - 0 1" : fen);
    }
  }
}

// Two games read one after the other, then counted at the same time from two
// threads, as a front end asks: one on its thread with the classic table, the
// other on two threads over the shared table (the walk and the threaded
// count's workers), then the other way round. A Chess960 game and a standard
// one give their own published counts.
TEST(Chess960, TwoGamesCountedAtOnceOnTwoThreadsGiveTheirOwnCounts) {
  struct Game {
    const char *fen;
    int depth;
    uint64_t leaves;
  } games[] = {
      // chess960-random.epd, by stockfish: black castles with the rooks on b8 and g8.
      {"qrnk1brn/pp6/4pp2/2pp3p/b1P2pP1/1N5N/PP1PP2P/Q1KRBBR1 b gb g3 0 9", 4, 724700},
      {KIWIPETE, 4, 4085603},  // perft-reference.epd
  };
  Position read[2];
  for (int g = 0; g < 2; g++) {
    FenReading reading = readFen(games[g].fen);
    ASSERT_TRUE(reading.ok()) << games[g].fen;
    read[g] = reading.position;
  }
  EXPECT_TRUE(read[0].castling->chess960);
  EXPECT_FALSE(read[1].castling->chess960);
  ASSERT_TRUE(allocateSharedTable(16 << 20));
  Counter &counter = testCounter(2);
  for (int oneThread : {0, 1}) {
    CountResult counts[2];
    std::atomic<int> ready{0};
    auto count = [&](int g) {
      CountRequest request;
      request.oneThread = g == oneThread;
      // Both start together, so that the two counts overlap.
      ready++;
      while (ready.load() < 2) std::this_thread::yield();
      counts[g] = counter.count(read[g], games[g].depth, request);
    };
    std::thread chess960(count, 0), standard(count, 1);
    chess960.join();
    standard.join();
    for (int g = 0; g < 2; g++)
      EXPECT_EQ(counts[g].leaves, games[g].leaves) << games[g].fen << (g == oneThread ? ", one thread" : ", threads");
  }
  freeSharedTable();
}

// Two games whose boards and rights bits are equal but whose castling rooks
// are not must not meet each other's table entries; the standard start read
// as Chess960 is the game of standard chess, table entries and all.
TEST(Chess960, GamesWithOtherCastlingRooksShareNoTableEntries) {
  const char *inner = "3k2rr/8/8/8/8/8/8/3K2RR w Gg - 0 1", *outer = "3k2rr/8/8/8/8/8/8/3K2RR w Hh - 0 1";
  ASSERT_TRUE(allocateSharedTable(16 << 20));
  clearHashTable();
  for (int threads : {0, 2}) {
    for (int round = 0; round < 2; round++) {
      setChess960(inner);
      EXPECT_EQ(counted(4, threads), 177946u) << threads << " threads";
      setChess960(outer);
      EXPECT_EQ(counted(4, threads), 181056u) << threads << " threads";
    }
  }
  freeSharedTable();
  setFen(START_FEN);
  uint64_t standardKey = pos.hashKey;
  int standardFlags = pos.stateFlags;
  setChess960(START_FEN);
  EXPECT_EQ(pos.hashKey, standardKey);
  EXPECT_EQ(pos.stateFlags, standardFlags);
  EXPECT_TRUE(pos.castling->chess960);
  for (int d = 1; d <= 4; d++) EXPECT_EQ(counted(d, 0), (std::vector<uint64_t>{20, 400, 8902, 197281}[d - 1]));
}

TEST(Chess960, NotationsNameTheSameRooks) {
  struct Case {
    const char *xfen, *shredder;
  } cases[] = {
      {"3k2rr/8/8/8/8/8/8/3K2RR w Kk - 0 1", "3k2rr/8/8/8/8/8/8/3K2RR w Hh - 0 1"},
      {"3k2rr/8/8/8/8/8/8/3K2RR w Gg - 0 1", "3k2rr/8/8/8/8/8/8/3K2RR w Gg - 0 1"},  // an inner rook by its file
      {"2r1kr2/8/8/8/8/8/8/2R1KR2 w KQkq - 0 1", "2r1kr2/8/8/8/8/8/8/2R1KR2 w FCfc - 0 1"},
      {"rr2k3/8/8/8/8/8/8/RR2K3 w Qq - 0 1", "rr2k3/8/8/8/8/8/8/RR2K3 w Aa - 0 1"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
  };
  for (const Case &c : cases) {
    setChess960(c.xfen);
    const CastlingRules &x = *pos.castling;
    int xFlags = pos.stateFlags;
    uint64_t xKey = pos.hashKey;
    setFen(c.shredder);  // Shredder-FEN needs no option
    EXPECT_TRUE(pos.castling->chess960) << c.shredder;
    EXPECT_EQ(pos.stateFlags, xFlags) << c.xfen;
    EXPECT_EQ(pos.hashKey, xKey) << c.xfen;
    for (int colour = 0; colour < 2; colour++)
      for (int wing = 0; wing < 2; wing++)
        if (pos.stateFlags & pos.castling->rights[colour][wing].right) {
          EXPECT_EQ(pos.castling->rights[colour][wing].rook, x.rights[colour][wing].rook) << c.xfen;
        }
    char text[FEN_TEXT_SIZE];
    ASSERT_TRUE(writeFen(pos, text, sizeof text));
    EXPECT_EQ(std::string(text), c.shredder) << "the writer's Shredder-FEN";
  }
}

// What is kept and what is dropped, with its note, in both readings.
TEST(Chess960, RightsThatThePiecesCannotHaveAreDroppedWithANote) {
  const char *issue = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9";
  struct Case {
    const char *fen;
    bool chess960;
    int flags;
    std::vector<std::string> notes;
  } cases[] = {
      {issue, false, CASTLE_ALL, {}},  // only Chess960 gives these rights: read so
      {issue, true, CASTLE_ALL, {}},  // the rook on f1 is the queen side's
      {"4k3/8/8/8/8/8/8/1K5R w KQ - 0 1", true, CASTLE_WK,
       {"the castling right Q is dropped: white has no rook on the queen side of its king on its first rank"}},
      {"4k3/8/8/8/8/8/8/1K5R w KQ - 0 1", false, CASTLE_WK,  // K read as Chess960 gives Q no rook
       {"the castling right Q is dropped: white has no rook on the queen side of its king on its first rank"}},
      {"4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", false, CASTLE_WQ,  // standard: no reading gives K
       {"the castling right K is dropped: white has no king on e1 with a rook on h1"}},
      {"4k3/8/8/8/8/8/4K3/R6R w AH - 0 1", true, 0,
       {"the castling right A is dropped: white's king is not on its first rank",
        "the castling right H is dropped: white's king is not on its first rank"}},
      {"4k3/8/8/8/8/8/8/R3K2R w KQCh - 0 1", false, CASTLE_WK | CASTLE_WQ,  // a file letter means Chess960
       {"the castling right C is dropped: white has no rook on c1 beside its king",
        "the castling right h is dropped: black has no rook on h8 beside its king"}},
  };
  for (const Case &c : cases) {
    FenReading read = setFen(c.fen, {c.chess960});
    EXPECT_EQ(pos.stateFlags & CASTLE_ALL, c.flags) << c.fen;
    EXPECT_EQ(castlingNotes(read), c.notes) << c.fen;
  }
}

// KQkq that only the X-FEN reading gives (a right whose king or rook is off
// its standard square, with a king and rook there for X-FEN) is read as
// Chess960 without the option, with a note naming the right and its pieces;
// where the standard reading gives every right, or no reading gives the one
// missing, the field is standard chess as before.
TEST(Chess960, KQkqThatOnlyChess960GivesIsReadSo) {
  struct Case {
    const char *fen;
    bool chess960;
    int flags;
    const char *note;
  } cases[] = {
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", true, CASTLE_ALL,
       "the castling field \"KQkq\" is read as Chess960 (X-FEN: K and Q name the outermost rooks), the only reading "
       "that gives its right K: white's king on g1 and rook on h1"},
      // The standard reading would give K, k and q and drop Q: X-FEN gives all four.
      {"r3k2r/8/8/8/8/8/8/1R2K2R b KQkq - 0 1", true, CASTLE_ALL,
       "the castling field \"KQkq\" is read as Chess960 (X-FEN: K and Q name the outermost rooks), the only reading "
       "that gives its right Q: white's king on e1 and rook on b1"},
      {"1k6/8/8/8/8/8/8/4K3 b q - 0 1", false, 0, nullptr},                  // no rook for either reading
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", false, CASTLE_BQ, nullptr},         // the standard reading gives it
      {"4k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, CASTLE_WK | CASTLE_WQ, nullptr},
      {"4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1", false, 0, nullptr},               // the king off its first rank
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", true, CASTLE_ALL, nullptr},     // Shredder-FEN says it
  };
  for (const Case &c : cases) {
    FenReading read = setFen(c.fen);
    EXPECT_EQ(pos.castling->chess960, c.chess960) << c.fen;
    EXPECT_EQ(pos.stateFlags & CASTLE_ALL, c.flags) << c.fen;
    const char *note = read.chess960Note();
    EXPECT_EQ(std::string(note ? note : "-"), std::string(c.note ? c.note : "-")) << c.fen;
  }
  // Asked for, it is no news.
  EXPECT_EQ(setChess960("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9").chess960Note(), nullptr);
}

// Over both Chess960 files, every line read without the option is the game
// read with it (rights, their rooks and the hash); over the standard files,
// every line is standard chess, unnoted.
TEST(Chess960, TheReadingWithoutTheOptionAgreesOverTheFiles) {
  for (const char *path : {CHESS960_STARTS, CHESS960_RANDOM}) {
    std::vector<EpdEntry> entries = readEpd(path);
    ASSERT_GT(entries.size(), 100u) << path;
    for (const EpdEntry &e : entries) {
      setChess960(e.fen);
      const CastlingRules &asked = *pos.castling;
      int flags = pos.stateFlags;
      uint64_t key = pos.hashKey;
      setFen(e.fen);
      EXPECT_EQ(pos.stateFlags, flags) << e.fen;
      EXPECT_EQ(pos.hashKey, key) << e.fen;
      for (int colour = 0; colour < 2; colour++)
        for (int wing = 0; wing < 2; wing++)
          if (flags & asked.rights[colour][wing].right) {
            EXPECT_EQ(pos.castling->rights[colour][wing].rook, asked.rights[colour][wing].rook) << e.fen;
          }
    }
  }
  for (const char *path : {REFERENCE_EPD, SUITE_EPD})
    for (const EpdEntry &e : readEpd(path)) {
      FenReading read = setFen(e.fen);
      EXPECT_FALSE(pos.castling->chess960) << e.fen;
      EXPECT_EQ(read.chess960Note(), nullptr) << e.fen;
    }
}

// Two letters for one right name two rooks of one side: the later is read,
// and a note says so; two letters for the same rook are one right.
TEST(Chess960, TwoRooksNamedForOneRightAreNoted) {
  struct Case {
    const char *fen;
    bool chess960;
    Square rook;
    std::vector<std::string> notes;
  } cases[] = {
      {"3k4/8/8/8/8/8/8/3K2RR w HG - 0 1", false, sq("g1"),
       {"the castling rights H and G name two rooks of white's king side, h1 and g1: G, the later, replaces H"}},
      {"3k4/8/8/8/8/8/8/3K2RR w GH - 0 1", false, sq("h1"),
       {"the castling rights G and H name two rooks of white's king side, g1 and h1: H, the later, replaces G"}},
      {"3k4/8/8/8/8/8/8/3K2RR w KG - 0 1", true, sq("g1"),
       {"the castling rights K and G name two rooks of white's king side, h1 and g1: G, the later, replaces K"}},
      {"3k4/8/8/8/8/8/8/3K2RR w KH - 0 1", true, sq("h1"), {}},  // K is the rook on h1
      {"rr1k4/8/8/8/8/8/8/3K4 w ba - 0 1", false, sq("a8"),
       {"the castling rights b and a name two rooks of black's queen side, b8 and a8: a, the later, replaces b"}},
  };
  for (const Case &c : cases) {
    FenReading read = setFen(c.fen, {c.chess960});
    int colour = c.rook >> 5 ? BLACK : WHITE, wing = (c.rook & 7) > 3;
    EXPECT_EQ(pos.castling->rights[colour][wing].rook, c.rook) << c.fen;
    EXPECT_TRUE(pos.stateFlags & pos.castling->rights[colour][wing].right) << c.fen;
    EXPECT_EQ(castlingNotes(read), c.notes) << c.fen;
  }
}

// Every move of the hand-made positions, castlings above all, is taken back by
// its second application, and keeps the hash equal to the one made from
// scratch.
TEST(Chess960, CastlingIsTakenBackAndKeepsTheHash) {
  for (const Counted &c : HAND_MADE) {
    setChess960(c.fen);
    MoveList list;
    generateMoves(pos, pos.sideToMove, list);
    int castlings = 0;
    for (int i = 0; i < list.size(); i++) {
      castlings += isCastling(list[i]);
      EXPECT_TRUE(undoneByRepeating(pos, list[i], pos.sideToMove)) << c.rule << " " << uciText(pos, list[i]);
      Position saved = pos;
      int side = pos.sideToMove;
      makeMove(pos, list[i]);
      EXPECT_EQ(pos.hashKey, placementHash(pos)) << c.rule << " " << uciText(saved, list[i]);
      EXPECT_EQ(popCount(pos.pieceBoards[ROOK] & pos.colourBoards[side]),
                popCount(saved.pieceBoards[ROOK] & saved.colourBoards[side]));
      pos = saved;
    }
    EXPECT_LE(castlings, 2) << c.rule;
  }
  // Swapped squares: the king ends on g1, the rook on f1.
  setChess960("2rk4/8/8/8/8/8/8/5KR1 w Gc - 0 1");
  ASSERT_TRUE(isCastling(findMove("f1g1")));
  makeMove(pos, findMove("f1g1"));
  EXPECT_EQ(pos.pieceBoards[KING] & pos.colourBoards[WHITE], squareBit[sq("g1")]);
  EXPECT_EQ(pos.pieceBoards[ROOK] & pos.colourBoards[WHITE], squareBit[sq("f1")]);
  EXPECT_EQ(pos.kingSquare[WHITE], sq("g1"));
  EXPECT_EQ(pos.stateFlags & CASTLE_ALL, CASTLE_BQ);
}

// UCI text: king takes own rook in Chess960, the king's move in standard
// chess; each reads the other form where no other move has it. Divide text:
// O-O and O-O-O in Chess960.
TEST(Chess960, MoveTextsOfCastling) {
  struct Case {
    const char *fen;
    bool chess960;
    const char *uci, *other, *divide;
  } cases[] = {
      {"2rk4/8/8/8/8/8/8/5KR1 w Gc - 0 1", true, "f1g1", "", "O-O"},         // both forms are one
      {"2rk4/8/8/8/8/8/8/5KR1 b Gc - 0 1", true, "d8c8", "", "O-O-O"},
      {"6kr/8/8/8/8/8/8/6KR w Hh - 0 1", true, "g1h1", "", "O-O"},           // the king does not step
      {"4k3/8/8/8/8/8/8/R4K2 w A - 0 1", true, "f1a1", "f1c1", "O-O-O"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, "e1h1", "e1g1", "O-O"},     // the standard start's rooks
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, "e1g1", "e1h1", "Ke1-g1"},  // standard chess keeps its texts
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, "e1c1", "e1a1", "Ke1-c1"},
  };
  for (const Case &c : cases) {
    setFen(c.fen, {c.chess960});
    Move castling = findMove(c.uci);
    ASSERT_TRUE(isCastling(castling)) << c.fen << " " << c.uci;
    EXPECT_EQ(uciText(pos, castling), c.uci);
    EXPECT_EQ(divideText(castling), c.divide);
    if (*c.other) {
      EXPECT_EQ(findMove(c.other), castling) << c.fen << " " << c.other;
    }
  }
  // "f1g1" is the king's step when there is one, never the castling.
  setChess960("4k3/8/8/8/8/8/8/5K1R w H - 0 1");
  Move step = findMove("f1g1");
  EXPECT_EQ(divideText(step), "Kf1-g1");
  EXPECT_FALSE(isCastling(step));
  EXPECT_TRUE(isCastling(findMove("f1h1")));
  EXPECT_EQ(playUciMoves(pos, "f1h1 e8d8"), "");
  EXPECT_EQ(pos.pieceBoards[KING] & pos.colourBoards[WHITE], squareBit[sq("g1")]);
}

// The statistics' castles column against castlings found by making every
// move of the last ply, on positions of both colours' castlings.
TEST(Chess960, StatsCastlesColumnAgreesWithAnIndependentCount) {
  allocateStatsTable(1 << 20);
  for (const char *fen : {"r1k4r/8/8/8/8/8/8/R1K4R w HAha - 0 1", "2rk4/8/8/8/8/8/8/5KR1 w Gc - 0 1",
                          "2r1kr2/8/8/8/8/8/8/2R1KR2 w FCfc - 0 1",
                          "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"}) {
    setChess960(fen);
    uint64_t castles = 0;
    for (int depth = 1; depth <= 3; depth++) {
      Stats s = testCounter().countStats(pos, depth).stats;
      EXPECT_EQ(s.castles, castlesBelow(pos.sideToMove, depth)) << fen << " depth " << depth;
      castles += s.castles;
    }
    EXPECT_GT(castles, 0u) << fen;
  }
}
