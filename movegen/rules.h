// The legal-move rules that the generator (generate.cpp, evasions.cpp) and the
// counter (count.cpp) both apply, each written once here.
#pragma once

#include "attacks/attacks.h"
#include "movegen/evasions.h"
#include "position/castling.h"

namespace perft {

// The generator's start: the checkers of the side's king on k and its pinned
// pieces. In check the evasions are the whole list and the number of checkers
// (at least 1) is returned; otherwise 0, with the list empty.
inline int evadeIfInCheck(const Position &pos, int side, Square k, Bitboard &pinned, MoveList &list) {
  Bitboard checkers;
  checkersAndPins(pos, k, side, checkers, pinned);
  list.count = 0;
  return checkers ? generateEvasions(pos, checkers, ~pinned, side, k, list) : 0;
}

// The counter's start, the same with the evasions only counted, from the
// king's watch: true in check, with their number in count.
template <int S>
inline bool countIfInCheck(const Position &pos, Square k, const KingWatch &watch, Bitboard &pinned, int &count) {
  Bitboard checkers;
  checkersAndPins(pos, k, S, watch, checkers, pinned);
  if (checkers) count = countEvasions<S>(pos, checkers, ~pinned, k);
  return checkers;
}

// Ranks by colour: where its pawns start, the rank before promotion, the rank
// its en-passant captures land on, the rank its own double steps pass over and
// land on, and its promotion rank.
inline constexpr Bitboard START_RANK[2] = {0xff00ULL, 0xff000000000000ULL};
inline constexpr Bitboard EVE_RANK[2] = {0xff000000000000ULL, 0xff00ULL};
inline constexpr Bitboard EP_RANK[2] = {0xff0000000000ULL, 0xff0000ULL};
inline constexpr Bitboard PASSED_RANK[2] = {0xff0000ULL, 0xff0000000000ULL};
inline constexpr Bitboard DOUBLE_STEP_RANK[2] = {0xff000000ULL, 0xff00000000ULL};
inline constexpr Bitboard LAST_RANK[2] = {0xff00000000000000ULL, 0xffULL};

// The unpinned pawns of S as one set, for the counter and the statistics'
// leaves: each target belongs to one pawn and one shift, so the targets' sizes
// add up to the per-pawn counts. The shifts move toward S's last rank; a
// capture toward the a-file is 7 for white and 9 for black.
inline constexpr Bitboard FILE_A = 0x0101010101010101ULL;
inline constexpr Bitboard FILE_H = 0x8080808080808080ULL;

template <int S>
constexpr Bitboard forward(Bitboard b, int steps) {
  return S == WHITE ? b << steps : b >> steps;
}

template <int S>
inline constexpr int WESTWARD_SHIFT = S == WHITE ? 7 : 9;
template <int S>
inline constexpr int EASTWARD_SHIFT = S == WHITE ? 9 : 7;

struct PawnSetTargets {
  Bitboard push1, push2, westward, eastward;
};

template <int S>
inline PawnSetTargets pawnSetTargets(Bitboard pawns, Bitboard empty, Bitboard enemy) {
  Bitboard push1 = forward<S>(pawns, 8) & empty;
  return {push1, forward<S>(push1 & PASSED_RANK[S], 8) & empty,
          forward<S>(pawns & ~FILE_A, WESTWARD_SHIFT<S>) & enemy,
          forward<S>(pawns & ~FILE_H, EASTWARD_SHIFT<S>) & enemy};
}

// Every square a piece of S ^ 1 attacks, rays blocked by `occupied`, each as
// isAttacked answers it: not in check the own king shields none of its
// neighbours, and in check it is lifted. One map answers many squares for
// less than their tests. A bishop or queen whose diagonals miss `need` on the
// empty board is not looked up, so the map is whole only on `need`; the same
// test for the straight lines was measured to cost more than it saves.
template <int S>
inline Bitboard attackedSquares(const Position &pos, Bitboard occupied, Bitboard need = ~0ULL) {
  Bitboard enemy = pos.colourBoards[S ^ 1];
  Bitboard pawns = enemy & pos.pieceBoards[PAWN];
  Bitboard attacked = forward<S ^ 1>(pawns & ~FILE_A, WESTWARD_SHIFT<S ^ 1>) |
                      forward<S ^ 1>(pawns & ~FILE_H, EASTWARD_SHIFT<S ^ 1>) | kingAttacks[pos.kingSquare[S ^ 1]];
  // A second king stands only in a position outside the rules, counted all the same.
  for (Bitboard set = enemy & pos.pieceBoards[KING] & ~squareBit[pos.kingSquare[S ^ 1]]; set;)
    attacked |= kingAttacks[popLowest(set)];
  for (Bitboard set = enemy & pos.pieceBoards[KNIGHT]; set;) attacked |= knightAttacks[popLowest(set)];
  for (Bitboard set = enemy & (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN]); set;) {
    Square q = popLowest(set);
    if ((diagMask[q] | antiDiagMask[q]) & need) attacked |= bishopAttacks(q, occupied);
  }
  for (Bitboard set = enemy & (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]); set;)
    attacked |= rookAttacks(popLowest(set), occupied);
  return attacked;
}

