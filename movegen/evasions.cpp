// Check evasions: only king moves, captures of a single checker and blocks of
// a single distant slider can be legal, so only those are tried.
#include "movegen/evasions.h"

#include "movegen/rules.h"

int generateEvasions(const Position &pos, Bitboard checkers, Bitboard movable, int s, Square k, int *list) {
  Bitboard own = pos.colourBoards[s], enemy = pos.colourBoards[s ^ 1];

  // The king is lifted so that a checking slider attacks through its square:
  // "4k3/8/8/8/8/8/8/r3K3 w - - 0 1" must not let the king step back to f1.
  Bitboard kingSafe = safeSquares(pos, kingAttacks[k] & ~own, s, pos.occupied ^ squareBit[k]);
  appendMoves(pos, k, s, KING, kingSafe & enemy, kingSafe & ~pos.occupied, list);

  if (checkers & (checkers - 1)) return popCount(checkers);

  Square c = std::countr_zero(checkers);
  int capturedCode = pieceAt(pos, c);
  Bitboard capturers =
      movable & (pieceAttackers(pos, c, s ^ 1) | (pawnAttacks[s ^ 1][c] & own & pos.pieceBoards[PAWN]));
  while (capturers) {
    Square q = popLowest(capturers);
    int code = pieceAt(pos, q);
    if (code == PAWN && (squareBit[q] & EVE_RANK[s]))
      appendPromotions(pos, q, s, checkers, 0, list);
    else
      list[++list[0]] = encodeMove(q, c, s, code, capturedCode);
  }

  // "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1": the pawn that just gave check can be
  // taken en passant.
  int ep = pos.stateFlags & EP_MASK;
  if (ep && (checkers & pos.pieceBoards[PAWN])) {
    Bitboard takers = pawnAttacks[s ^ 1][ep] & own & pos.pieceBoards[PAWN] & movable;
    while (takers) {
      Square q = popLowest(takers);
      list[++list[0]] = encodeMove(q, ep, s, PAWN, pieceAt(pos, ep));
    }
  }

  if (checkers & (knightAttacks[k] | kingAttacks[k])) return 1;

  int lineClass = directionClass(c, k);
  Bitboard blocks = lineAttacks(pos, lineClass, c) & lineAttacks(pos, lineClass, k) & ~pos.occupied;

  while (blocks) {
    Square b = popLowest(blocks);
    Bitboard blockers = pieceAttackers(pos, b, s ^ 1) & movable;
    while (blockers) {
      Square q = popLowest(blockers);
      list[++list[0]] = encodeMove(q, b, s, pieceAt(pos, q));
    }
    int p1 = b - pawnStep(s);
    if (p1 < 0 || p1 > 63) continue;
    Bitboard pawns = own & pos.pieceBoards[PAWN] & movable;
    if (pawns & squareBit[p1]) {
      if (squareBit[p1] & EVE_RANK[s])
        appendPromotions(pos, p1, s, 0, squareBit[b], list);
      else
        list[++list[0]] = encodeMove(p1, b, s, PAWN);
    }
    if ((squareBit[b] & DOUBLE_STEP_RANK[s]) && !(pos.occupied & squareBit[p1])) {
      int p2 = p1 - pawnStep(s);
      if (pawns & squareBit[p2]) list[++list[0]] = encodeMove(p2, b, s, PAWN);
    }
  }
  return 1;
}
