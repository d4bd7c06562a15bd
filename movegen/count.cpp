// Counts legal moves by adding up target-set sizes, following the generator's
// rules exactly; in check through the evasions' own walk (evasions.cpp). The
// unpinned pawns are counted together by shifting their set: each target
// belongs to one pawn and one direction, so the sum equals the per-pawn counts.
#include "movegen/count.h"

#include "movegen/rules.h"

namespace {

template <int S>
int countFor(const Position &pos) {
  constexpr Bitboard LAST = LAST_RANK[S];
  Square k = pos.kingSquare[S];
  Bitboard pinned;
  int evasions;
  if (countIfInCheck<S>(pos, k, pinned, evasions)) return evasions;

  Bitboard own = pos.colourBoards[S], enemy = pos.colourBoards[S ^ 1], empty = ~pos.occupied;
  Bitboard kingTargets = kingAttacks[k] & ~own;
  Bitboard safe = safeSquares(pos, kingTargets, S);
  int count = popCount(safe);
  Bitboard free = own & ~pinned;

  // The unpinned pawns as one set; the generator (generate.cpp) takes them one
  // by one with pawnPushTargets and the capture table.
  Bitboard pawns = pos.pieceBoards[PAWN] & free;
  auto [push1, push2, westward, eastward] = pawnSetTargets<S>(pawns, empty, enemy);
  count += popCount(push1 & ~LAST) + popCount(push2) + popCount(westward & ~LAST) +
           popCount(eastward & ~LAST);
  Bitboard promoting = (push1 | westward | eastward) & LAST;
  if (promoting)
    count += PROMOTION_CHOICES *
             (popCount(push1 & LAST) + popCount(westward & LAST) + popCount(eastward & LAST));

  int e = pos.stateFlags & EP_MASK;
  if (e) count += popCount(enPassantTakers(pos, e, S, k, pawns));

  forEachPinnedPawn(pos, S, k, pinned, [&](Square sq, Bitboard captures, Bitboard quiets) {
    count += popCount(captures | quiets) * ((squareBit[sq] & EVE_RANK[S]) ? PROMOTION_CHOICES : 1);
  });
  forEachPiece(pos, free, pinned, k, [&](Square, int, Bitboard attacks, bool) { count += popCount(attacks & ~own); });
  // Castlings in any order: the count needs none.
  if (pos.stateFlags & castleRightsOf(S)) count += castlingCount(pos, S, free, kingTargets, safe);
  return count;
}

}  // namespace

int countMoves(const Position &pos, int side, int *) {
  return side == WHITE ? countFor<WHITE>(pos) : countFor<BLACK>(pos);
}