// The safe ones of kingTargets, the targets of the king of S not in check, for
// the counter and the statistics' leaves. The map of the enemy's attacks pays
// when a castling path is empty or the king has many targets (an endgame
// king); otherwise the king's few targets are tested one by one, and no
// castling is open. With `map` set, `attacked` is the map, whole on the king's
// targets and the open castling paths.
// Measured on the four usual rows: fewer targets are cheaper one by one.
inline constexpr int COUNT_MAP_KING_TARGETS = 4;

template <int S>
inline Bitboard safeKingTargets(const Position &pos, Bitboard kingTargets, Bitboard &attacked, bool &map) {
  map = popCount(kingTargets) >= COUNT_MAP_KING_TARGETS;
  Bitboard need = kingTargets;
  // The rights are tested by their constant bits first, so that a node
  // without one reads nothing of the game's rules.
  if (pos.stateFlags & castleRightsOf(S))
    for (int wing = 0; wing < 2; wing++)
      if ((pos.stateFlags & CASTLING_RIGHT_BITS[S][wing]) && !(pos.occupied & pos.castling->rights[S][wing].empty)) {
        map = true;
        need |= pos.castling->rights[S][wing].safe;
      }
  attacked = map ? attackedSquares<S>(pos, pos.occupied, need) : 0;
  return map ? kingTargets & ~attacked : safeSquares(pos, kingTargets, S);
}

// From this many targets on, the generator and the evasions' walk read the
// king's safe squares from that map rather than testing them one by one
// (measured on the four usual rows, in and out of check; the counter keeps a
// threshold of its own).
inline constexpr int KING_MAP_THRESHOLD = 2;

// The safe squares of the king of S, not in check, as a set over `known`:
// the map of the enemy's attacks, whole (known every square), for many
// targets; the targets tested one by one (known just those) for few. The
// castlings read both.
template <int S>
inline void kingSafety(const Position &pos, Bitboard kingTargets, Bitboard &known, Bitboard &kingSafe) {
  if (popCount(kingTargets) >= KING_MAP_THRESHOLD) {
    kingSafe = ~attackedSquares<S>(pos, pos.occupied);
    known = ~0ULL;
  } else {
    kingSafe = safeSquares(pos, kingTargets, S);
    known = kingTargets;
  }
}

// The single step to an empty square and, from the start rank through it, the
// double step, for a pawn taken on its own; the counter and the generator
// shift the others as one set.
inline Bitboard pawnPushTargets(Square q, int side, Bitboard empty) {
  Bitboard quiets = pawnPushes[side][q] & empty;
  if (quiets && (squareBit[q] & START_RANK[side])) quiets |= pawnPushes[side][q + pawnStep(side)] & empty;
  return quiets;
}

