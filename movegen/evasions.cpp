// Check evasions: only king moves, captures of a single checker and blocks of
// a single distant slider can be legal, so only those are tried. One walk
// serves the generator, which lists them, and the counter, which only adds up
// the sizes of the same sets, so the two cannot disagree.
#include "movegen/evasions.h"

#include "movegen/rules.h"

namespace perft {

namespace {

// The captures of the checker on c by the capturers in square order; a
// capturer in `promoters` promotes.
void appendCaptures(const CodePlanes &codes, Square c, int s, Bitboard capturers, Bitboard promoters, MoveList &list) {
  int capturedCode = codeAt(codes, c);
  while (capturers) {
    Square q = popLowest(capturers);
    if (promoters & squareBit[q])
      appendPromotions(codes, q, s, squareBit[c], 0, list);
    else
      list.push(encodeMove(q, c, s, codeAt(codes, q), capturedCode));
  }
}

// The blocks on b: the pieces of `blockers`, then the pawn step onto b if b is
// in `steps` (a promotion on the last rank), then the double step if in
// `doubles`.
void appendBlocks(const CodePlanes &codes, Square b, int s, Bitboard blockers, Bitboard steps, Bitboard doubles,
                  MoveList &list) {
  while (blockers) {
    Square q = popLowest(blockers);
    list.push(encodeMove(q, b, s, codeAt(codes, q)));
  }
  int p1 = b - pawnStep(s);
  if (steps & squareBit[b]) {
    if (squareBit[b] & LAST_RANK[s])
      appendPromotions(codes, p1, s, 0, squareBit[b], list);
    else
      list.push(encodeMove(p1, b, s, PAWN));
  }
  if (doubles & squareBit[b]) list.push(encodeMove(p1 - pawnStep(s), b, s, PAWN));
}

// The number of evasions of S; with LIST they are also appended to list, in
// the generator's order: king moves, captures of the checker, the checking
// pawn taken en passant, then blocks square by square.
template <int S, bool LIST>
int walkEvasions(const Position &pos, Bitboard checkers, Bitboard movable, Square k, MoveList *list) {
  Bitboard own = pos.colourBoards[S], empty = ~pos.occupied;

  // The king is lifted so that a checking slider attacks through its square:
  // "4k3/8/8/8/8/8/8/r3K3 w - - 0 1" must not let the king step back to f1.
  Bitboard kingTargets = kingAttacks[k] & ~own, lifted = pos.occupied ^ squareBit[k];
  Bitboard kingSafe = popCount(kingTargets) >= KING_MAP_THRESHOLD ? kingTargets & ~attackedSquares<S>(pos, lifted)
                                                               : safeSquares(pos, kingTargets, S, lifted);
  int n = popCount(kingSafe);
  CodePlanes codes = LIST ? codePlanes(pos) : CodePlanes{};
  if constexpr (LIST) appendMoves(codes, k, S, KING, kingSafe & pos.colourBoards[S ^ 1], kingSafe & empty, *list);
  if (checkers & (checkers - 1)) return n;

  Square c = std::countr_zero(checkers);
  Bitboard pawns = own & pos.pieceBoards[PAWN] & movable;
  Bitboard capturers = (pieceAttackers(pos, c, S ^ 1) & movable) | (pawnAttacks[S ^ 1][c] & pawns);
  Bitboard promoters = capturers & pawns & EVE_RANK[S];
  n += popCount(capturers) + (PROMOTION_CHOICES - 1) * popCount(promoters);
  if constexpr (LIST) appendCaptures(codes, c, S, capturers, promoters, *list);

  // "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1": the pawn that just gave check can be
  // taken en passant.
  int ep = pos.stateFlags & EP_MASK;
  if (ep && (checkers & pos.pieceBoards[PAWN])) {
    Bitboard takers = pawnAttacks[S ^ 1][ep] & pawns;
    n += popCount(takers);
    if constexpr (LIST)
      while (takers) list->push(encodeMove(popLowest(takers), ep, S, PAWN, codeAt(codes, ep)));
  }

  if (checkers & (knightAttacks[k] | kingAttacks[k])) return n;

  int lineClass = directionClass(c, k);
  Bitboard blocks = lineAttacks(pos, lineClass, c) & lineAttacks(pos, lineClass, k) & empty;
  PawnSetTargets pushes = pawnSetTargets<S>(pawns, empty, 0);
  Bitboard steps = pushes.push1 & blocks, doubles = pushes.push2 & blocks;
  n += popCount(steps) + (PROMOTION_CHOICES - 1) * popCount(steps & LAST_RANK[S]) + popCount(doubles);
  while (blocks) {
    Square b = popLowest(blocks);
    Bitboard blockers = pieceAttackers(pos, b, S ^ 1) & movable;
    n += popCount(blockers);
    if constexpr (LIST) appendBlocks(codes, b, S, blockers, steps, doubles, *list);
  }
  return n;
}

}  // namespace

int generateEvasions(const Position &pos, Bitboard checkers, Bitboard movable, int s, Square k, MoveList &list) {
  if (s == WHITE)
    walkEvasions<WHITE, true>(pos, checkers, movable, k, &list);
  else
    walkEvasions<BLACK, true>(pos, checkers, movable, k, &list);
  return popCount(checkers);
}

template <int S>
int countEvasions(const Position &pos, Bitboard checkers, Bitboard movable, Square k) {
  return walkEvasions<S, false>(pos, checkers, movable, k, nullptr);
}

template int countEvasions<WHITE>(const Position &, Bitboard, Bitboard, Square);
template int countEvasions<BLACK>(const Position &, Bitboard, Bitboard, Square);

}  // namespace perft
