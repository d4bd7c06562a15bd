// The legal move generator: checkers and pins are computed once, so that every
// listed move is legal without making it.
#include "movegen/generate.h"

#include "movegen/rules.h"

namespace perft {

namespace {

// The pawns of S that do not promote, each with its two captures (toward the
// a-file first) and its pushes, as the squares they leave from: bit q of
// `west` says that the pawn on q captures toward the a-file, and so on. An
// origin lies behind its target, where the other side's pawns go forward.
struct PawnOrigins {
  Bitboard west, east, push1, push2;
};

// The pawn on q writes its possible moves in list order, each word stored
// whether or not it is legal and counted only if it is: which of them a pawn
// has varies from pawn to pawn, and a branch on it mispredicts. Captures go
// by square, then pushes by square: for black the double step comes first.
// Without CAPTURES no pawn of the node captures, and their words are not
// written at all.
template <int S, bool CAPTURES>
int appendPawnMoves(const CodePlanes &codes, const PawnOrigins &from, Square q, Move *list, int n) {
  constexpr int W = S == WHITE ? 7 : -9, E = S == WHITE ? 9 : -7, P1 = pawnStep(S), P2 = 2 * P1;
  if constexpr (CAPTURES) {
    list[n] = encodeMove(q, q + W, S, PAWN, codeAt(codes, q + W));
    n += (from.west >> q) & 1;
    list[n] = encodeMove(q, q + E, S, PAWN, codeAt(codes, q + E));
    n += (from.east >> q) & 1;
  }
  constexpr int LOW = S == WHITE ? P1 : P2, HIGH = S == WHITE ? P2 : P1;
  list[n] = encodeMove(q, q + LOW, S, PAWN);
  n += ((S == WHITE ? from.push1 : from.push2) >> q) & 1;
  list[n] = encodeMove(q, q + HIGH, S, PAWN);
  n += ((S == WHITE ? from.push2 : from.push1) >> q) & 1;
  return n;
}

// A pinned pawn's targets folded into the origins, bit by bit.
template <int S>
void addPinnedPawn(PawnOrigins &from, Square q, Bitboard captures, Bitboard quiets) {
  Bitboard b = squareBit[q];
  from.west |= forward<S ^ 1>(captures, WESTWARD_SHIFT<S>) & b;
  from.east |= forward<S ^ 1>(captures, EASTWARD_SHIFT<S>) & b;
  from.push1 |= forward<S ^ 1>(quiets, 8) & b;
  from.push2 |= forward<S ^ 1>(quiets, 16) & b;
}

// The pawns on the eve of promotion, one by one as they are rare.
template <int S>
void appendPromotingPawns(const Position &pos, const CodePlanes &codes, Bitboard pawns, Bitboard pinned, Square k,
                          MoveList &list) {
  Bitboard empty = ~pos.occupied;
  for (Bitboard set = pawns & EVE_RANK[S]; set;) {
    Square q = popLowest(set);
    Bitboard captures, quiets;
    if (pinned & squareBit[q]) {
      pinnedPawnTargets(pos, q, S, k, pos.stateFlags & EP_MASK, captures, quiets);
    } else {
      captures = pawnAttacks[S][q] & pos.colourBoards[S ^ 1];
      quiets = pawnPushTargets(q, S, empty);
    }
    appendPromotions(codes, q, S, captures, quiets, list);
  }
}

template <int S>
void generateFor(const Position &pos, Square k, Bitboard pinned, MoveList &list) {
  Bitboard own = pos.colourBoards[S], enemy = pos.colourBoards[S ^ 1], empty = ~pos.occupied;
  Bitboard free = own & ~pinned;
  CodePlanes codes = codePlanes(pos);
  Bitboard kingTargets = kingAttacks[k] & ~own, known, kingSafe;
  kingSafety<S>(pos, kingTargets, known, kingSafe);
  appendMoves(codes, k, S, KING, kingTargets & kingSafe & enemy, kingTargets & kingSafe & empty, list);

  // The pawns by square: those on the eve of promotion are the highest for
  // white and the lowest for black.
  Bitboard pawns = pos.pieceBoards[PAWN] & own;
  if constexpr (S == BLACK) appendPromotingPawns<S>(pos, codes, pawns, pinned, k, list);
  Bitboard movers = pawns & ~pinned & ~EVE_RANK[S];
  Bitboard push1 = movers & forward<S ^ 1>(empty, 8);
  PawnOrigins from{movers & ~FILE_A & forward<S ^ 1>(enemy, WESTWARD_SHIFT<S>),
                   movers & ~FILE_H & forward<S ^ 1>(enemy, EASTWARD_SHIFT<S>), push1,
                   push1 & START_RANK[S] & forward<S ^ 1>(empty, 16)};
  if (int ep = pos.stateFlags & EP_MASK) {
    Bitboard takers = enPassantTakers(pos, ep, S, k, pawns & ~pinned);
    from.west |= takers & forward<S ^ 1>(squareBit[ep], WESTWARD_SHIFT<S>);
    from.east |= takers & forward<S ^ 1>(squareBit[ep], EASTWARD_SHIFT<S>);
  }
  for (Bitboard set = pawns & pinned & ~EVE_RANK[S]; set;) {
    Square q = popLowest(set);
    Bitboard captures, quiets;
    pinnedPawnTargets(pos, q, S, k, pos.stateFlags & EP_MASK, captures, quiets);
    addPinnedPawn<S>(from, q, captures, quiets);
  }
  int n = list.count;
  if (from.west | from.east)
    for (Bitboard set = from.west | from.east | from.push1 | from.push2; set;)
      n = appendPawnMoves<S, true>(codes, from, popLowest(set), list.moves, n);
  else
    for (Bitboard set = from.push1; set;) n = appendPawnMoves<S, false>(codes, from, popLowest(set), list.moves, n);
  list.count = n;
  if constexpr (S == WHITE) appendPromotingPawns<S>(pos, codes, pawns, pinned, k, list);

  forEachPiece(pos, free, pinned, k, [&](Square q, int piece, Bitboard a, bool freeRook) {
    appendMoves(codes, q, S, piece, a & enemy, a & empty, list);
    if (freeRook && (pos.stateFlags & castleRightsOf(S))) {
      Move castle = castlingThrough(pos, q, S, known, kingSafe);
      if (castle) list.push(castle);
    }
  });
}

}  // namespace

int generateMoves(const Position &pos, int s, MoveList &list) {
  Square k = pos.kingSquare[s];
  Bitboard pinned;
  if (int checkers = evadeIfInCheck(pos, s, k, pinned, list)) return checkers;
  if (s == WHITE)
    generateFor<WHITE>(pos, k, pinned, list);
  else
    generateFor<BLACK>(pos, k, pinned, list);
  return 0;
}

}  // namespace perft