// A pawn pinned against its king on k: on a rank pin it cannot move, on a file
// pin it only pushes, and on a diagonal pin it only captures along the pin
// line, en passant included: in "7b/8/8/4Pp2/8/8/8/K6k w - f6 0 1" e5xf6 stays
// pinned. ep 0 (none) is a1, which is never on EP_RANK.
inline void pinnedPawnTargets(const Position &pos, Square q, int side, Square k, int ep, Bitboard &captures, Bitboard &quiets) {
  int lineClass = directionClass(q, k);
  captures = quiets = 0;
  if (lineClass == ALONG_FILE) {
    quiets = pawnPushTargets(q, side, ~pos.occupied);
  } else if (lineClass != ALONG_RANK) {
    int row = side | (lineClass == ALONG_DIAG ? PAWN_STEP9_ROW : PAWN_STEP7_ROW);
    captures = pawnAttacks[row][q] & (pos.colourBoards[side ^ 1] | (squareBit[ep] & EP_RANK[side]));
  }
}

// A pinned slider moves only along its pin line, and only if it moves along
// lines of that kind: the attacks run from the own king on k to the pinner.
inline Bitboard pinnedSliderTargets(const Position &pos, Square q, int code, Square k) {
  int lineClass = directionClass(q, k);
  return movesAlong(code, lineClass) ? lineAttacks(pos, lineClass, q) : 0;
}

// The pinned pawns of side, each with its targets: visit(square, captures,
// quiets), for the counter and the statistics' leaves, which take the
// unpinned pawns as whole sets.
template <class Visit>
inline void forEachPinnedPawn(const Position &pos, int side, Square k, Bitboard pinned, Visit &&visit) {
  int ep = pos.stateFlags & EP_MASK;
  for (Bitboard set = pos.pieceBoards[PAWN] & pinned; set;) {
    Square q = popLowest(set);
    Bitboard captures, quiets;
    pinnedPawnTargets(pos, q, side, k, ep, captures, quiets);
    visit(q, captures, quiets);
  }
}

// En passant onto ep by the unpinned pawn on q is refused when both pawns
// leaving the rank would open it between the king and an enemy rook or queen:
// "8/8/8/KPp4r/8/8/8/7k w - c6 0 1" has no b5xc6.
inline bool enPassantExposesKing(const Position &pos, Square q, int ep, Square k, Bitboard enemy) {
  Bitboard r = rankAttacks(q, pos.occupied ^ squareBit[doubleStepper(ep)]);
  return (r & squareBit[k]) && (r & (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]) & enemy);
}

// The pawns of `pawns` (unpinned ones of the side) that may take en passant on
// ep, a square: those that attack it, unless the capture exposes the king on k.
inline Bitboard enPassantTakers(const Position &pos, int ep, int side, Square k, Bitboard pawns) {
  Bitboard takers = pawnAttacks[side ^ 1][ep] & pawns, legal = 0;
  while (takers) {
    Square q = popLowest(takers);
    if (!enPassantExposesKing(pos, q, ep, k, pos.colourBoards[side ^ 1])) legal |= squareBit[q];
  }
  return legal;
}

// Castling with the unpinned rook on q: the right held, its path empty, and
// no square that the king crosses or lands on attacked (b1 and b8 may be). The
// king is not in check here: a side in check gets the evasions. A castling
// rook pinned along the first rank is never visited, and rightly: it shields
// the king's target, as in "4k3/8/8/8/8/8/8/qRK5 w B - 0 1" (Chess960, the
// king stays on c1 and the rook goes to d1, opening a1-c1).
// `known` holds squares already tested for attack and `safe` those of them
// found safe: the squares the king crosses are often its own targets.
inline bool kingPathSafe(const Position &pos, const CastlingRight &row, int side, Bitboard known, Bitboard safe) {
  if (row.safe & known & ~safe) return false;
  for (Bitboard path = row.safe & ~known; path;)
    if (isAttacked(pos, popLowest(path), side)) return false;
  return true;
}

