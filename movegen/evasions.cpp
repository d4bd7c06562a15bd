// Check evasions: only king moves, captures of a single checker and blocks of
// a single distant slider can be legal, so only those are tried.
#include "movegen/evasions.h"

int generateEvasions(Bitboard checkers, Bitboard movable, int s, Square k, MoveList &list) {
  Bitboard own = colourBoards[s], enemy = colourBoards[s ^ 1];

  // The king is lifted so that a checking slider attacks through its square:
  // "4k3/8/8/8/8/8/8/r3K3 w - - 0 1" must not let the king step back to f1.
  occupied ^= squareBit[k];
  appendSafeMoves(k, s, kingAttacks[k] & enemy, kingAttacks[k] & ~occupied, list);
  occupied ^= squareBit[k];

  if (checkers & (checkers - 1)) return popCount(checkers);

  Square c = std::countr_zero(checkers);
  int capturedCode = pieceAt(c);
  Bitboard capturers =
      movable & (pieceAttackers(c, s ^ 1) | (pawnAttacks[s ^ 1][c] & own & pieceBoards[PAWN]));
  Bitboard eveRank = s == WHITE ? 0xff000000000000ULL : 0xff00ULL;
  while (capturers) {
    Square q = popLowest(capturers);
    int code = pieceAt(q);
    if (code == PAWN && (squareBit[q] & eveRank))
      appendPromotions(q, s, checkers, 0, list);
    else
      list[++list[0]] = encodeMove(q, c, s, code, capturedCode);
  }

  // "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1": the pawn that just gave check can be
  // taken en passant.
  int ep = stateFlags & EP_MASK;
  if (ep && (checkers & pieceBoards[PAWN])) {
    Bitboard takers = pawnAttacks[s ^ 1][ep] & own & pieceBoards[PAWN] & movable;
    while (takers) {
      Square q = popLowest(takers);
      list[++list[0]] = encodeMove(q, ep, s, PAWN, pieceAt(ep));
    }
  }

  if (checkers & (knightAttacks[k] | kingAttacks[k])) return 1;

  Bitboard between;
  if (((k ^ c) & 56) == 0)
    between = rankAttacks(c, occupied) & rankAttacks(k, occupied);
  else if (((k ^ c) & 7) == 0)
    between = fileAttacks(c, occupied) & fileAttacks(k, occupied);
  else if ((c - k) % 9 == 0)
    between = diagAttacks(c, occupied) & diagAttacks(k, occupied);
  else
    between = antiDiagAttacks(c, occupied) & antiDiagAttacks(k, occupied);
  Bitboard blocks = between & ~occupied;

  while (blocks) {
    Square b = popLowest(blocks);
    Bitboard blockers = pieceAttackers(b, s ^ 1) & movable;
    while (blockers) {
      Square q = popLowest(blockers);
      list[++list[0]] = encodeMove(q, b, s, pieceAt(q));
    }
    int p1 = s == WHITE ? b - 8 : b + 8;
    if (p1 < 0 || p1 > 63) continue;
    Bitboard pawns = own & pieceBoards[PAWN] & movable;
    if (pawns & squareBit[p1]) {
      if (squareBit[p1] & eveRank)
        appendPromotions(p1, s, 0, squareBit[b], list);
      else
        list[++list[0]] = encodeMove(p1, b, s, PAWN);
    }
    int doubleRank = s == WHITE ? 24 : 32;
    if ((b & 56) == doubleRank && !(occupied & squareBit[p1])) {
      int p2 = s == WHITE ? b - 16 : b + 16;
      if (pawns & squareBit[p2]) list[++list[0]] = encodeMove(p2, b, s, PAWN);
    }
  }
  return 1;
}
