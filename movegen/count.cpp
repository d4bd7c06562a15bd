// Counts legal moves by adding up target-set sizes, following the generator's
// rules exactly; in check it takes the evasion list's length.
#include "movegen/count.h"

#include "movegen/evasions.h"
#include "movegen/generate.h"

int countMoves(int side, MoveList &list) {
  Square k = kingSquare[side];
  Bitboard checkers = allAttackers(k, side);
  Bitboard pinned = pinnedPieces(k, side ^ 1);
  list[0] = 0;
  if (checkers) return generateEvasions(checkers, ~pinned, side, k, list);

  Bitboard own = colourBoards[side], enemy = colourBoards[side ^ 1], empty = ~occupied;
  int count = 0;
  countSafeSquares(kingAttacks[k] & ~own, &count, side);

  Bitboard free = own & ~pinned;
  int e = stateFlags & EP_MASK;
  int ahead = side == WHITE ? 8 : -8;

  Bitboard set = pieceBoards[PAWN] & free;
  while (set) {
    Square sq = popLowest(set);
    Bitboard captures = pawnAttacks[side][sq] & enemy;
    Bitboard pushes = pawnPushes[side][sq] & empty;
    if (pushes && (squareBit[sq] & START_RANK[side])) pushes |= pawnPushes[side][sq + ahead] & empty;
    if (squareBit[sq] & EVE_RANK[side]) {
      count += 4 * popCount(captures | pushes);
      continue;
    }
    if (e && (pawnAttacks[side][sq] & squareBit[e]) && !enPassantExposesKing(sq, e, k, enemy))
      captures |= squareBit[e];
    count += popCount(captures | pushes);
  }

  set = pieceBoards[PAWN] & pinned;
  while (set) {
    Square sq = popLowest(set);
    Bitboard targets;
    if (((sq ^ k) & 0x38) == 0) {
      continue;
    } else if (((sq ^ k) & 7) == 0) {
      targets = pawnPushes[side][sq] & empty;
      if (targets && (squareBit[sq] & START_RANK[side])) targets |= pawnPushes[side][sq + ahead] & empty;
    } else {
      int t = side | ((sq - k) % 9 == 0 ? 2 : 4);
      targets = pawnAttacks[t][sq] & (enemy | (squareBit[e] & EP_RANK[side]));
    }
    count += popCount(targets) * ((squareBit[sq] & EVE_RANK[side]) ? 4 : 1);
  }

  set = pieceBoards[KNIGHT] & free;
  while (set) count += popCount(knightAttacks[popLowest(set)] & ~own);
  set = pieceBoards[BISHOP] & free;
  while (set) count += popCount(bishopAttacks(popLowest(set), occupied) & ~own);
  set = pieceBoards[ROOK] & free;
  while (set) {
    Square sq = popLowest(set);
    count += popCount(rookAttacks(sq, occupied) & ~own);
    if (stateFlags & CASTLE_ALL) count += castlingThrough(sq, side) != 0;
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
