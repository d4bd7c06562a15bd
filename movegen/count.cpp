// Counts legal moves by adding up target-set sizes, following the generator's
// rules exactly; in check through the evasions' own walk (evasions.cpp). The
// unpinned pawns are counted together by shifting their set: each target
// belongs to one pawn and one direction, so the sum equals the per-pawn counts.
// Below it, the nodes two plies above the leaves, counted without a list.
#include "movegen/count.h"

#include <type_traits>

#include "movegen/generate.h"
#include "movegen/rules.h"
#include "position/makemove.h"

namespace perft {

namespace {

// The moves of the knights on `knights` onto squares outside `own`, pins aside.
inline int knightMovesOf(Bitboard knights, Bitboard own) {
  int n = 0;
  while (knights) n += popCount(knightAttacks[popLowest(knights)] & ~own);
  return n;
}

// Not inlined: the two-ply counter below calls it from many places, with the
// watch on the king and the knights' moves (knightMovesOf, pins aside) that
// it found from the node's: the side's knights are the node's but for a
// capture, so only the pinned ones are looked at here.
template <int S>
[[gnu::noinline]] int countFor(const Position &pos, KingWatch watch, int knightMoves) {
  constexpr Bitboard LAST = LAST_RANK[S];
  Square k = pos.kingSquare[S];
  Bitboard pinned;
  int evasions;
  if (countIfInCheck<S>(pos, k, watch, pinned, evasions)) return evasions;

  Bitboard own = pos.colourBoards[S], enemy = pos.colourBoards[S ^ 1], empty = ~pos.occupied;
  Bitboard attacked;
  bool map;
  Bitboard safe = safeKingTargets<S>(pos, kingAttacks[k] & ~own, attacked, map);
  int count = popCount(safe);
  Bitboard free = own & ~pinned;

  // The unpinned pawns as one set; the generator (generate.cpp) writes them
  // pawn by pawn, in its list order.
  Bitboard pawns = pos.pieceBoards[PAWN] & free;
  auto [push1, push2, westward, eastward] = pawnSetTargets<S>(pawns, empty, enemy);
  // The pushes land on empty squares and the captures on enemy ones, and no
  // two pushes share a target: only the two capture directions may overlap.
  // A promotion counts once with the rest and its other choices on top, with
  // no branch: whether a pawn stands before its last rank varies in the tree.
  Bitboard westOrPush = push1 | westward;
  count += popCount(westOrPush | push2) + popCount(eastward) +
           (PROMOTION_CHOICES - 1) * (popCount(westOrPush & LAST) + popCount(eastward & LAST));

  int e = pos.stateFlags & EP_MASK;
  if (e) count += popCount(enPassantTakers(pos, e, S, k, pawns));

  forEachPinnedPawn(pos, S, k, pinned, [&](Square sq, Bitboard captures, Bitboard quiets) {
    count += popCount(captures | quiets) * ((squareBit[sq] & EVE_RANK[S]) ? PROMOTION_CHOICES : 1);
  });
  // The pieces by line kind rather than forEachPiece's order, which the count
  // needs not: a queen's straight and diagonal targets never meet, so it is
  // counted with the rooks and again with the bishops, with no loop of its own.
  Bitboard targets = ~own, occupied = pos.occupied;
  for (Bitboard set = pos.pieceBoards[KNIGHT] & pinned; set;)
    knightMoves -= popCount(knightAttacks[popLowest(set)] & targets);
  for (Bitboard set = (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]) & free; set;)
    count += popCount(rookAttacks(popLowest(set), occupied) & targets);
  for (Bitboard set = (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN]) & free; set;)
    count += popCount(bishopAttacks(popLowest(set), occupied) & targets);
  for (Bitboard set = pinned & (pos.pieceBoards[BISHOP] | pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]); set;) {
    Square q = popLowest(set);
    count += popCount(pinnedSliderTargets(pos, q, pieceAt(pos, q), k) & targets);
  }
  // Castlings in any order: the count needs none. Without the map no castling
  // path is empty.
  if (map) count += castlingCount(pos, S, free, ~0ULL, ~attacked);
  return count + knightMoves;
}

// GCC's vectorizer would pack the child's fields into wide stores, which the
// leaf counter's plain loads of the same fields then wait on: without it the
// count measured 1.03 times as fast.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
// The children of one node two plies above the leaves, each counted as it is
// made: the node, its flags, the sum so far.
template <int S>
struct TwoPlyNode {
  const Position &pos;
  int flags;
  uint64_t sum = 0;
  CodePlanes codes;
  // The watch on the enemy king, which no move of S moves, and the squares
  // from which each kind of piece of S joins it; the enemy's knights and their
  // moves.
  Square enemyKing;
  KingWatch watch;
  Bitboard knightChecks, pawnChecks, straightLines, diagonalLines;
  Bitboard enemyKnights;
  int enemyKnightMoves;

