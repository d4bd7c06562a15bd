// The FEN writer: exact texts for hand-written positions, and the round trip
// through the reader at every node of the reference trees.
#include <gtest/gtest.h>

#include "helpers.h"
#include "position_state.h"
#include "perft/walk.h"
#include "common/ucimove.h"
#include "position/fenwriter.h"
#include "position/makemove.h"

using namespace perft;

namespace {

constexpr int ROUND_TRIP_DEPTH = bySanitizers<int>(2, 3);

std::string written() {
  char text[FEN_TEXT_SIZE];
  EXPECT_TRUE(writeFen(pos, text, sizeof text));
  return text;
}

// Writes and reads back the position at every node below, the hash key that
// makeMove kept up to date included.
void roundTripTree(int depth, int &nodes, int &failures) {
  walkTree(pos, depth, [&](int, int) {
    Position before = pos;
    std::string fen = written();
    FenReading read = readFen(fen.c_str());
    nodes++;
    if (!read.ok() || !sameState(before, read.position)) {
      if (++failures <= 5) ADD_FAILURE() << "read back differently: " << fen << read.error;
    }
  });
}

}  // namespace

TEST(FenWriter, WritesTheCanonicalText) {
  struct Case {
    const char *read, *written;
  } cases[] = {
      {START_FEN, START_FEN},
      {KIWIPETE, KIWIPETE},
      // The counters are not kept; runs of empty squares are joined.
      {"rnbqkbnr/pppppppp/44/8/11111111/8/PPPPPPPP/RNBQKBNR b qkQK - 7 30",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"},
      {"r3k2r/8/8/8/3pP3/8/8/R3K2R b Kq e3 0 1", "r3k2r/8/8/8/3pP3/8/8/R3K2R b Kq e3 0 1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"},
      // Rights without their rook and a square no double step made are dropped.
      {"4k3/8/8/8/8/8/8/4K2R w KQ - 0 1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"8/8/8/8/8/8/8/8 w - - 0 1", "8/8/8/8/8/8/8/8 w - - 0 1"},
      {"QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ w - - 0 1",
       "QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ w - - 0 1"},
      {"7k/1P6/8/8/8/8/6p1/K7 w - - 0 1", "7k/1P6/8/8/8/8/6p1/K7 w - - 0 1"},
  };
  for (const Case &c : cases) {
    setFen(c.read);
    EXPECT_EQ(written(), c.written) << c.read;
  }
}

TEST(FenWriter, RefusesABufferTooSmall) {
  setFen(START_FEN);
  size_t length = std::string(START_FEN).size();
  char text[FEN_TEXT_SIZE];
  EXPECT_TRUE(writeFen(pos, text, (int)length + 1));
  EXPECT_STREQ(text, START_FEN);
  text[0] = 'x';
  EXPECT_FALSE(writeFen(pos, text, (int)length));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(writeFen(pos, text, 0));
  // A full board: 64 letters, 7 slashes and " w - - 0 1".
  setFen("QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ w - - 0 1");
  EXPECT_TRUE(writeFen(pos, text, sizeof text));
  EXPECT_EQ(std::string(text).size(), 71u + 10);
}

TEST(FenWriter, ReadsBackToTheSamePositionAtEveryNodeOfTheReferenceTrees) {
  int positions = 0;
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    setFen(e.fen);
    int nodes = 0, failures = 0;
    roundTripTree(ROUND_TRIP_DEPTH, nodes, failures);
    EXPECT_EQ(failures, 0) << e.fen;
    // Every node was visited: 1 + D1 + D2 (+ D3) of the published counts.
    uint64_t expected = 1;
    for (int d = 1; d <= ROUND_TRIP_DEPTH; d++) expected += e.counts[d - 1];
    EXPECT_EQ((uint64_t)nodes, expected) << e.fen;
    positions++;
  }
  EXPECT_EQ(positions, 7);
}

// The form of a text read (counters, castling notation) written back as it
// was, for the positions that tools report from a game given by a FEN.
TEST(FenWriter, KeepsTheFormOfTheTextRead) {
  struct Case {
    const char *read, *written;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 7 30",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 7 30"},
      {"4k3/8/8/8/8/8/8/4K2R w K -", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
      {"4k3/8/8/8/8/8/8/4K2R w K - x 1e3", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 1000000000 999999999", "4k3/8/8/8/8/8/8/4K2R w K - 0 999999999"},
      // Chess960: X-FEN keeps K and Q for the outermost rooks and the file of
      // an inner one; Shredder-FEN keeps every file.
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w GQgq - 3 9", "1r2k1rr/8/8/8/8/8/8/1R2K1RR w GQgq - 3 9"},
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w GBgb - 3 9", "1r2k1rr/8/8/8/8/8/8/1R2K1RR w GBgb - 3 9"},
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w HBhb - 3 9", "1r2k1rr/8/8/8/8/8/8/1R2K1RR w HBhb - 3 9"},
      {"1r2k1rr/8/8/8/8/8/8/1R2K1RR w HQhq - 3 9", "1r2k1rr/8/8/8/8/8/8/1R2K1RR w KQkq - 3 9"},
      // KQ that only Chess960 can give stays KQ, not GC.
      {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/2R1K1R1 w KQ - 1 3", "2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/2R1K1R1 w KQ - 1 3"},
  };
  for (const Case &c : cases) {
    FenForm form = setFen(c.read).form;
    char text[FEN_TEXT_SIZE];
    ASSERT_TRUE(writeFen(pos, text, sizeof text, form));
    EXPECT_STREQ(text, c.written) << c.read;
  }
  // The longest text: a full board and two counters of nine digits.
  const char *full =
      "QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ/QqQqQqQq/qQqQqQqQ w - - 999999999 999999999";
  FenForm form = setFen(full).form;
  char text[FEN_TEXT_SIZE];
  ASSERT_TRUE(writeFen(pos, text, sizeof text, form));
  EXPECT_STREQ(text, full);
}

// The counters after each move: the halfmove clock back to 0 on a pawn's move
// or a capture (en passant too), the move number up after black's move.
TEST(FenWriter, CountersFollowTheMoves) {
  struct Case {
    const char *read, *move, *written;
  } cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K2R w K - 5 10", "h1h2", "4k3/8/8/8/8/8/4P2R/4K3 b - - 6 10"},
      {"4k3/8/8/8/8/8/4P3/4K2R w K - 5 10", "e2e4", "4k3/8/8/8/4P3/8/8/4K2R b K e3 0 10"},
      {"4k3/8/8/8/8/8/4P3/4K2R b K - 5 10", "e8d8", "3k4/8/8/8/8/8/4P3/4K2R w K - 6 11"},
      {"4k3/8/8/8/8/8/4P3/4K2R w K - 5 10", "e1g1", "4k3/8/8/8/8/8/4P3/5RK1 b - - 6 10"},
      {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 5 10", "f4e3", "4k3/8/8/8/8/4p3/8/4K3 w - - 0 11"},
      {"4k3/8/8/8/8/8/4P1r1/4K2R w K - 5 10", "h1g1", "4k3/8/8/8/8/8/4P1r1/4K1R1 b - - 6 10"},
      {"4k3/8/8/8/8/8/4P1r1/4K1R1 w - - 5 10", "g1g2", "4k3/8/8/8/8/8/4P1R1/4K3 b - - 0 10"},
  };
  for (const Case &c : cases) {
    FenForm form = setFen(c.read).form;
    Move move = findUciMove(pos, pos.sideToMove, c.move);
    ASSERT_NE(move, 0) << c.read << " " << c.move;
    advanceFenForm(form, move, pos.sideToMove);
    makeMove(pos, move);
    char text[FEN_TEXT_SIZE];
    ASSERT_TRUE(writeFen(pos, text, sizeof text, form));
    EXPECT_STREQ(text, c.written) << c.read << " " << c.move;
  }
}
