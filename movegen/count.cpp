// Counts legal moves by adding up target-set sizes, following the generator's
// rules exactly; in check it takes the evasion list's length. The unpinned
// pawns are counted together by shifting their set: each target belongs to one
// pawn and one direction, so the sum equals the per-pawn counts.
#include "movegen/count.h"

#include "movegen/evasions.h"
#include "movegen/generate.h"

namespace {

constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = 0x8080808080808080ULL;

template <int S>
constexpr Bitboard forward(Bitboard b, int steps) {
  return S == WHITE ? b << steps : b >> steps;
}

template <int S>
int countFor(MoveList &list) {
  constexpr Bitboard LAST_RANK = S == WHITE ? 0xff00000000000000ULL : 0xffULL;
  constexpr Bitboard THIRD_RANK = S == WHITE ? 0xff0000ULL : 0xff0000000000ULL;
  Square k = kingSquare[S];
  Bitboard checkers, pinned;
  checkersAndPins(k, S, checkers, pinned);
  list[0] = 0;
  if (checkers) return generateEvasions(checkers, ~pinned, S, k, list);

  Bitboard own = colourBoards[S], enemy = colourBoards[S ^ 1], empty = ~occupied;
  Bitboard kingTargets = kingAttacks[k] & ~own;
  Bitboard safe = safeSquares(kingTargets, S);
  int count = popCount(safe);
  Bitboard free = own & ~pinned;

  Bitboard pawns = pieceBoards[PAWN] & free;
  Bitboard push1 = forward<S>(pawns, 8) & empty;
  Bitboard push2 = forward<S>(push1 & THIRD_RANK, 8) & empty;
  // Captures toward the a-file and toward the h-file.
  Bitboard westward = forward<S>(pawns & ~FILE_A, S == WHITE ? 7 : 9) & enemy;
  Bitboard eastward = forward<S>(pawns & ~FILE_H, S == WHITE ? 9 : 7) & enemy;
  count += popCount(push1 & ~LAST_RANK) + popCount(push2) + popCount(westward & ~LAST_RANK) +
           popCount(eastward & ~LAST_RANK);
  Bitboard promoting = (push1 | westward | eastward) & LAST_RANK;
  if (promoting)
    count += 4 * (popCount(push1 & LAST_RANK) + popCount(westward & LAST_RANK) + popCount(eastward & LAST_RANK));

  int e = stateFlags & EP_MASK;
  if (e) {
    Bitboard takers = pawnAttacks[S ^ 1][e] & pawns;
    while (takers)
      if (!enPassantExposesKing(popLowest(takers), e, k, enemy)) count++;
  }

  Bitboard set = pieceBoards[PAWN] & pinned;
  while (set) {
    Square sq = popLowest(set);
    Bitboard targets;
    if (((sq ^ k) & 0x38) == 0) {
      continue;
    } else if (((sq ^ k) & 7) == 0) {
      targets = pawnPushes[S][sq] & empty;
      if (targets && (squareBit[sq] & START_RANK[S])) targets |= pawnPushes[S][sq + (S == WHITE ? 8 : -8)] & empty;
    } else {
      int t = S | ((sq - k) % 9 == 0 ? 2 : 4);
      targets = pawnAttacks[t][sq] & (enemy | (squareBit[e] & EP_RANK[S]));
    }
    count += popCount(targets) * ((squareBit[sq] & EVE_RANK[S]) ? 4 : 1);
  }

  set = pieceBoards[KNIGHT] & free;
  while (set) count += popCount(knightAttacks[popLowest(set)] & ~own);
  set = pieceBoards[BISHOP] & free;
  while (set) count += popCount(bishopAttacks(popLowest(set), occupied) & ~own);
  set = pieceBoards[ROOK] & free;
  while (set) {
    Square sq = popLowest(set);
    Bitboard rank = rankAttacks(sq, occupied);
    count += popCount((rank | fileAttacks(sq, occupied)) & ~own);
    if (stateFlags & CASTLE_RIGHTS_OF[S]) count += castlingThrough(sq, S, rank, kingTargets, safe) != 0;
  }
  set = pieceBoards[QUEEN] & free;
  while (set) {
    Square sq = popLowest(set);
    count += popCount((rookAttacks(sq, occupied) | bishopAttacks(sq, occupied)) & ~own);
  }

  set = pinned & (pieceBoards[BISHOP] | pieceBoards[ROOK] | pieceBoards[QUEEN]);
  while (set) {
    Square sq = popLowest(set);
    int c = directionClass(sq, k) | pieceAt(sq);
    if ((c & 10) == 10) count += popCount(rankAttacks(sq, occupied) & ~own);
    if ((c & 18) == 18) count += popCount(fileAttacks(sq, occupied) & ~own);
    if ((c & 33) == 33) count += popCount(diagAttacks(sq, occupied) & ~own);
    if ((c & 65) == 65) count += popCount(antiDiagAttacks(sq, occupied) & ~own);
  }
  list[0] = count;
  return 0;
}

}  // namespace

int countMoves(int side, MoveList &list) { return side == WHITE ? countFor<WHITE>(list) : countFor<BLACK>(list); }
