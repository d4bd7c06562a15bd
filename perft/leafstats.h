// The leaf classifier: the statistics of the moves one ply above the leaves.
// A node one ply above the leaves classifies its moves without making most of
// them: the moves are counted in bulk by target sets (captures by their
// intersection with the enemy's pieces), the checks among them found from the
// squares each piece kind checks from and the pieces that uncover a line to
// the enemy king; a check is made only to see whether any reply is left, and
// only the rare moves (en-passant captures, pinned pawns' moves) are made and
// classified whole.
// Included by the statistics count (perft/stats.cpp) alone, and internal to
// it: the compiler then inlines and specialises the classifier for the walk
// as in one file, which the count's speed depends on.
#pragma once

#include "attacks/checks.h"
#include "movegen/rules.h"
#include "perft/perft.h"
#include "perft/search.h"
#include "perft/statscolumns.h"
#include "position/position.h"

namespace perft {

namespace {

// Whether the king of side, in check, can step out of it.
inline bool kingEscapes(const Position &pos, int side) {
  Square k = pos.kingSquare[side];
  Bitboard lifted = pos.occupied ^ squareBit[k];
  for (Bitboard t = kingAttacks[k] & ~pos.colourBoards[side]; t;)
    if (!isAttacked(pos, popLowest(t), side, lifted)) return true;
  return false;
}

// Whether side, in check, has a legal move: most often its king steps out of
// check at once, and otherwise the counter's evasions decide.
inline bool hasReply(const Position &pos, int side) {
  return kingEscapes(pos, side) || countMoves(pos, side) != 0;
}

// The move made in pos and classified as one leaf.
void classify(Position &pos, Move move, int side, Stats &out) {
  int from = moveFrom(move), to = moveTo(move), piece = movePiece(move), captured = moveCaptured(move);
  out.nodes++;
  if (captured) {
    out.captures++;
    if (captured == ENPASSANT) out.enpassants++;
  }
  Square moved = to;  // the square of the piece that counts as moved
  if (isCastling(move)) {
    out.castles++;
    int rookFrom;
    castlingRook(*pos.castling, to, rookFrom, moved);
  }
  if (isPromotion(piece, from, to)) out.promotions++;

  PositionSnapshot snapshot;
  saveSnapshot(pos, snapshot, side);
  int flags = pos.stateFlags;
  moveBoards(pos, move, side);
  pos.stateFlags = flagsAfterMove(pos, move, side, flags);
  Bitboard checkers, pinned;
  checkersAndPins(pos, pos.kingSquare[side ^ 1], side ^ 1, checkers, pinned);
  // A piece that took the king, outside the rules, stands on its square and
  // does not attack it.
  checkers &= ~squareBit[pos.kingSquare[side ^ 1]];
  if (checkers) {
    bool direct = checkers & squareBit[moved];
    int others = popCount(checkers & ~squareBit[moved]);
    int kind = direct ? (others ? DIRECT_DISCOVERED : DIRECT) : (others > 1 ? DOUBLE_DISCOVERED : SINGLE_DISCOVERED);
    (hasReply(pos, side ^ 1) ? out.checks : out.mates)[kind]++;
  }
  restoreSnapshot(pos, snapshot, side);
  pos.stateFlags = flags;
}

// The statistics of the moves of S in pos, each a leaf: the legal move
// counter's rules, with the target sets split as above. Most moves are
// counted in bulk; a move that gives check is known to from the sets, and is
// made only to see whether it mates. En-passant captures and pinned pawns'
// moves are made and classified whole; evasions
// receives the list of a side in check.
template <int S>
class LeafClassifier {
 public:
  LeafClassifier(Position &position, Stats &stats, MoveList &evasionList)
      : pos(position), st(stats), evasions(evasionList) {}

  void run() {
    Square k = pos.kingSquare[S];
    Bitboard pinned;
    bool inCheck = evadeIfInCheck(pos, S, k, pinned, evasions);
    findCheckSquares(pos, S, cs);
    if (enemyStandsInCheck()) return addEachMove();
    if (inCheck) return addEvasions();
    Bitboard own = pos.colourBoards[S], free = own & ~pinned;
    Bitboard attacked;
    bool map;
    Bitboard safe = safeKingTargets<S>(pos, kingAttacks[k] & ~own, attacked, map);
    Bulk bulk;
    addTargets(bulk, k, KING, safe);
    addPawns(bulk, k, pinned);
    addPieces(bulk, free, pinned, k);
    // Castlings in any order, the statistics needing none: without the map
    // no castling path is empty.
    if (map && (pos.stateFlags & castleRightsOf(S)))
      for (const CastlingRight &row : pos.castling->rights[S])
        if ((pos.stateFlags & row.right) && (free & squareBit[row.rook]) && !(pos.occupied & row.empty) &&
            !(row.safe & attacked))
          addCastling(bulk, row);
    st.nodes += bulk.nodes;
    st.captures += bulk.captures;
    st.castles += bulk.castles;
    st.promotions += bulk.promotions;
  }

