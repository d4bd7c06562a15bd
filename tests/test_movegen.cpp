// Move lists: their exact order, the evasions, and invariants over whole trees.
#include <gtest/gtest.h>

#include "helpers.h"
#include "position_state.h"
#include "movegen/count.h"
#include "movegen/evasions.h"
#include "movegen/generate.h"
#include "perft/walk.h"
#include "position/fenwriter.h"

using namespace perft;

constexpr uint64_t PLAIN_COUNT_LIMIT = bySanitizers<uint64_t>(200000, 5000000);

static std::string listOf(const char *fen) {
  setFen(fen);
  MoveList list;
  generateMoves(pos, pos.sideToMove, list);
  return coords(pos, list);
}

TEST(GenerateMoves, FixedOrder) {
  struct Case {
    const char *fen, *moves;
  } cases[] = {
      {START_FEN,
       "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 b1a3 b1c3 g1f3 g1h3"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "a7a5 a7a6 b7b5 b7b6 c7c5 c7c6 d7d5 d7d6 e7e5 e7e6 f7f5 f7f6 g7g5 g7g6 h7h5 h7h6 b8a6 b8c6 g8f6 g8h6"},
      // Castling follows the moves of its rook; queen side first, as a1 < h1.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
       "e1d1 e1f1 e1d2 e1e2 e1f2 a1a8 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 e1c1 "
       "h1h8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 e1g1"},
      // Promotions: captures first, each as queen, knight, rook, bishop.
      {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1",
       "e1f1 e1e2 e1f2 e7d8q e7d8n e7d8r e7d8b e7e8q e7e8n e7e8r e7e8b"},  // d1, d2 on the rook's file
      // A knight takes before it moves, even onto a lower square.
      {"4k3/8/8/8/8/7p/8/4K1N1 w - - 0 1", "e1d1 e1f1 e1d2 e1e2 e1f2 g1h3 g1e2 g1f3"},
      // En passant is listed among the pawn's captures by square.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e1d1 e1f1 e1d2 e1e2 e1f2 e5d6 e5e6"},
      // Pinned sliders come last, moving only along the pin line.
      {"4r1k1/8/8/8/8/4R3/8/B3K3 w - - 0 1",
       "e1d1 e1f1 e1d2 e1e2 e1f2 a1b2 a1c3 a1d4 a1e5 a1f6 a1g7 a1h8 e3e8 e3e2 e3e4 e3e5 e3e6 e3e7"},
  };
  for (const Case &c : cases) EXPECT_EQ(listOf(c.fen), c.moves) << c.fen;
}

TEST(GenerateMoves, PawnRules) {
  struct Case {
    const char *fen, *moves;
  } cases[] = {
      // Blocked in front: no push at all; blocked two ahead: one.
      {"4k3/8/8/8/8/4n3/4P3/K7 w - - 0 1", "a1b1 a1a2 a1b2"},
      {"4k3/8/8/8/4n3/8/4P3/K7 w - - 0 1", "a1b1 a1a2 a1b2 e2e3"},
      // Pinned on its file: pushes but no capture; on its rank: nothing.
      {"4r1k1/8/8/8/8/3b4/4P3/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1f2 e2e3 e2e4"},
      {"6k1/8/8/8/8/8/r2PK3/8 w - - 0 1", "e2d1 e2e1 e2f1 e2f2 e2d3 e2e3 e2f3"},
      // Pinned on a diagonal: only the capture of the pinner, or en passant on the line.
      {"6k1/8/8/8/7b/4n3/5P2/4K3 w - - 0 1", "e1d2 e1e2"},
      {"6k1/8/8/8/8/6b1/5P2/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1e2 f2g3"},
      {"7b/8/8/4Pp2/8/8/8/K6k w - f6 0 1", "a1b1 a1a2 a1b2 e5f6"},
      {"7b/8/8/3pP3/8/8/8/K6k w - d6 0 1", "a1b1 a1a2 a1b2"},
      // En passant that would open the rank between king and rook is refused.
      {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "a5a4 a5a6 a5b6 b5b6"},
      {"8/8/8/KPpN3r/8/8/8/7k w - c6 0 1",
       "a5a4 a5a6 a5b6 b5c6 b5b6 d5c3 d5e3 d5b4 d5f4 d5b6 d5f6 d5c7 d5e7"},
      // Black's pawns by square too: both captures, then the double step before the single one.
      {"4k3/2p5/1P1P4/8/8/8/8/4K3 b - - 0 1", "e8d7 e8f7 e8d8 e8f8 c7b6 c7d6 c7c5 c7c6"},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "e8d7 e8e7 e8f7 e8d8 e8f8 d4e3 d4d3"},
      {"4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", "e8d7 e8e7 e8f7 e8d8 e8f8 b2a1q b2a1n b2a1r b2a1b b2b1q b2b1n b2b1r b2b1b"},
      // Black's promotions come before its other pawns, white's after.
      {"4k3/8/8/8/8/p7/1p6/4K3 b - - 0 1", "e8d7 e8e7 e8f7 e8d8 e8f8 b2b1q b2b1n b2b1r b2b1b a3a2"},
      {"4k3/1P6/P7/8/8/8/8/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1e2 e1f2 a6a7 b7b8q b7b8n b7b8r b7b8b"},
  };
  for (const Case &c : cases) EXPECT_EQ(listOf(c.fen), c.moves) << c.fen;
}

