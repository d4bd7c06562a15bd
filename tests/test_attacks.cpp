// Attack queries: attacked squares, attackers and pins.
#include <gtest/gtest.h>

#include "attack_reference.h"
#include "attacks/attacks.h"
#include "helpers.h"
#include "movegen/generate.h"
#include "perft/walk.h"

using namespace perft;

static Bitboard squares(std::initializer_list<const char *> names) {
  Bitboard b = 0;
  for (const char *n : names) b |= squareBit[sq(n)];
  return b;
}

TEST(Attacks, IsAttacked) {
  struct Case {
    const char *fen, *square;
    int side, attacked;
  } cases[] = {
      // A piece on the square itself does not block: the black rook on e5 is defended.
      {"4k3/4r3/8/4r3/8/8/8/4K3 w - - 0 1", "e5", WHITE, 1},
      {"4k3/8/8/4r3/8/8/8/4K3 w - - 0 1", "e5", WHITE, 0},
      // A pinned enemy piece still attacks; the enemy king attacks its neighbours.
      {"4k3/4n3/8/8/8/8/8/4R1K1 w - - 0 1", "f5", WHITE, 1},
      {"8/8/8/8/8/3k4/8/4K3 w - - 0 1", "d2", WHITE, 1},
      {"8/8/8/8/8/8/p7/4K2k w - - 0 1", "b1", WHITE, 1},  // black pawn a2 takes b1
      {"8/8/8/8/8/8/p7/4K2k w - - 0 1", "a1", WHITE, 0},
      {"8/8/8/8/8/8/P7/4K2k b - - 0 1", "b3", BLACK, 1},
      {"7k/8/8/8/8/8/8/B3K3 b - - 0 1", "h8", BLACK, 1},
      {"7k/8/8/8/3P4/8/8/B3K3 b - - 0 1", "h8", BLACK, 0},
      {"k7/8/8/8/8/8/8/Q3K3 b - - 0 1", "a8", BLACK, 1},
      {"k7/8/8/8/8/8/8/1N2K3 b - - 0 1", "a3", BLACK, 1},
  };
  for (const Case &c : cases) {
    setFen(c.fen);
    EXPECT_EQ(isAttacked(pos, sq(c.square), c.side), c.attacked) << c.fen << " " << c.square;
  }
}

TEST(Attacks, SquareBehindTheKingNeedsTheKingLifted) {
  setFen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  EXPECT_EQ(isAttacked(pos, sq("f1"), WHITE), 0);
  pos.occupied ^= squareBit[sq("e1")];
  EXPECT_EQ(isAttacked(pos, sq("f1"), WHITE), 1);
  pos.occupied ^= squareBit[sq("e1")];
}

TEST(Attacks, Attackers) {
  setFen("4k3/8/8/2n1r3/3P4/4K3/8/b7 w - - 0 1");
  // The rook on e5 attacks e3; the knight on c5 and the bishop on a1 do not.
  EXPECT_EQ(pieceAttackers(pos, sq("e3"), WHITE), squares({"e5"}));
  setFen("4k3/8/8/8/5p2/4K3/8/8 w - - 0 1");
  EXPECT_EQ(pieceAttackers(pos, sq("e3"), WHITE), 0u);
  EXPECT_EQ(allAttackers(pos, sq("e3"), WHITE), squares({"f4"}));
  setFen("8/8/8/8/8/4k3/4K3/8 w - - 0 1");
  EXPECT_EQ(allAttackers(pos, sq("e2"), WHITE), 0u);  // never the king
}