// The parts of each test are joined without branches: most of the time one
// of them fails, and which one varies from node to node.
inline bool castlingOpen(const Position &pos, const CastlingRight &row, Bitboard rook) {
  return ((pos.stateFlags & row.right) != 0) & ((rook & squareBit[row.rook]) != 0) & ((pos.occupied & row.empty) == 0);
}

// The castling move tied to the rook on q, or 0; the generator lists it right
// after that rook's moves.
inline Move castlingThrough(const Position &pos, Square q, int side, Bitboard known = 0, Bitboard safe = 0) {
  for (const CastlingRight &row : pos.castling->rights[side])
    if (castlingOpen(pos, row, squareBit[q])) return kingPathSafe(pos, row, side, known, safe) ? row.move : 0;
  return 0;
}

// The number of castlings of side, for the counter, which needs no order:
// once per node rather than once per rook. A right's rook stands on its
// square while the right is held; it must be in `unpinned`.
inline int castlingCount(const Position &pos, int side, Bitboard unpinned, Bitboard known, Bitboard safe) {
  // By the rights' constant bits first: most nodes have none left, and then
  // read nothing of the game's rules.
  if (!(pos.stateFlags & castleRightsOf(side))) return 0;
  int n = 0;
  for (int wing = 0; wing < 2; wing++) {
    if (!(pos.stateFlags & CASTLING_RIGHT_BITS[side][wing])) continue;
    const CastlingRight &row = pos.castling->rights[side][wing];
    if (!(unpinned & squareBit[row.rook])) continue;
    // kingPathSafe's test written out: the counter runs at every leaf parent,
    // and this shape costs the fewest instructions and mispredictions there.
    if ((pos.occupied & row.empty) || (row.safe & known & ~safe)) continue;
    bool attacked = false;
    for (Bitboard path = row.safe & ~known; path && !attacked;) attacked = isAttacked(pos, popLowest(path), side);
    n += !attacked;
  }
  return n;
}

// The squares a knight, bishop, rook or queen (code P) on q attacks.
template <int P>
inline Bitboard pieceAttacks(Square q, Bitboard occupied) {
  if constexpr (P == KNIGHT) return knightAttacks[q];
  if constexpr (P == BISHOP) return bishopAttacks(q, occupied);
  if constexpr (P == ROOK) return rookAttacks(q, occupied);
  return rookAttacks(q, occupied) | bishopAttacks(q, occupied);
}

template <int P, class Visit>
inline void forEachFreePiece(const Position &pos, Bitboard free, Visit &visit) {
  for (Bitboard set = pos.pieceBoards[P] & free; set;) {
    Square q = popLowest(set);
    visit(q, P, pieceAttacks<P>(q, pos.occupied), P == ROOK);
  }
}

// The knights, rooks, bishops and queens of `free` (the side's unpinned
// pieces), then the side's pinned sliders, in the generator's order, each
// kind by square: visit(square, piece code, attacks, free rook) with the
// squares the piece attacks (a pinned slider's along its pin line only) and
// whether it is an unpinned rook, the only kind that may castle.
template <class Visit>
inline void forEachPiece(const Position &pos, Bitboard free, Bitboard pinned, Square k, Visit &&visit) {
  forEachFreePiece<KNIGHT>(pos, free, visit);
  forEachFreePiece<ROOK>(pos, free, visit);
  forEachFreePiece<BISHOP>(pos, free, visit);
  forEachFreePiece<QUEEN>(pos, free, visit);
  for (Bitboard set = pinned & (pos.pieceBoards[BISHOP] | pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]); set;) {
    Square q = popLowest(set);
    int code = pieceAt(pos, q);
    visit(q, code, pinnedSliderTargets(pos, q, code, k), false);
  }
}

}  // namespace perft
