// Counts legal moves by adding up target-set sizes, following the generator's
// rules exactly; in check through the evasions' own walk (evasions.cpp). The
// unpinned pawns are counted together by shifting their set: each target
// belongs to one pawn and one direction, so the sum equals the per-pawn counts.
#include "movegen/count.h"

#include "movegen/rules.h"

namespace {

// Measured on the four usual rows: fewer targets are cheaper one by one.
constexpr int MAP_KING_TARGETS = 4;

template <int S>
int countFor(const Position &pos) {
  constexpr Bitboard LAST = LAST_RANK[S];
  Square k = pos.kingSquare[S];
  Bitboard pinned;
  int evasions;
  if (countIfInCheck<S>(pos, k, pinned, evasions)) return evasions;

  Bitboard own = pos.colourBoards[S], enemy = pos.colourBoards[S ^ 1], empty = ~pos.occupied;
  Bitboard kingTargets = kingAttacks[k] & ~own;
  // The map of the enemy's attacks pays when a castling path is empty or the
  // king has many targets (an endgame king); otherwise the king's few targets
  // are tested one by one, and no castling is open.
  bool map = popCount(kingTargets) >= MAP_KING_TARGETS;
  Bitboard need = kingTargets;
  // The rights are tested by their constant bits first, so that a node
  // without one reads nothing of the game's rules.
  for (int wing = 0; wing < 2; wing++)
    if ((pos.stateFlags & CASTLING_RIGHT_BITS[S][wing]) && !(pos.occupied & pos.castling->rights[S][wing].empty)) {
      map = true;
      need |= pos.castling->rights[S][wing].safe;
    }
  Bitboard attacked = map ? attackedSquares<S>(pos, pos.occupied, need) : 0;
  Bitboard safe = map ? kingTargets & ~attacked : safeSquares(pos, kingTargets, S);
  int count = popCount(safe);
  Bitboard free = own & ~pinned;

  // The unpinned pawns as one set; the generator (generate.cpp) writes them
  // pawn by pawn, in its list order.
  Bitboard pawns = pos.pieceBoards[PAWN] & free;
  auto [push1, push2, westward, eastward] = pawnSetTargets<S>(pawns, empty, enemy);
  // The pushes land on empty squares and the captures on enemy ones, and no
  // two pushes share a target: only the two capture directions may overlap.
  // A promotion counts once with the rest and its other choices on top, with
  // no branch: whether a pawn stands before its last rank varies in the tree.
  Bitboard westOrPush = push1 | westward;
  count += popCount(westOrPush | push2) + popCount(eastward) +
           (PROMOTION_CHOICES - 1) * (popCount(westOrPush & LAST) + popCount(eastward & LAST));

  int e = pos.stateFlags & EP_MASK;
  if (e) count += popCount(enPassantTakers(pos, e, S, k, pawns));

  forEachPinnedPawn(pos, S, k, pinned, [&](Square sq, Bitboard captures, Bitboard quiets) {
    count += popCount(captures | quiets) * ((squareBit[sq] & EVE_RANK[S]) ? PROMOTION_CHOICES : 1);
  });
  // The pieces by line kind rather than forEachPiece's order, which the count
  // needs not: a queen's straight and diagonal targets never meet, so it is
  // counted with the rooks and again with the bishops, with no loop of its own.
  Bitboard targets = ~own, occupied = pos.occupied;
  for (Bitboard set = pos.pieceBoards[KNIGHT] & free; set;) count += popCount(knightAttacks[popLowest(set)] & targets);
  for (Bitboard set = (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]) & free; set;)
    count += popCount(rookAttacks(popLowest(set), occupied) & targets);
  for (Bitboard set = (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN]) & free; set;)
    count += popCount(bishopAttacks(popLowest(set), occupied) & targets);
  for (Bitboard set = pinned & (pos.pieceBoards[BISHOP] | pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]); set;) {
    Square q = popLowest(set);
    count += popCount(pinnedSliderTargets(pos, q, pieceAt(pos, q), k) & targets);
  }
  // Castlings in any order: the count needs none. Without the map no castling
  // path is empty.
  if (map) count += castlingCount(pos, S, free, ~0ULL, ~attacked);
  return count;
}

}  // namespace

int countMoves(const Position &pos, int side) {
  return side == WHITE ? countFor<WHITE>(pos) : countFor<BLACK>(pos);
}