TEST(GenerateMoves, Castling) {
  struct Case {
    const char *fen;
    bool kingSide, queenSide;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
      {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1", false, false},  // path occupied
      {"r3k2r/8/8/8/8/3n4/8/R3K2R w KQkq - 0 1", false, false},  // in check
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},       // no rights
      {"r3k2r/8/8/8/8/8/6p1/R3K2R w KQkq - 0 1", false, true},   // f1 attacked
      {"r3k2r/8/8/8/8/8/7p/R3K2R w KQkq - 0 1", false, true},    // g1 attacked
      {"r3k2r/8/8/8/8/8/2p5/R3K2R w KQkq - 0 1", true, false},   // d1 attacked
      {"r3k2r/8/8/8/8/8/p7/R3K2R w KQkq - 0 1", true, true},     // only b1 attacked
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", true, true},
      {"r3k2r/8/8/8/8/8/8/4K2R b KQkq - 0 1", true, true},  // white rook off a1 is white's matter
      {"r3k2r/6P1/8/8/8/8/8/R3K2R b KQkq - 0 1", false, true},  // g7 pawn attacks f8
  };
  for (const Case &c : cases) {
    std::string moves(" ");
    moves += listOf(c.fen);
    moves += ' ';
    bool white = pos.sideToMove == WHITE;
    EXPECT_EQ(moves.find(white ? " e1g1 " : " e8g8 ") != std::string::npos, c.kingSide) << c.fen;
    EXPECT_EQ(moves.find(white ? " e1c1 " : " e8c8 ") != std::string::npos, c.queenSide) << c.fen;
  }
}

TEST(GenerateEvasions, OrderAndCheckerCount) {
  struct Case {
    const char *fen, *moves;
    int checkers;
  } cases[] = {
      // Knight check: king moves, then captures by capturing square; no blocks.
      {"4k3/8/8/8/8/3n4/2P5/R3KB1R w KQ - 0 1", "e1d1 e1d2 e1e2 f1d3 c2d3", 1},
      // Distant bishop: blocks square by square, pieces, single step, double step.
      {"4k3/8/8/b7/8/8/1PP5/1N2K3 w - - 0 1", "e1d1 e1f1 e1e2 e1f2 b1d2 b1c3 c2c3 b2b4", 1},
      // The king may not step back along the checking rank.
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1d2 e1e2 e1f2", 1},
      // Double check: king moves only.
      {"4r1k1/8/8/8/8/Q2n4/8/4K3 w - - 0 1", "e1d1 e1f1 e1d2", 2},
      // The checking pawn taken en passant, after the ordinary captures.
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", "c5d4 c5b4 c5c4 c5b5 c5d5 c5b6 c5c6 c5d6 e4d3", 1},
      // Taking the checker from the promotion-eve rank promotes.
      {"2r1k3/1P6/8/8/8/8/8/2K5 w - - 0 1", "c1b1 c1d1 c1b2 c1d2 b7c8q b7c8n b7c8r b7c8b", 1},
      // A pinned piece neither captures nor blocks.
      {"4k3/8/8/8/1b6/8/3R4/r3K3 w - - 0 1", "e1e2 e1f2", 1},
      // Checkmate: nothing, but the checker count stays.
      {"4k3/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", "", 1},
  };
  for (const Case &c : cases) {
    setFen(c.fen);
    MoveList list;
    EXPECT_EQ(generateMoves(pos, pos.sideToMove, list), c.checkers) << c.fen;
    EXPECT_EQ(coords(pos, list), c.moves) << c.fen;
    EXPECT_EQ(countMoves(pos, pos.sideToMove), list.size()) << c.fen;
  }
}