 private:
  // The columns counted in bulk, summed apart from st so that they stay in
  // registers: a store to st might change pos, as far as the compiler knows,
  // and would make it read the boards again after each piece.
  struct Bulk {
    uint64_t nodes = 0, captures = 0, castles = 0, promotions = 0;
  };

  void add(Move m) { classify(pos, m, S, st); }

  // A move that gives check of the kind: made only to see whether any reply
  // is left. The board changes are XORs, so the same call takes it back.
  [[gnu::noinline]] void addCheck(Move m, int kind) {
    moveBoards(pos, m, S);
    bool reply = kingEscapes(pos, S ^ 1) || otherReplies(m);
    moveBoards(pos, m, S);
    (reply ? st.checks : st.mates)[kind]++;
  }

  // Whether the enemy, in check after m (made), has a move other than its
  // king's, counted with the flags m leaves: a double step's check may be
  // answered en passant.
  [[gnu::noinline]] bool otherReplies(Move m) {
    int flags = pos.stateFlags;
    pos.stateFlags = flagsAfterMove(pos, m, S, flags);
    bool reply = countMoves(pos, S ^ 1) != 0;
    pos.stateFlags = flags;
    return reply;
  }

  // The enemy king attacked already, in a position outside the rules: every
  // move leaves checkers of its own besides those the sets would find, so
  // each is made and classified whole.
  bool enemyStandsInCheck() const {
    Bitboard own = pos.colourBoards[S];
    Bitboard diagonal = pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN];
    Bitboard orthogonal = pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN];
    return own & ((cs.to[PAWN] & pos.pieceBoards[PAWN]) | (cs.to[KNIGHT] & pos.pieceBoards[KNIGHT]) |
                  (cs.to[BISHOP] & diagonal) | (cs.to[ROOK] & orthogonal));
  }

  [[gnu::noinline]] void addEachMove() {
    generateMoves(pos, S, evasions);
    for (Move m : evasions) add(m);
  }

  void addEvasions() {
    Bulk bulk;
    for (Move m : evasions) {
      if ((m & PROMOTION_MASK) || moveCaptured(m) == ENPASSANT)
        add(m);
      else
        addTargets(bulk, moveFrom(m), movePiece(m), squareBit[moveTo(m)]);
    }
    st.nodes += bulk.nodes;
    st.captures += bulk.captures;
  }

  // The checks among moves of `piece` (no promotion) from one square onto
  // targets: direct ones onto direct, discovered ones off the line of a
  // discoverer.
  [[gnu::noinline]] void addChecks(Square from, int piece, Bitboard targets, Bitboard direct) {
    Bitboard discovered = (cs.discoverers & squareBit[from]) ? targets & ~lineThrough(from, cs.king) : 0;
    Bitboard enemy = pos.colourBoards[S ^ 1];
    for (Bitboard checks = direct | discovered; checks;) {
      Square t = popLowest(checks);
      Bitboard b = squareBit[t];
      int kind = !(discovered & b) ? DIRECT : (direct & b) ? DIRECT_DISCOVERED : SINGLE_DISCOVERED;
      addCheck(encodeMove(from, t, S, piece, (enemy & b) ? pieceAt(pos, t) : NO_PIECE), kind);
    }
  }

  // Moves of `piece` from one square onto targets, none a promotion.
  [[gnu::always_inline]] void addTargets(Bulk &bulk, Square from, int piece, Bitboard targets) {
    bulk.nodes += popCount(targets);
    bulk.captures += popCount(targets & pos.colourBoards[S ^ 1]);
    Bitboard direct = targets & cs.to[piece];
    if (direct | (cs.discoverers & squareBit[from])) addChecks(from, piece, targets, direct);
  }

  // The checks among the four promotions of an unpinned pawn onto t. The new
  // piece checks from t with the pawn's square emptied; the pawn's leaving
  // may uncover a check as any other piece's does.
  [[gnu::noinline]] void addPromotionChecks(Square from, Square t, int captured) {
    Square ek = cs.king;
    Bitboard occupied = (pos.occupied ^ squareBit[from]) | squareBit[t];
    bool bishop = bishopAttacks(t, occupied) & squareBit[ek], rook = rookAttacks(t, occupied) & squareBit[ek];
    bool discovered = (cs.discoverers & squareBit[from]) && !(lineThrough(from, ek) & squareBit[t]);
    for (int piece : PROMOTION_ORDER) {
      bool direct = piece == KNIGHT ? (knightAttacks[t] & squareBit[ek]) != 0
                    : piece == QUEEN ? bishop || rook
                    : piece == ROOK  ? rook
                                     : bishop;
      if (direct || discovered)
        addCheck(encodeMove(from, t, S, PAWN, captured, piece),
                 !discovered ? DIRECT : direct ? DIRECT_DISCOVERED : SINGLE_DISCOVERED);
    }
  }

  // A pawn's move onto t, each of the four promotions on the last rank.
  void addPawnMove(Square from, Square t, int captured) {
    if (squareBit[t] & LAST_RANK[S]) {
      for (int piece : PROMOTION_ORDER) add(encodeMove(from, t, S, PAWN, captured, piece));
    } else {
      add(encodeMove(from, t, S, PAWN, captured));
    }
  }

