// Applies a generated move to a position: makeMove plays it for the side to
// move, which the position then hands to the other side; the walk makes its
// moves in parts (moveBoards, flagsAfterMove, moveKeyDelta) and takes the side
// as an argument.
#pragma once

#include "position/castling.h"
#include "position/position.h"
#include "position/zobrist.h"

namespace perft {

inline bool isPromotion(int piece, int from, int to) {
  return piece == PAWN && !isDoubleStep(from, to) && onFirstOrLastRank(to);
}

// What the move XORs into a placement key made from `keys`, a table laid out as
// zobrist is: hashKey with zobrist itself, the threaded count's second key
// with its own table. pos is a position of the move's game: its castling rules
// are read only for a castling, so that no other move waits on them.
inline uint64_t placementDelta(const uint64_t *keys, const Position &pos, Move move, int side) {
  auto key = [keys](int c, int p, Square s) { return keys[(c * 8 + p) * 64 + s]; };
  int from = moveFrom(move), to = moveTo(move);
  int piece = movePiece(move), captured = moveCaptured(move);
  uint64_t delta = key(side, piece, from) ^ key(side, piece, to);
  if (captured) {
    if (captured == ENPASSANT)
      delta ^= key(side ^ 1, PAWN, enPassantVictim(from, to));
    else
      delta ^= key(side ^ 1, captured, to);
  }
  if (isPromotion(piece, from, to)) delta ^= key(side, PAWN, to) ^ key(side, movePromotion(move), to);
  // The piece test first: it keeps the branches of the standard-only code
  // (and its branch-prediction rate) in the search's loop over the children.
  if (piece == KING && isCastling(move)) {
    int rookFrom, rookTo;
    castlingRook(*pos.castling, to, rookFrom, rookTo);
    delta ^= key(side, ROOK, rookFrom) ^ key(side, ROOK, rookTo);
  }
  return delta;
}

// What the move XORs into hashKey. The search reads it to find the child's
// table slot before the move is made.
inline uint64_t moveKeyDelta(const Position &pos, Move move, int side) { return placementDelta(zobrist, pos, move, side); }

// stateFlags after the move: the en-passant square is cleared, or set by a
// double step; a king move clears its side's rights, and a rook leaving or
// taken on a castling rook's square clears that right (pos is a position of
// the move's game, whose rules are read only then).
inline int flagsAfterMove(const Position &pos, Move move, int side, int flags) {
  int from = moveFrom(move), to = moveTo(move);
  int piece = movePiece(move);
  flags &= CASTLE_ALL;
  if (moveCaptured(move) == ROOK && flags) flags &= pos.castling->mask[to];
  switch (piece) {
    case PAWN:
      if (isDoubleStep(from, to)) flags |= passedSquare(from);
      break;
    case KING:
      flags &= ~castleRightsOf(side);
      break;
    case ROOK:
      if (flags) flags &= pos.castling->mask[from];
      break;
    default:
      break;
  }
  return flags;
}

// The board part of makeMove: piece and colour boards, occupied and the king
// square, leaving hashKey and stateFlags to the caller.
inline void moveBoards(Position &pos, Move move, int side) {
  int from = moveFrom(move), to = moveTo(move);
  int piece = movePiece(move), captured = moveCaptured(move);

  Bitboard m = squareBit[from] ^ squareBit[to];
  pos.colourBoards[side] ^= m;
  pos.pieceBoards[piece] ^= m;
  if (captured) {
    Square square = captured == ENPASSANT ? enPassantVictim(from, to) : to;
    pos.pieceBoards[captured == ENPASSANT ? PAWN : captured] ^= squareBit[square];
    pos.colourBoards[side ^ 1] ^= squareBit[square];
  }
  if (isPromotion(piece, from, to)) {
    pos.pieceBoards[PAWN] ^= squareBit[to];
    pos.pieceBoards[movePromotion(move)] ^= squareBit[to];
  }
  if (piece == KING) {
    pos.kingSquare[side] = pos.kingSquare[side] == from ? to : from;
    if (isCastling(move)) {
      int rookFrom, rookTo;
      castlingRook(*pos.castling, to, rookFrom, rookTo);
      Bitboard r = squareBit[rookFrom] ^ squareBit[rookTo];
      pos.colourBoards[side] ^= r;
      pos.pieceBoards[ROOK] ^= r;
    }
  }
  pos.occupied = pos.colourBoards[WHITE] | pos.colourBoards[BLACK];
}

// The move of side on the boards, in hashKey and in stateFlags, sideToMove
// left as it is. Every change but that of stateFlags is an XOR, so a second
// application with the same side takes the move back, all but stateFlags,
// which the caller saves and restores.
inline void applyMove(Position &pos, Move move, int side) {
  moveBoards(pos, move, side);
  pos.hashKey ^= moveKeyDelta(pos, move, side);
  pos.stateFlags = flagsAfterMove(pos, move, side, pos.stateFlags);
}

// Plays a move of the side to move: the other side is to move after it.
inline void makeMove(Position &pos, Move move) {
  applyMove(pos, move, pos.sideToMove);
  pos.sideToMove ^= 1;
}

}  // namespace perft