// A Chess960 king with every square around it taken may still castle; a
// knight or a pawn attacking the square it lands on forbids that, as the
// generator says.
TEST(CountMoves, CastlingOfAKingWithNoTargetSquare) {
  struct Case {
    const char *fen;
    int moves;
    bool castles;
  } cases[] = {
      {"4k3/8/8/8/8/8/4PPP1/4NKR1 w G - 0 1", 11, true},
      {"4k3/8/8/8/8/7n/4PPP1/4NKR1 w G - 0 1", 11, false},
      {"4k3/8/8/8/8/8/4PPPp/4NKR1 w G - 0 1", 10, false},
  };
  for (const Case &c : cases) {
    setFen(c.fen);
    MoveList list;
    generateMoves(pos, pos.sideToMove, list);
    bool castles = false;
    for (int i = 0; i < list.size(); i++) castles |= isCastling(list[i]);
    EXPECT_EQ(list.size(), c.moves) << c.fen;
    EXPECT_EQ(castles, c.castles) << c.fen;
    EXPECT_EQ(countMoves(pos, pos.sideToMove), c.moves) << c.fen;
  }
}

TEST(CountMoves, MaximalLegalPosition) {
  setFen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
  MoveList list;
  generateMoves(pos, WHITE, list);
  EXPECT_EQ(list.size(), 218);
  EXPECT_EQ(countMoves(pos, WHITE), 218);
}

TEST(CountMoves, StalemateAndMate) {
  setFen("7k/5Q2/8/8/8/8/8/K7 b - - 0 1");
  EXPECT_EQ(countMoves(pos, BLACK), 0);
  setFen("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(countMoves(pos, BLACK), 0);
  MoveList list;
  EXPECT_EQ(generateMoves(pos, BLACK, list), 1);  // mate: one checker, no move
}

namespace {

std::string fenText(Position p, int side) {
  char text[FEN_TEXT_SIZE];
  p.sideToMove = side;
  writeFen(p, text, sizeof text);
  return text;
}

// The two-ply counter against the replies counted after each listed move.
void checkTwoPlies(int side, int &failures) {
  MoveList list, scratch;
  generateMoves(pos, side, list);
  uint64_t replies = 0;
  Position before = pos;
  for (Move move : list) {
    applyMove(pos, move, side);
    replies += countMoves(pos, side ^ 1);
    pos = before;
  }
  uint64_t twoPlies = countTwoPlies(pos, side, scratch);
  if (twoPlies != replies && failures++ < 5)
    ADD_FAILURE() << "countTwoPlies " << twoPlies << " vs " << replies << " in " << fenText(pos, side);
}

// Walks the whole tree, checking at every node that the counter agrees with the
// generator, that the move that led there kept the position consistent, and
// that each of its moves applied twice restores the position.
void walk(int depth, int &failures) {
  walkTree(pos, depth, [&](int sideOfNode, int left) {
    MoveList list;
    generateMoves(pos, sideOfNode, list);
    int counted = countMoves(pos, sideOfNode);
    if (counted != list.size() && failures++ < 5) ADD_FAILURE() << "countMoves " << counted << " vs " << list.size();
    checkTwoPlies(sideOfNode, failures);
    int mover = sideOfNode ^ 1;
    bool consistent = pos.hashKey == placementHash(pos) && pos.occupied == (pos.colourBoards[0] | pos.colourBoards[1]) &&
                      pos.kingSquare[mover] == std::countr_zero(pos.pieceBoards[KING] & pos.colourBoards[mover]) &&
                      !(pos.colourBoards[0] & pos.colourBoards[1]);
    if (!consistent && failures++ < 5) ADD_FAILURE() << "inconsistent at " << depth - left << " plies";
    if (left == 0) return;
    for (int i = 0; i < list.size(); i++)
      if (!undoneByRepeating(pos, list[i], sideOfNode) && failures++ < 5)
        ADD_FAILURE() << "applied twice: " << uciText(pos, list[i]);
  });
}

// The leaves, every move of the last ply made.
uint64_t plainCount(int depth) {
  uint64_t n = 0;
  walkTree(pos, depth, [&](int, int left) { n += left == 0; });
  return n;
}

}  // namespace

TEST(Trees, CounterEqualsGeneratorAndMovesUndo) {
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    setFen(e.fen);
    int failures = 0;
    walk(3, failures);
    EXPECT_EQ(failures, 0) << e.fen;
  }
}