  TwoPlyNode(const Position &node) : pos(node), flags(node.stateFlags), enemyKing(node.kingSquare[S ^ 1]) {
    watch = kingWatch(node, enemyKing, S ^ 1);
    knightChecks = knightAttacks[enemyKing];
    pawnChecks = pawnAttacks[S ^ 1][enemyKing];
    straightLines = rankLine(enemyKing) | fileLine(enemyKing);
    diagonalLines = diagMask[enemyKing] | antiDiagMask[enemyKing];
    enemyKnights = node.pieceBoards[KNIGHT] & node.colourBoards[S ^ 1];
    enemyKnightMoves = knightMovesOf(enemyKnights, node.colourBoards[S ^ 1]);
  }

  // Any move, as the walk makes it: castling, promotions, en passant, evasions.
  [[gnu::always_inline]] void reply(Move move) {
    Position child = pos;
    moveBoards(child, move, S);
    child.stateFlags = flagsAfterMove(pos, move, S, flags);
    Bitboard knights = child.pieceBoards[KNIGHT] & child.colourBoards[S ^ 1];
    sum += countFor<S ^ 1>(child, kingWatch(child, enemyKing, S ^ 1),
                           knightMovesOf(knights, child.colourBoards[S ^ 1]));
  }
  // Every other move: moveBoards written out for a piece of kind P taking
  // `victim` (a piece code, NO_PIECE for none) on `to`, each field of the
  // child computed from the parent's and stored once; a copy changed in place
  // stalls on reading back its fresh stores.
  template <int P>
  [[gnu::always_inline]] void plain(Square from, Square to, int victim) {
    Position child;
    Bitboard m = squareBit[from] ^ squareBit[to], taken = victim ? squareBit[to] : 0;
    for (int i = 0; i < 8; i++) child.pieceBoards[i] = pos.pieceBoards[i] ^ (i == P ? m : 0) ^ (i == victim ? taken : 0);
    child.colourBoards[S] = pos.colourBoards[S] ^ m;
    child.colourBoards[S ^ 1] = pos.colourBoards[S ^ 1] ^ taken;
    child.occupied = child.colourBoards[WHITE] | child.colourBoards[BLACK];
    child.kingSquare[S] = P == KING ? (pos.kingSquare[S] == from ? to : from) : pos.kingSquare[S];
    child.kingSquare[S ^ 1] = pos.kingSquare[S ^ 1];
    child.castling = pos.castling;
    child.stateFlags = flagsAfterMove(pos, encodeMove(from, to, S, P, victim), S, flags);
    Bitboard arrives = squareBit[to], leaves = ~squareBit[from];
    KingWatch next{(watch.leapers & leaves) | (P == KNIGHT ? knightChecks & arrives : 0) |
                       (P == PAWN ? pawnChecks & arrives : 0),
                   (watch.snipers & leaves) | ((P == ROOK || P == QUEEN) ? straightLines & arrives : 0) |
                       ((P == BISHOP || P == QUEEN) ? diagonalLines & arrives : 0)};
    // A capture frees its square for the knights that reach it, and takes a
    // knight's moves away with the knight; without a branch, as captures and
    // other moves alternate.
    Bitboard reach = knightAttacks[to] & (taken ? enemyKnights : 0);
    int knightMoves = enemyKnightMoves + popCount(reach & ~taken) -
                      (victim == KNIGHT ? popCount(knightAttacks[to] & ~pos.colourBoards[S ^ 1]) : 0);
    sum += countFor<S ^ 1>(child, next, knightMoves);
  }
  // A piece of kind P from `from` to each target, its capture code read for
  // the captures only.
  template <int P>
  [[gnu::always_inline]] void moves(Square from, Bitboard targets) {
    for (Bitboard set = targets & pos.colourBoards[S ^ 1]; set;) {
      Square t = popLowest(set);
      plain<P>(from, t, codeAt(codes, t));
    }
    for (Bitboard set = targets & ~pos.occupied; set;) plain<P>(from, popLowest(set), NO_PIECE);
  }
  [[gnu::always_inline]] void promotions(Square from, Bitboard captures, Bitboard quiets) {
    for (Bitboard set = captures; set;) {
      Square t = popLowest(set);
      for (int promotion : PROMOTION_ORDER) reply(encodeMove(from, t, S, PAWN, codeAt(codes, t), promotion));
    }
    for (Bitboard set = quiets; set;) {
      Square t = popLowest(set);
      for (int promotion : PROMOTION_ORDER) reply(encodeMove(from, t, S, PAWN, NO_PIECE, promotion));
    }
  }
  // The pawns' moves: steps and captures by set, then promotions, en passant
  // and the pinned pawns.
  [[gnu::always_inline]] void pawnMoves(Square k, Bitboard free, Bitboard pinned) {
    constexpr int P1 = pawnStep(S), WEST = S == WHITE ? 7 : -9, EAST = S == WHITE ? 9 : -7;
    Bitboard enemy = pos.colourBoards[S ^ 1], empty = ~pos.occupied;
    Bitboard pawns = pos.pieceBoards[PAWN] & free;
    auto [push1, push2, westward, eastward] = pawnSetTargets<S>(pawns & ~EVE_RANK[S], empty, enemy);
    for (Bitboard set = push1; set;) {
      Square t = popLowest(set);
      plain<PAWN>(t - P1, t, NO_PIECE);
    }
    for (Bitboard set = push2; set;) {
      Square t = popLowest(set);
      plain<PAWN>(t - 2 * P1, t, NO_PIECE);
    }
    for (Bitboard set = westward; set;) {
      Square t = popLowest(set);
      plain<PAWN>(t - WEST, t, codeAt(codes, t));
    }
    for (Bitboard set = eastward; set;) {
      Square t = popLowest(set);
      plain<PAWN>(t - EAST, t, codeAt(codes, t));
    }
    for (Bitboard set = pawns & EVE_RANK[S]; set;) {
      Square q = popLowest(set);
      promotions(q, pawnAttacks[S][q] & enemy, pawnPushTargets(q, S, empty));
    }
    if (int ep = flags & EP_MASK)
      for (Bitboard set = enPassantTakers(pos, ep, S, k, pawns); set;) reply(encodeMove(popLowest(set), ep, S, PAWN, ENPASSANT));
    forEachPinnedPawn(pos, S, k, pinned, [&](Square q, Bitboard captures, Bitboard quiets) {
      if (squareBit[q] & EVE_RANK[S]) {
        promotions(q, captures, quiets);
      } else {
        for (Bitboard set = captures; set;) {
          Square t = popLowest(set);
          reply(encodeMove(q, t, S, PAWN, codeAt(codes, t)));
        }
        moves<PAWN>(q, quiets);
      }
    });
  }
};

