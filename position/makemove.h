// Applies a generated move to the global position. Every change is an XOR, so
// a second application with the same side takes the move back, all but
// stateFlags, which the caller saves and restores.
#pragma once

#include "position/zobrist.h"
#include "tables/leapers.h"

inline void makeMove(Move move, int side) {
  int from = moveFrom(move), to = moveTo(move);
  int piece = movePiece(move), captured = moveCaptured(move);
  int flags = stateFlags & CASTLE_ALL;
  stateFlags = flags;

  Bitboard m = squareBit[from] ^ squareBit[to];
  colourBoards[side] ^= m;
  pieceBoards[piece] ^= m;
  hashKey ^= pieceKey(side, piece, from) ^ pieceKey(side, piece, to);

  if (captured) {
    int square = to, code = captured;
    if (captured == ENPASSANT) {
      square = (to & 7) | (from & 0x38);
      code = PAWN;
    }
    if (code == ROOK && flags) {
      flags &= castleMask[to];
      stateFlags = flags;
    }
    pieceBoards[code] ^= squareBit[square];
    colourBoards[side ^ 1] ^= squareBit[square];
    hashKey ^= pieceKey(side ^ 1, code, square);
  }

  switch (piece) {
    case PAWN:
      if (((from ^ to) & 8) == 0) {
        stateFlags = flags | (from ^ 0x18);
      } else if ((to & 0x38) == 0 || (to & 0x38) == 0x38) {
        int promotion = movePromotion(move);
        pieceBoards[PAWN] ^= squareBit[to];
        pieceBoards[promotion] ^= squareBit[to];
        hashKey ^= pieceKey(side, PAWN, to) ^ pieceKey(side, promotion, to);
      }
      break;
    case KING: {
      kingSquare[side] = kingSquare[side] == from ? to : from;
      flags &= ~(0x140 << side);
      stateFlags = flags;
      if (((from ^ to) & 3) == 2) {
        int rookFrom, rookTo;
        switch (to) {
          case 6: rookFrom = 7, rookTo = 5; break;
          case 2: rookFrom = 0, rookTo = 3; break;
          case 62: rookFrom = 63, rookTo = 61; break;
          default: rookFrom = 56, rookTo = 59; break;
        }
        Bitboard r = squareBit[rookFrom] ^ squareBit[rookTo];
        colourBoards[side] ^= r;
        pieceBoards[ROOK] ^= r;
        hashKey ^= pieceKey(side, ROOK, rookFrom) ^ pieceKey(side, ROOK, rookTo);
      }
      break;
    }
    case ROOK:
      if (flags) stateFlags = flags & castleMask[from];
      break;
    default:
      break;
  }
  occupied = colourBoards[WHITE] | colourBoards[BLACK];
}
