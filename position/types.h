// Vocabulary of the whole program: squares, sets of squares, colours, piece
// codes, the state-flags word and the move word.
#pragma once

#include <bit>
#include <cstdint>

namespace perft {

using Bitboard = uint64_t;
using Square = int;  // rank * 8 + file; a1 = 0, h1 = 7, a8 = 56, h8 = 63
using Move = int;    // from | to << 6 | side << 12 | promotion << 13 | piece << 16 | captured << 19 | castling << 22

enum Colour : int { WHITE = 0, BLACK = 1 };

// The numbering is fixed: sliders have bit 2 set, bit 0 (DIAGONAL_MOVER) marks
// a diagonal mover and bit 1 (ORTHOGONAL_MOVER) an orthogonal one.
enum Piece : int {
  NO_PIECE = 0,
  PAWN = 1,
  KNIGHT = 2,
  KING = 3,
  ENPASSANT = 4,  // a move's captured code for an en-passant capture
  // What pieceAt and codeAt give for an empty square: the code of an
  // en-passant capture, whose target is empty, so that a capture's code is
  // read from its target without a test.
  EMPTY = ENPASSANT,
  BISHOP = 5,
  ROOK = 6,
  QUEEN = 7
};

inline constexpr int DIAGONAL_MOVER = 1;
inline constexpr int ORTHOGONAL_MOVER = 2;

inline constexpr char pieceLetters[] = "*PNK.BRQ";

// A pawn of the side moves this many squares forward in one step.
inline constexpr int pawnStep(int side) { return side == WHITE ? 8 : -8; }

// The ranks differ in bit 3 of a square only between neighbours of opposite
// parity, so a pawn move keeps it exactly when it goes two ranks.
inline constexpr bool isDoubleStep(Square from, Square to) { return ((from ^ to) & 8) == 0; }

// The square a double step from rank 2 or 7 passes over, on rank 3 or 6: the
// rank numbers 1 and 6 XOR 3 give 2 and 5.
inline constexpr Square passedSquare(Square from) { return from ^ 0x18; }

// The pawn that passed over the en-passant square stands one rank beyond it:
// ranks 3 and 4, or 6 and 5, differ in bit 3 only.
inline constexpr Square doubleStepper(Square ep) { return ep ^ 8; }

// The pawn an en-passant capture removes stands beside the capturer: on the
// destination's file and the origin's rank.
inline constexpr Square enPassantVictim(Square from, Square to) { return (to & 7) | (from & 0x38); }

inline constexpr bool onFirstOrLastRank(Square sq) { return (sq & 0x38) == 0 || (sq & 0x38) == 0x38; }

// stateFlags: en-passant square in bits 0-5 (0 = none), castling rights above.
inline constexpr int EP_MASK = 0x3f;
inline constexpr int CASTLE_WK = 0x40;
inline constexpr int CASTLE_BK = 0x80;
inline constexpr int CASTLE_WQ = 0x100;
inline constexpr int CASTLE_BQ = 0x200;
inline constexpr int CASTLE_ALL = 0x3c0;

// Each black right sits one bit above the white one of the same wing.
inline constexpr int castleRightsOf(int side) { return (CASTLE_WK | CASTLE_WQ) << side; }

// Castling is a king move with this bit set: from the king's square to its
// target, the rook's squares following from the game's castling rules. The
// bit alone tells Kf1-g1 from the short castling in Chess960's
// "4k3/8/8/8/8/8/8/5K1R w H - 0 1", and makes a castling of a king already on
// g1 (from == to) a move.
inline constexpr int CASTLING_FLAG = 1 << 22;

inline constexpr bool isCastling(Move move) { return move & CASTLING_FLAG; }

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

}  // namespace perft