// The leaves two plies below pos, S to move: each legal move made on a child
// position and its replies counted, with no move list. The moves are visited
// by piece kind, from the generator's rules, so that the make of a common move
// has its piece known at compile time; the order does not matter to the sum.
// In check the node takes the generator's list (evasions are few).
template <int S>
uint64_t countTwoPliesFor(const Position &pos, MoveList &list) {
  TwoPlyNode<S> node(pos);
  Square k = pos.kingSquare[S];
  Bitboard own = pos.colourBoards[S];
  Bitboard checkers, pinned;
  checkersAndPins(pos, k, S, checkers, pinned);
  if (checkers) {
    generateMoves(pos, S, list);
    for (Move move : list) node.reply(move);
    return node.sum;
  }
  node.codes = codePlanes(pos);

  Bitboard kingTargets = kingAttacks[k] & ~own, known, kingSafe;
  kingSafety<S>(pos, kingTargets, known, kingSafe);
  node.template moves<KING>(k, kingTargets & kingSafe);
  Bitboard free = own & ~pinned;
  if (node.flags & castleRightsOf(S))
    for (Bitboard set = pos.pieceBoards[ROOK] & free; set;)
      if (Move castle = castlingThrough(pos, popLowest(set), S, known, kingSafe)) node.reply(castle);

  node.pawnMoves(k, free, pinned);
  forEachPiece(pos, free, pinned, k, [&](Square q, int piece, Bitboard targets, bool) {
    switch (piece) {
      case KNIGHT: return node.template moves<KNIGHT>(q, targets);
      case BISHOP: return node.template moves<BISHOP>(q, targets);
      case ROOK: return node.template moves<ROOK>(q, targets);
      default: return node.template moves<QUEEN>(q, targets);
    }
  });
  return node.sum;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
}  // namespace

uint64_t countTwoPlies(const Position &pos, int side, MoveList &scratch) {
  return side == WHITE ? countTwoPliesFor<WHITE>(pos, scratch) : countTwoPliesFor<BLACK>(pos, scratch);
}

int countMoves(const Position &pos, int side) {
  Square k = pos.kingSquare[side];
  int knightMoves = knightMovesOf(pos.pieceBoards[KNIGHT] & pos.colourBoards[side], pos.colourBoards[side]);
  return side == WHITE ? countFor<WHITE>(pos, kingWatch(pos, k, WHITE), knightMoves)
                       : countFor<BLACK>(pos, kingWatch(pos, k, BLACK), knightMoves);
}

}  // namespace perft
