// The legal move generator: checkers and pins are computed once, so that every
// listed move is legal without making it.
#include "movegen/generate.h"

#include "movegen/evasions.h"

namespace {

void generatePawn(Square q, int s, Square k, Bitboard pinned, MoveList &list) {
  Bitboard enemy = colourBoards[s ^ 1], empty = ~occupied;
  int ep = stateFlags & EP_MASK;
  bool isPinned = pinned & squareBit[q];
  Bitboard captures, quiets;
  if (isPinned) {
    int c = directionClass(q, k);
    if (c == 8) return;
    if (c == 16) {
      captures = 0;
      quiets = pawnPushes[s][q] & empty;
    } else {
      // A diagonal pin allows only the capture along the pin line, en passant
      // included: in "7b/8/8/4Pp2/8/8/8/K6k w - f6 0 1" e5xf6 stays pinned.
      Bitboard target = enemy | (squareBit[ep] & EP_RANK[s]);
      captures = target & pawnAttacks[s | (c == 32 ? 2 : 4)][q];
      quiets = 0;
    }
  } else {
    captures = pawnAttacks[s][q] & enemy;
    quiets = pawnPushes[s][q] & empty;
  }
  if (quiets && (squareBit[q] & START_RANK[s])) quiets |= pawnPushes[s][s == WHITE ? q + 8 : q - 8] & empty;
  if (squareBit[q] & EVE_RANK[s]) {
    appendPromotions(q, s, captures, quiets, list);
    return;
  }
  if (!isPinned && ep && (pawnAttacks[s][q] & squareBit[ep]) && !enPassantExposesKing(q, ep, k, enemy))
    captures |= squareBit[ep];
  appendMoves(q, s, PAWN, captures, quiets, list);
}

}  // namespace

int generateMoves(int s, MoveList &list) {
  Square k = kingSquare[s];
  Bitboard checkers, pinned;
  checkersAndPins(k, s, checkers, pinned);
  list[0] = 0;
  if (checkers) return generateEvasions(checkers, ~pinned, s, k, list);

  Bitboard own = colourBoards[s], enemy = colourBoards[s ^ 1], empty = ~occupied;
  appendSafeMoves(k, s, kingAttacks[k] & enemy, kingAttacks[k] & empty, list);

  Bitboard set = pieceBoards[PAWN] & own;
  while (set) generatePawn(popLowest(set), s, k, pinned, list);

  Bitboard free = own & ~pinned;
  set = pieceBoards[KNIGHT] & free;
  while (set) {
    Square q = popLowest(set);
    appendMoves(q, s, KNIGHT, knightAttacks[q] & enemy, knightAttacks[q] & empty, list);
  }
  set = pieceBoards[ROOK] & free;
  while (set) {
    Square q = popLowest(set);
    Bitboard rank = rankAttacks(q, occupied);
    Bitboard a = rank | fileAttacks(q, occupied);
    appendMoves(q, s, ROOK, a & enemy, a & empty, list);
    if (stateFlags & CASTLE_RIGHTS_OF[s]) {
      Move castle = castlingThrough(q, s, rank);
      if (castle) list[++list[0]] = castle;
    }
  }
  set = pieceBoards[BISHOP] & free;
  while (set) {
    Square q = popLowest(set);
    Bitboard a = bishopAttacks(q, occupied);
    appendMoves(q, s, BISHOP, a & enemy, a & empty, list);
  }
  set = pieceBoards[QUEEN] & free;
  while (set) {
    Square q = popLowest(set);
    Bitboard a = rookAttacks(q, occupied) | bishopAttacks(q, occupied);
    appendMoves(q, s, QUEEN, a & enemy, a & empty, list);
  }

  // A pinned slider moves only along its pin line, and only if it moves along
  // lines of that kind: the attacks run from the own king to the pinner.
  set = pinned & (pieceBoards[BISHOP] | pieceBoards[ROOK] | pieceBoards[QUEEN]);
  while (set) {
    Square q = popLowest(set);
    int code = pieceAt(q);
    int c = directionClass(q, k);
    Bitboard a;
    if (c == 8)
      a = (code & 2) ? rankAttacks(q, occupied) : 0;
    else if (c == 16)
      a = (code & 2) ? fileAttacks(q, occupied) : 0;
    else if (c == 32)
      a = (code & 1) ? diagAttacks(q, occupied) : 0;
    else
      a = (code & 1) ? antiDiagAttacks(q, occupied) : 0;
    if (a) appendMoves(q, s, code, a & enemy, a & empty, list);
  }
  return 0;
}
