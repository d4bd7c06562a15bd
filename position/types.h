// Vocabulary of the whole program: squares, sets of squares, colours, piece
// codes, the state-flags word and the move word.
#pragma once

#include <bit>
#include <cstdint>

using Bitboard = uint64_t;
using Square = int;  // rank * 8 + file; a1 = 0, h1 = 7, a8 = 56, h8 = 63
using Move = int;    // from | to << 6 | side << 12 | promotion << 13 | piece << 16 | captured << 19

enum Colour : int { WHITE = 0, BLACK = 1 };

// The numbering is fixed: sliders have bit 2 set, bit 0 marks a diagonal mover
// and bit 1 an orthogonal one. Code 4 marks an en-passant capture in a move and
// an empty square as the result of pieceAt.
enum Piece : int {
  NO_PIECE = 0,
  PAWN = 1,
  KNIGHT = 2,
  KING = 3,
  ENPASSANT = 4,
  BISHOP = 5,
  ROOK = 6,
  QUEEN = 7
};

inline constexpr char pieceLetters[] = "*PNK.BRQ";

// stateFlags: en-passant square in bits 0-5 (0 = none), castling rights above.
inline constexpr int EP_MASK = 0x3f;
inline constexpr int CASTLE_WK = 0x40;
inline constexpr int CASTLE_BK = 0x80;
inline constexpr int CASTLE_WQ = 0x100;
inline constexpr int CASTLE_BQ = 0x200;
inline constexpr int CASTLE_ALL = 0x3c0;

inline constexpr int CAPTURE_MASK = 0x380000;
inline constexpr int PROMOTION_MASK = 0xe000;

// The move word from its fields; the decoders below take it apart again.
inline constexpr Move encodeMove(Square from, Square to, int side, int piece, int captured = NO_PIECE,
                                 int promotion = NO_PIECE) {
  return from | to << 6 | side << 12 | promotion << 13 | piece << 16 | captured << 19;
}

inline constexpr int moveFrom(Move m) { return m & 63; }
inline constexpr int moveTo(Move m) { return (m >> 6) & 63; }
inline constexpr int moveSide(Move m) { return (m >> 12) & 1; }
inline constexpr int movePromotion(Move m) { return (m >> 13) & 7; }
inline constexpr int movePiece(Move m) { return (m >> 16) & 7; }
inline constexpr int moveCaptured(Move m) { return (m >> 19) & 7; }

// Lowest square of the set, cleared from it; 64 for an empty set.
inline Square popLowest(Bitboard &set) {
  Square sq = std::countr_zero(set);
  set &= set - 1;
  return sq;
}

inline int popCount(Bitboard set) { return std::popcount(set); }

// Deepest count the program accepts, in either mode. The probe-key table holds
// one block of 1024 keys per (depth, side) pair for depths 0 to MAX_DEPTH.
inline constexpr int MAX_DEPTH = 32;