TEST(Attacks, Pins) {
  struct Case {
    const char *fen;
    int side;  // the side whose pieces may be pinned
    Bitboard pinned;
  } cases[] = {
      {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", WHITE, squares({"e2"})},
      {"4r1k1/8/8/3n4/4N3/8/8/4K3 w - - 0 1", WHITE, squares({"e4"})},  // edge rook, far away
      {"6k1/8/8/8/7b/8/5P2/4K3 w - - 0 1", WHITE, squares({"f2"})},    // edge bishop
      {"4r1k1/8/8/8/4n3/8/4N3/4K3 w - - 0 1", WHITE, 0},                // enemy piece between
      {"4r1k1/8/8/8/4N3/8/4N3/4K3 w - - 0 1", WHITE, 0},                // two pieces between
      {"4r1k1/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, 0},                    // direct check, no pin
      {"6k1/8/8/8/8/8/8/b2NK3 w - - 0 1", WHITE, 0},                    // bishop on the rank
      {"6k1/8/8/8/7r/8/5N2/4K3 w - - 0 1", WHITE, 0},                   // rook on the diagonal
      {"6k1/8/1q1q3q/8/8/1q3q2/2PNB3/1qRK4 w - - 0 1", WHITE,
       squares({"c1", "c2", "d2", "e2"})},  // queens pin on all four lines at once
      {"3k4/3r4/8/3Q4/8/8/8/3K4 b - - 0 1", BLACK, squares({"d7"})},
  };
  for (const Case &c : cases) {
    setFen(c.fen);
    EXPECT_EQ(pinnedPieces(pos, pos.kingSquare[c.side], c.side ^ 1), c.pinned) << c.fen;
  }
}

TEST(Attacks, DirectionClass) {
  struct Case {
    const char *a, *b;
    int cls;
  } cases[] = {{"a1", "h1", 8}, {"e2", "e7", 16}, {"a1", "b2", 32}, {"b2", "a1", 32},
               {"h1", "a8", 64}, {"c3", "a5", 64}};
  for (const Case &c : cases) EXPECT_EQ(directionClass(sq(c.a), sq(c.b)), c.cls) << c.a << c.b;
}

TEST(Attacks, CountSafeSquares) {
  setFen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  int count = 5;
  countSafeSquares(pos, kingAttacks[sq("e1")], &count, WHITE);
  // d1 is on the rook's rank; f1 too, but the king standing on e1 shields it.
  EXPECT_EQ(count, 5 + 4);
}

// The fused query of the generators gives what the two separate queries give,
// and the set of safe king targets what the square-by-square count gives, at
// every node of the reference trees to depth 3 and in the pin cases above.
TEST(Attacks, CheckersAndPinsMatchTheSeparateQueries) {
  int nodes = 0;
  auto walk = [&](int depth) {
    walkTree(pos, depth, [&](int sideOfNode, int) {
      Square k = pos.kingSquare[sideOfNode];
      Bitboard checkers, pinned;
      checkersAndPins(pos, k, sideOfNode, checkers, pinned);
      ASSERT_EQ(checkers, allAttackers(pos, k, sideOfNode));
      ASSERT_EQ(pinned, pinnedPieces(pos, k, sideOfNode ^ 1));
      int safe = 0;
      countSafeSquares(pos, kingAttacks[k] & ~pos.colourBoards[sideOfNode], &safe, sideOfNode);
      ASSERT_EQ(popCount(safeSquares(pos, kingAttacks[k] & ~pos.colourBoards[sideOfNode], sideOfNode)), safe);
      nodes++;
    });
  };
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    setFen(e.fen);
    walk(3);
  }
  for (const char *fen : {"6k1/8/1q1q3q/8/8/1q3q2/2PNB3/1qRK4 w - - 0 1", "4r1k1/8/8/3n4/4N3/8/8/4K3 w - - 0 1",
                          "6k1/8/8/8/7b/8/5P2/4K3 w - - 0 1", "4r1k1/8/8/8/8/Q2n4/8/4K3 w - - 0 1"}) {
    setFen(fen);
    walk(1);
  }
  EXPECT_GT(nodes, 100000);
}

// The generator's two per-node lookups, the map of the enemy's attacks (the
// king on the board or lifted off it) and the piece-code planes, answer every
// square as the square-by-square queries do, at every node of the reference
// trees to depth 3.
TEST(Attacks, AttackMapAndCodePlanesMatchTheSquareQueries) {
  int nodes = 0;
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    setFen(e.fen);
    walkTree(pos, 3, [&](int side, int) {
      Bitboard lifted = pos.occupied ^ squareBit[pos.kingSquare[side]];
      Bitboard attacked = side == WHITE ? attackedSquares<WHITE>(pos, pos.occupied) : attackedSquares<BLACK>(pos, pos.occupied);
      Bitboard liftedAttacked = side == WHITE ? attackedSquares<WHITE>(pos, lifted) : attackedSquares<BLACK>(pos, lifted);
      CodePlanes codes = codePlanes(pos);
      for (Square s = 0; s < 64; s++) {
        ASSERT_EQ((attacked >> s) & 1, (Bitboard)isAttacked(pos, s, side)) << s;
        ASSERT_EQ((liftedAttacked >> s) & 1, (Bitboard)isAttacked(pos, s, side, lifted)) << s;
        ASSERT_EQ(codeAt(codes, s), pieceAt(pos, s)) << s;
      }
      nodes++;
    });
  }
  EXPECT_GT(nodes, 100000);
}
