// The legal move generator: checkers and pins are computed once, so that every
// listed move is legal without making it.
#include "movegen/generate.h"

#include "movegen/rules.h"

namespace {

// The pawn on q, with epTakers the pawns that may take en passant. The counter
// (count.cpp) counts the unpinned pawns' pushes and captures as whole sets by
// shifting instead; the pinned pawns and en passant share the rules in rules.h.
void generatePawn(const Position &pos, Square q, int s, Square k, Bitboard pinned, Bitboard epTakers, int *list) {
  Bitboard captures, quiets;
  if (pinned & squareBit[q]) {
    pinnedPawnTargets(pos, q, s, k, pos.stateFlags & EP_MASK, captures, quiets);
    if (!(captures | quiets)) return;
  } else {
    captures = pawnAttacks[s][q] & pos.colourBoards[s ^ 1];
    quiets = pawnPushTargets(q, s, ~pos.occupied);
  }
  if (squareBit[q] & EVE_RANK[s]) {
    appendPromotions(pos, q, s, captures, quiets, list);
    return;
  }
  if (epTakers & squareBit[q]) captures |= squareBit[pos.stateFlags & EP_MASK];
  appendMoves(pos, q, s, PAWN, captures, quiets, list);
}

}  // namespace

int generateMoves(const Position &pos, int s, int *list) {
  Square k = pos.kingSquare[s];
  Bitboard pinned;
  if (int checkers = evadeIfInCheck(pos, s, k, pinned, list)) return checkers;

  Bitboard own = pos.colourBoards[s], enemy = pos.colourBoards[s ^ 1], empty = ~pos.occupied;
  Bitboard free = own & ~pinned;
  Bitboard kingSafe = safeSquares(pos, kingAttacks[k] & ~own, s);
  appendMoves(pos, k, s, KING, kingSafe & enemy, kingSafe & empty, list);

  int ep = pos.stateFlags & EP_MASK;
  Bitboard epTakers = ep ? enPassantTakers(pos, ep, s, k, pos.pieceBoards[PAWN] & free) : 0;
  Bitboard set = pos.pieceBoards[PAWN] & own;
  while (set) generatePawn(pos, popLowest(set), s, k, pinned, epTakers, list);

  forEachPiece(pos, free, pinned, k, [&](Square q, int piece, Bitboard a, bool freeRook) {
    appendMoves(pos, q, s, piece, a & enemy, a & empty, list);
    if (freeRook && (pos.stateFlags & castleRightsOf(s))) {
      Move castle = castlingThrough(pos, q, s);
      if (castle) list[++list[0]] = castle;
    }
  });
  return 0;
}
