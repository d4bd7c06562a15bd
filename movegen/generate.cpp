// The legal move generator: checkers and pins are computed once, so that every
// listed move is legal without making it.
#include "movegen/generate.h"

#include "movegen/rules.h"

namespace {

// The pawn on q, with epTakers the pawns that may take en passant. The counter
// (count.cpp) counts the unpinned pawns' pushes and captures as whole sets by
// shifting instead; the pinned pawns and en passant share the rules in rules.h.
void generatePawn(Square q, int s, Square k, Bitboard pinned, Bitboard epTakers, MoveList &list) {
  Bitboard captures, quiets;
  if (pinned & squareBit[q]) {
    pinnedPawnTargets(q, s, k, stateFlags & EP_MASK, captures, quiets);
    if (!(captures | quiets)) return;
  } else {
    captures = pawnAttacks[s][q] & colourBoards[s ^ 1];
    quiets = pawnPushTargets(q, s, ~occupied);
  }
  if (squareBit[q] & EVE_RANK[s]) {
    appendPromotions(q, s, captures, quiets, list);
    return;
  }
  if (epTakers & squareBit[q]) captures |= squareBit[stateFlags & EP_MASK];
  appendMoves(q, s, PAWN, captures, quiets, list);
}

}  // namespace

int generateMoves(int s, MoveList &list) {
  Square k = kingSquare[s];
  Bitboard pinned;
  if (int checkers = evadeIfInCheck(s, k, pinned, list)) return checkers;

  Bitboard own = colourBoards[s], enemy = colourBoards[s ^ 1], empty = ~occupied;
  Bitboard free = own & ~pinned;
  Bitboard kingSafe = safeSquares(kingAttacks[k] & ~own, s);
  appendMoves(k, s, KING, kingSafe & enemy, kingSafe & empty, list);

  int ep = stateFlags & EP_MASK;
  Bitboard epTakers = ep ? enPassantTakers(ep, s, k, pieceBoards[PAWN] & free) : 0;
  Bitboard set = pieceBoards[PAWN] & own;
  while (set) generatePawn(popLowest(set), s, k, pinned, epTakers, list);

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
    if (stateFlags & castleRightsOf(s)) {
      Move castle = castlingThrough(q, s);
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

  set = pinned & (pieceBoards[BISHOP] | pieceBoards[ROOK] | pieceBoards[QUEEN]);
  while (set) {
    Square q = popLowest(set);
    int code = pieceAt(q);
    Bitboard a = pinnedSliderTargets(q, code, k);
    if (a) appendMoves(q, s, code, a & enemy, a & empty, list);
  }
  return 0;
}