// Evasions that the reference trees never reach: the checker taken by a
// promoting pawn, a promotion blocking on the last rank, the checking pawn
// taken en passant by two pawns or refused to a pinned one. The counter must
// agree with the generator through their trees, whose leaves are stockfish's
// counts (the last, a published one).
TEST(Trees, CounterEqualsGeneratorInCheck) {
  struct Case {
    const char *fen;
    uint64_t depth4;
  } cases[] = {
      {"K3r2k/2PP4/8/8/8/8/8/8 w - - 0 1", 14587},
      {"8/8/8/8/8/8/2pp4/k3R2K b - - 0 1", 14587},
      {"8/8/8/4k3/2pPp3/8/8/4K3 b - d3 0 1", 2267},
      {"4k3/8/8/3PpP2/3K4/8/8/8 w - e6 0 1", 2114},
      {"8/8/8/2k5/2pP4/8/8/2R1K3 b - d3 0 1", 7489},
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 182838},
  };
  for (const Case &c : cases) {
    setFen(c.fen);
    int failures = 0;
    walk(3, failures);
    EXPECT_EQ(failures, 0) << c.fen;
    setFen(c.fen);
    EXPECT_EQ(plainCount(4), c.depth4) << c.fen;
  }
}

// The two-ply counter through trees that the walk above cannot take, as their
// positions are outside the rules (a side without a king or with two, a king
// that can be taken, a pawn on its last rank), and through Chess960 castlings.
TEST(Trees, TwoPlyCounterEqualsGeneratorOutsideTheRules) {
  const char *fens[] = {
      "8/8/8/3k4/8/8/1P6/8 w - - 0 1",
      "8/8/8/3k4/8/8/1P4R1/8 b - - 0 1",
      "r3k3/8/8/8/8/8/8/4K2K w q - 0 1",
      "4k3/8/8/8/8/8/8/R3K1k1 w Q - 0 1",
      "4k3/8/8/8/4R3/8/8/4K3 w - - 0 1",
      "P3k3/8/8/8/3Pp3/8/8/2K4p b - d3 0 1",
      "8/8/8/8/8/8/8/8 w - - 0 1",
      "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
      "4k3/8/8/8/8/8/4PPP1/4NKR1 w G - 0 1",
  };
  for (const char *fen : fens) {
    setFen(fen);
    int failures = 0;
    walkTree(pos, 2, [&](int side, int) { checkTwoPlies(side, failures); });
    EXPECT_EQ(failures, 0) << fen;
  }
}

TEST(Trees, PlainRecursiveCountMatchesPublishedCounts) {
  auto entries = readEpd(REFERENCE_EPD);
  ASSERT_EQ(entries.size(), 7u);
  for (const EpdEntry &e : entries) {
    for (size_t d = 1; d <= e.counts.size() && e.counts[d - 1] <= PLAIN_COUNT_LIMIT; d++) {
      setFen(e.fen);
      EXPECT_EQ(plainCount((int)d), e.counts[d - 1]) << e.fen << " depth " << d;
    }
  }
}
