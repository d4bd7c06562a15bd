// Counts legal moves by adding up target-set sizes, following the generator's
// rules exactly; in check it takes the evasion list's length. The unpinned
// pawns are counted together by shifting their set: each target belongs to one
// pawn and one direction, so the sum equals the per-pawn counts.
#include "movegen/count.h"

#include "movegen/rules.h"

namespace {

template <int S>
int countFor(MoveList &list) {
  constexpr Bitboard LAST = LAST_RANK[S];
  Square k = kingSquare[S];
  Bitboard pinned;
  if (int checkers = evadeIfInCheck(S, k, pinned, list)) return checkers;

  Bitboard own = colourBoards[S], enemy = colourBoards[S ^ 1], empty = ~occupied;
  Bitboard kingTargets = kingAttacks[k] & ~own;
  Bitboard safe = safeSquares(kingTargets, S);
  int count = popCount(safe);
  Bitboard free = own & ~pinned;

  // The unpinned pawns as one set; the generator (generate.cpp) takes them one
  // by one with pawnPushTargets and the capture table.
  Bitboard pawns = pieceBoards[PAWN] & free;
  auto [push1, push2, westward, eastward] = pawnSetTargets<S>(pawns, empty, enemy);
  count += popCount(push1 & ~LAST) + popCount(push2) + popCount(westward & ~LAST) +
           popCount(eastward & ~LAST);
  Bitboard promoting = (push1 | westward | eastward) & LAST;
  if (promoting)
    count += PROMOTION_CHOICES *
             (popCount(push1 & LAST) + popCount(westward & LAST) + popCount(eastward & LAST));

  int e = stateFlags & EP_MASK;
  if (e) count += popCount(enPassantTakers(e, S, k, pawns));

  Bitboard set = pieceBoards[PAWN] & pinned;
  while (set) {
    Square sq = popLowest(set);
    Bitboard captures, quiets;
    pinnedPawnTargets(sq, S, k, e, captures, quiets);
    count += popCount(captures | quiets) * ((squareBit[sq] & EVE_RANK[S]) ? PROMOTION_CHOICES : 1);
  }

  set = pieceBoards[KNIGHT] & free;
  while (set) count += popCount(knightAttacks[popLowest(set)] & ~own);
  set = pieceBoards[BISHOP] & free;
  while (set) count += popCount(bishopAttacks(popLowest(set), occupied) & ~own);
  set = pieceBoards[ROOK] & free;
  while (set) {
    Square sq = popLowest(set);
    count += popCount((rankAttacks(sq, occupied) | fileAttacks(sq, occupied)) & ~own);
  }
  if (stateFlags & castleRightsOf(S)) count += castlingCount(S, free, kingTargets, safe);
  set = pieceBoards[QUEEN] & free;
  while (set) {
    Square sq = popLowest(set);
    count += popCount((rookAttacks(sq, occupied) | bishopAttacks(sq, occupied)) & ~own);
  }

  set = pinned & (pieceBoards[BISHOP] | pieceBoards[ROOK] | pieceBoards[QUEEN]);
  while (set) {
    Square sq = popLowest(set);
    count += popCount(pinnedSliderTargets(sq, pieceAt(sq), k) & ~own);
  }
  list[0] = count;
  return 0;
}

}  // namespace

int countMoves(int side, MoveList &list) { return side == WHITE ? countFor<WHITE>(list) : countFor<BLACK>(list); }