  // Unpinned pawns together, by shifted sets as in the counter; a target
  // belongs to one pawn for each shift, so the pawns that may uncover a check
  // are shifted the same way to find their targets. The moves of pinned
  // pawns, which are few, are made one by one.
  void addPawns(Bulk &bulk, Square k, Bitboard pinned) {
    Bitboard enemy = pos.colourBoards[S ^ 1];
    Bitboard pawns = pos.pieceBoards[PAWN] & pos.colourBoards[S] & ~pinned;
    Bitboard uncovering = pawns & cs.discoverers;
    auto [push1, push2, westward, eastward] = pawnSetTargets<S>(pawns, ~pos.occupied, enemy);
    auto pawnTargets = [&](Bitboard targets, int shift, bool capture) [[gnu::always_inline]] {
      int back = S == WHITE ? shift : -shift;  // to - back is the from-square
      Bitboard promoting = targets & LAST_RANK[S];
      targets ^= promoting;
      bulk.nodes += popCount(targets);
      if (capture) bulk.captures += popCount(targets);
      Bitboard direct = targets & cs.to[PAWN];
      for (Bitboard look = direct | (targets & forward<S>(uncovering, shift)); look;) {
        Square t = popLowest(look);
        addChecks(t - back, PAWN, squareBit[t], direct & squareBit[t]);
      }
      while (promoting) {
        Square t = popLowest(promoting);
        bulk.nodes += PROMOTION_CHOICES;
        bulk.promotions += PROMOTION_CHOICES;
        if (capture) bulk.captures += PROMOTION_CHOICES;
        addPromotionChecks(t - back, t, capture ? pieceAt(pos, t) : NO_PIECE);
      }
    };
    pawnTargets(push1, 8, false);
    pawnTargets(push2, 16, false);
    pawnTargets(westward, WESTWARD_SHIFT<S>, true);
    pawnTargets(eastward, EASTWARD_SHIFT<S>, true);

    int e = pos.stateFlags & EP_MASK;
    if (e) {
      Bitboard takers = enPassantTakers(pos, e, S, k, pawns);
      while (takers) add(encodeMove(popLowest(takers), e, S, PAWN, ENPASSANT));
    }
    forEachPinnedPawn(pos, S, k, pinned, [&](Square sq, Bitboard captures, Bitboard quiets) {
      for (Bitboard targets = captures | quiets; targets;) {
        Square t = popLowest(targets);
        addPawnMove(sq, t, (enemy & squareBit[t]) ? pieceAt(pos, t) : (captures & squareBit[t]) ? ENPASSANT : NO_PIECE);
      }
    });
  }

  // A castling checks only through its rook on the enemy king's rank or
  // file, or by emptying the square of a discoverer, or both its squares on
  // the king's rank; the others are counted at once. Those that may check are
  // not made: their checkers are found on the board after them, all of them,
  // as a made move's are, and only a check is made, to see whether it mates.
  void addCastling(Bulk &bulk, const CastlingRight &row) {
    bulk.nodes++;
    bulk.castles++;
    Square ek = cs.king;
    Bitboard rook = squareBit[row.rookTo], left = squareBit[row.king] | squareBit[row.rook];
    if (!(rook & (rankLine(ek) | fileLine(ek))) && !(left & (cs.discoverers | rankLine(ek)))) return;
    Bitboard own = pos.colourBoards[S];
    Bitboard occupied = (pos.occupied ^ left) | squareBit[row.kingTo] | rook;
    Bitboard orthogonal = (own & (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]) & ~squareBit[row.rook]) | rook;
    Bitboard diagonal = own & (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN]);
    Bitboard checkers = (rookAttacks(ek, occupied) & orthogonal) | (bishopAttacks(ek, occupied) & diagonal) |
                        (knightAttacks[ek] & own & pos.pieceBoards[KNIGHT]) |
                        (pawnAttacks[S ^ 1][ek] & own & pos.pieceBoards[PAWN]);
    if (!checkers) return;
    bool direct = checkers & rook;
    int others = popCount(checkers & ~rook);
    addCheck(row.move, direct ? (others ? DIRECT_DISCOVERED : DIRECT) : (others > 1 ? DOUBLE_DISCOVERED : SINGLE_DISCOVERED));
  }

  void addPieces(Bulk &bulk, Bitboard free, Bitboard pinned, Square k) {
    Bitboard own = pos.colourBoards[S];
    forEachPiece(pos, free, pinned, k, [&](Square sq, int piece, Bitboard attacks, bool) {
      addTargets(bulk, sq, piece, attacks & ~own);
    });
  }

  Position &pos;
  Stats &st;
  MoveList &evasions;
  CheckSquares cs;
};

// Adds the statistics of the leaves one ply below pos, side to move, to st;
// evasions receives the list of a side in check.
void leafStats(Position &pos, int side, Stats &st, MoveList &evasions) {
  if (side == WHITE)
    LeafClassifier<WHITE>(pos, st, evasions).run();
  else
    LeafClassifier<BLACK>(pos, st, evasions).run();
}

}  // namespace

}  // namespace perft
