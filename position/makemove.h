// Applies a generated move to the global position. Every change is an XOR, so
// a second application with the same side takes the move back, all but
// stateFlags, which the caller saves and restores.
#pragma once

#include "position/zobrist.h"
#include "tables/leapers.h"

// The rook's squares of a castling move, by the king's destination.
inline void castlingRook(int kingTo, int &rookFrom, int &rookTo) {
  switch (kingTo) {
    case 6: rookFrom = 7, rookTo = 5; break;
    case 2: rookFrom = 0, rookTo = 3; break;
    case 62: rookFrom = 63, rookTo = 61; break;
    default: rookFrom = 56, rookTo = 59; break;
  }
}

inline bool isPromotion(int piece, int from, int to) {
  return piece == PAWN && !isDoubleStep(from, to) && onFirstOrLastRank(to);
}

// What the move XORs into hashKey. The search reads it to find the child's
// table slot before the move is made.
inline uint64_t moveKeyDelta(Move move, int side) {
  int from = moveFrom(move), to = moveTo(move);
  int piece = movePiece(move), captured = moveCaptured(move);
  uint64_t delta = pieceKey(side, piece, from) ^ pieceKey(side, piece, to);
  if (captured) {
    if (captured == ENPASSANT)
      delta ^= pieceKey(side ^ 1, PAWN, enPassantVictim(from, to));
    else
      delta ^= pieceKey(side ^ 1, captured, to);
  }
  if (isPromotion(piece, from, to)) delta ^= pieceKey(side, PAWN, to) ^ pieceKey(side, movePromotion(move), to);
  if (piece == KING && isCastling(from, to)) {
    int rookFrom, rookTo;
    castlingRook(to, rookFrom, rookTo);
    delta ^= pieceKey(side, ROOK, rookFrom) ^ pieceKey(side, ROOK, rookTo);
  }
  return delta;
}

// stateFlags after the move: the en-passant square is cleared, or set by a
// double step; a king move clears its side's rights, and a rook leaving or
// taken on a corner clears that corner's right.
inline int flagsAfterMove(Move move, int side, int flags) {
  int from = moveFrom(move), to = moveTo(move);
  int piece = movePiece(move);
  flags &= CASTLE_ALL;
  if (moveCaptured(move) == ROOK && flags) flags &= castleMask[to];
  switch (piece) {
    case PAWN:
      if (isDoubleStep(from, to)) flags |= passedSquare(from);
      break;
    case KING:
      flags &= ~castleRightsOf(side);
      break;
    case ROOK:
      if (flags) flags &= castleMask[from];
      break;
    default:
      break;
  }
  return flags;
}

// The board part of makeMove: piece and colour boards, occupied and the king
// square, leaving hashKey and stateFlags to the caller.
inline void moveBoards(Move move, int side) {
  int from = moveFrom(move), to = moveTo(move);
  int piece = movePiece(move), captured = moveCaptured(move);

  Bitboard m = squareBit[from] ^ squareBit[to];
  colourBoards[side] ^= m;
  pieceBoards[piece] ^= m;
  if (captured) {
    Square square = captured == ENPASSANT ? enPassantVictim(from, to) : to;
    pieceBoards[captured == ENPASSANT ? PAWN : captured] ^= squareBit[square];
    colourBoards[side ^ 1] ^= squareBit[square];
  }
  if (isPromotion(piece, from, to)) {
    pieceBoards[PAWN] ^= squareBit[to];
    pieceBoards[movePromotion(move)] ^= squareBit[to];
  }
  if (piece == KING) {
    kingSquare[side] = kingSquare[side] == from ? to : from;
    if (isCastling(from, to)) {
      int rookFrom, rookTo;
      castlingRook(to, rookFrom, rookTo);
      Bitboard r = squareBit[rookFrom] ^ squareBit[rookTo];
      colourBoards[side] ^= r;
      pieceBoards[ROOK] ^= r;
    }
  }
  occupied = colourBoards[WHITE] | colourBoards[BLACK];
}

inline void makeMove(Move move, int side) {
  moveBoards(move, side);
  hashKey ^= moveKeyDelta(move, side);
  stateFlags = flagsAfterMove(move, side, stateFlags);
}
