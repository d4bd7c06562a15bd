// The one depth-first walk of every count. The last ply is counted without
// making its moves, the children's keys are found before their moves are made
// (so that their entries are fetched at once and a child found in the table is
// counted without its move), and subtree values are kept in a table. What
// differs between the counts lives in two policies:
//
// Table: where subtree values are kept.
//   VERIFIED               entries are checked against a second key as well
//   VERIFY_KEYS            the second key table (VERIFIED tables)
//   PROBES_LEAF_PARENTS    whether nodes one ply above the leaves are looked up
//   KEEPS_LEAF_PARENTS_APART  whether those that are not are kept all the same,
//                          in a store of their own: leafParentSlot(key) (to
//                          fetch it), findLeafParent(key, count),
//                          keepLeafParent(key, count)
//   DROPS_UNUSABLE_EP      whether an en-passant square that no pawn of the side
//                          to move attacks is left out of the keys
//   FORGETS_OVERFLOWED_COUNTS  whether the table's owner makes every entry of
//                          a count that overflowed unreachable afterwards, so
//                          that the walk may keep subtrees without checking
//   KEYS_KING_SQUARES      whether the keys hold the king squares as well
//                          (KingSquaresKeyed, for positions outside the rules)
//   KEYED                  whether the walk finds keys at all (false: a walk
//                          with no table, whose children need their flags only)
//   Slot, Stored           an entry's address, and what the replacement rule
//                          compares (read at the probe)
//   slot(key), find(slot, key, verify, value, stored), keep(slot, key, verify, stored, value)
// Tally: what the walk adds up.
//   Value, leafParent(state, side), add(state, sum, value)
//   COUNTS_TWO_PLIES, twoPlies(state, side)  (optional) a node two plies above
//                          the leaves counted at once where the table keeps
//                          no leaf parent (where it keeps them apart, on a
//                          board of fewer than LEAF_PARENTS_APART_PIECES)
#pragma once

#include <type_traits>

#include "movegen/count.h"
#include "movegen/generate.h"
#include "perft/state.h"
#include "position/makemove.h"
#include "position/zobrist.h"

namespace perft {

// The flags that enter a key for the side to move: without an en-passant
// square that no pawn of that side attacks, which changes nothing below, so
// that a double step and two single steps of a pawn lead to one entry. The
// test reads pawns that a move of the other side leaves in place, so it holds
// before that move is made.
inline int keyFlagsWithoutUnusableEp(const Position &pos, int flags, int side) {
  int ep = flags & EP_MASK;
  if (ep && !(pawnAttacks[side ^ 1][ep] & pos.pieceBoards[PAWN] & pos.colourBoards[side])) return flags & ~EP_MASK;
  return flags;
}

// What a table policy is unless it says otherwise: entries checked against
// their one key, leaf parents looked up, the flags in the keys as they are,
// the king squares left out of them.
struct PlainTable {
  static constexpr bool VERIFIED = false;
  static constexpr const uint64_t *VERIFY_KEYS = nullptr;
  static constexpr bool PROBES_LEAF_PARENTS = true;
  static constexpr bool DROPS_UNUSABLE_EP = false;
  static constexpr bool FORGETS_OVERFLOWED_COUNTS = false;
  static constexpr bool KEYS_KING_SQUARES = false;
  static constexpr bool KEEPS_LEAF_PARENTS_APART = false;
  static constexpr bool KEYED = true;
  static const uint64_t *leafParentSlot(uint64_t) { return nullptr; }
  static bool findLeafParent(uint64_t, uint64_t &) { return false; }
  static void keepLeafParent(uint64_t, uint64_t) {}
};

// The king squares' part of a key: the keys of piece code 0, which never
// stands on the board.
inline uint64_t kingSquareKey(int colour, int square) { return pieceKey(colour, 0, square); }
inline uint64_t kingSquaresKey(const Position &pos) {
  return kingSquareKey(WHITE, pos.kingSquare[WHITE]) ^ kingSquareKey(BLACK, pos.kingSquare[BLACK]);
}
// What a move of side changes in kingSquaresKey, as moveBoards moves the king
// square.
inline uint64_t kingSquareDelta(const Position &pos, Move move, int side) {
  if (movePiece(move) != KING) return 0;
  int from = pos.kingSquare[side], to = from == moveFrom(move) ? moveTo(move) : moveFrom(move);
  return kingSquareKey(side, from) ^ kingSquareKey(side, to);
}

// A table whose keys hold the king squares too, for the counts below a
// position where kingSquaresHidden (perft/perft.h) holds; the count's owner XORs
// kingSquaresKey of its start into the position's hashKey.
template <class Table>
struct KingSquaresKeyed : Table {
  static constexpr bool KEYS_KING_SQUARES = true;
};

// The leaves: the last ply is the legal move count, and the last two, where
// the table keeps no leaf parent, the counter's own walk over them.
struct LeafTally {
  using Value = uint64_t;
  static constexpr bool COUNTS_TWO_PLIES = true;
  static Value leafParent(CountState &s, int side) { return countMoves(s.pos, side); }
  static Value twoPlies(CountState &s, int side) { return countTwoPlies(s.pos, side, s.leafList()); }
  static void add(CountState &s, Value &sum, Value v) { addLeaves(sum, v, s.overflowed); }
};

// Whether a tally counts a node two plies above the leaves at once
// (COUNTS_TWO_PLIES, with twoPlies(state, side)); the others make its children.
template <class Tally>
constexpr auto countsTwoPlies(int) -> decltype(Tally::COUNTS_TWO_PLIES) { return Tally::COUNTS_TWO_PLIES; }
template <class Tally>
constexpr bool countsTwoPlies(long) { return false; }

// Where a table keeps the leaf parents apart, a node two plies above them
// with fewer pieces on the board than this is counted at once all the same:
// with few pieces their counts are cheap and repeat less, and the lookups
// cost what they save (position 3 at depth 8, ten pieces: 1.055 the time of
// the two-ply count with them, against 0.91 to 0.98 on the positions of 30
// pieces or more).
inline constexpr int LEAF_PARENTS_APART_PIECES = 16;

template <class Table, class Tally>
struct Walk {
  using Value = typename Tally::Value;

  // The value of the tree `depth` (>= 1) plies below the state's position,
  // side to move; the position is the same on return.
  static Value count(CountState &s, int side, int depth) {
    int flags = keyFlags(s, s.pos.stateFlags, side), block = keyBlock(depth, side);
    uint64_t key = zobrist[block | flags] ^ s.pos.hashKey;
    uint64_t verify = 0;
    if constexpr (Table::VERIFIED) verify = Table::VERIFY_KEYS[block | flags] ^ s.placement;
    typename Table::Slot slot = Table::slot(key);
    typename Table::Stored stored;
    Value value;
    if (Table::find(slot, key, verify, value, stored)) return value;
    value = below(s, side, depth, 0);
    if (!s.overflowed) Table::keep(slot, key, verify, stored, value);
    return value;
  }

  static int keyFlags(const CountState &s, int flags, int side) {
    return Table::DROPS_UNUSABLE_EP ? keyFlagsWithoutUnusableEp(s.pos, flags, side) : flags;
  }

  static Value below(CountState &s, int side, int depth, int ply) {
    if (depth == 1) return Tally::leafParent(s, side);
    if (!Table::PROBES_LEAF_PARENTS && depth == 2) {
      if constexpr (countsTwoPlies<Tally>(0)) {
        if (!Table::KEEPS_LEAF_PARENTS_APART || popCount(s.pos.occupied) < LEAF_PARENTS_APART_PIECES)
          return Tally::twoPlies(s, side);
      }
      return countLeafParents(s, side, ply);
    }
    return expand(s, side, depth, ply);
  }

  // A node two plies above the leaves whose children the table does not
  // keep among the others: each child is made and its moves counted, with no
  // key found, or, where the table keeps them apart, its key is found first
  // and its store fetched, and only a child not found there is made.
  static Value countLeafParents(CountState &s, int side, int ply) {
    Position &pos = s.pos;
    MoveList &list = *s.level(ply).list;
    generateMoves(pos, side, list);
    int n = list.count, nodeFlags = pos.stateFlags;
    PositionSnapshot snapshot;
    if (n) saveSnapshot(pos, snapshot, side);
    Value sum{};
    if constexpr (Table::KEEPS_LEAF_PARENTS_APART) {
      static_assert(std::is_same_v<Value, uint64_t>, "leaf parents apart are kept as leaf counts");
      const CountState::Level &level = s.level(ply);
      uint64_t *keys = level.keys;
      int *flags = level.flags;
      const uint64_t *keyBase = &zobrist[keyBlock(1, side ^ 1)];
      uint64_t nodeHash = pos.hashKey;
      for (int i = 0; i < n; i++) {
        Move move = list.moves[i];
        int childFlags = flagsAfterMove(pos, move, side, nodeFlags);
        uint64_t hash = nodeHash ^ moveKeyDelta(pos, move, side);
        if constexpr (Table::KEYS_KING_SQUARES) hash ^= kingSquareDelta(pos, move, side);
        uint64_t key = keyBase[keyFlags(s, childFlags, side ^ 1)] ^ hash;
        flags[i] = childFlags;
        keys[i] = key;
        __builtin_prefetch(Table::leafParentSlot(key));
      }
      for (int i = 0; i < n; i++) {
        uint64_t value;
        if (!Table::findLeafParent(keys[i], value)) {
          moveBoards(pos, list.moves[i], side);
          pos.stateFlags = flags[i];
          value = Tally::leafParent(s, side ^ 1);
          restoreSnapshot(pos, snapshot, side);
          Table::keepLeafParent(keys[i], value);
        }
        Tally::add(s, sum, value);
      }
      pos.stateFlags = nodeFlags;
      return sum;
    }
    for (int i = 0; i < n; i++) {
      moveBoards(pos, list.moves[i], side);
      pos.stateFlags = flagsAfterMove(pos, list.moves[i], side, nodeFlags);
      Tally::add(s, sum, Tally::leafParent(s, side ^ 1));
      restoreSnapshot(pos, snapshot, side);
    }
    pos.stateFlags = nodeFlags;
    return sum;
  }

  // The children's flags and keys, each entry fetched as soon as its key is
  // known.
  static void prepareChildren(CountState &s, int side, int depth, const CountState::Level &level) {
    const Position &pos = s.pos;
    const Move *list = level.list->moves;
    uint64_t *hashes = level.hashes, *keys = level.keys, *verifies = level.verifies, *placements = level.placements;
    int *flags = level.flags;
    int block = keyBlock(depth - 1, side ^ 1), n = level.list->count, nodeFlags = pos.stateFlags;
    uint64_t nodeHash = pos.hashKey;
    const uint64_t *keyBase = &zobrist[block];
    if constexpr (!Table::KEYED) {
      for (int i = 0; i < n; i++) flags[i] = flagsAfterMove(pos, list[i], side, nodeFlags);
      return;
    }
    for (int i = 0; i < n; i++) {
      // In locals: the stores below may alias the list as far as the
      // compiler knows, which would read each move and field again.
      Move move = list[i];
      int childFlags = flagsAfterMove(pos, move, side, nodeFlags);
      uint64_t hash = nodeHash ^ moveKeyDelta(pos, move, side);
      if constexpr (Table::KEYS_KING_SQUARES) hash ^= kingSquareDelta(pos, move, side);
      int keyed = keyFlags(s, childFlags, side ^ 1);
      uint64_t key = keyBase[keyed] ^ hash;
      flags[i] = childFlags;
      hashes[i] = hash;
      keys[i] = key;
      if constexpr (Table::VERIFIED) {
        placements[i] = s.placement ^ placementDelta(Table::VERIFY_KEYS, pos, move, side);
        verifies[i] = Table::VERIFY_KEYS[block | keyed] ^ placements[i];
      }
      __builtin_prefetch(Table::slot(key));
    }
  }

  // A node of depth 2 or more whose children are looked up.
  static Value expand(CountState &s, int side, int depth, int ply) {
    // A stopped count's value is void: marked overflowed, so that no table keeps it.
    if (depth >= 3 && s.stopRequested->load(std::memory_order_relaxed)) {
      s.overflowed = true;
      return Value{};
    }
    Position &pos = s.pos;
    const CountState::Level &level = s.level(ply);
    MoveList &list = *level.list;
    generateMoves(pos, side, list);
    prepareChildren(s, side, depth, level);
    const uint64_t *hashes = level.hashes, *keys = level.keys, *verifies = level.verifies;
    const uint64_t *placements = level.placements;
    const int *flags = level.flags;
    int n = list.count, nodeFlags = pos.stateFlags;
    [[maybe_unused]] uint64_t placement = s.placement;
    PositionSnapshot snapshot;
    if (n) saveSnapshot(pos, snapshot, side);
    Value sum{};
    for (int i = 0; i < n; i++) {
      uint64_t key = Table::KEYED ? keys[i] : 0;
      typename Table::Slot slot = Table::slot(key);
      typename Table::Stored stored{};
      Value value;
      uint64_t verify = Table::VERIFIED ? verifies[i] : 0;
      if (Table::find(slot, key, verify, value, stored)) {
        Tally::add(s, sum, value);
        continue;
      }
      moveBoards(pos, list.moves[i], side);
      if constexpr (Table::KEYED) pos.hashKey = hashes[i];
      pos.stateFlags = flags[i];
      if constexpr (Table::VERIFIED) s.placement = placements[i];
      value = below(s, side ^ 1, depth - 1, ply + 1);
      restoreSnapshot(pos, snapshot, side);
      pos.stateFlags = nodeFlags;
      if constexpr (Table::VERIFIED) s.placement = placement;
      // A leaf parent's count cannot have overflowed; a bigger one that did
      // would be wrong in the table.
      if (Table::FORGETS_OVERFLOWED_COUNTS || depth == 2 || !s.overflowed) Table::keep(slot, key, verify, stored, value);
      Tally::add(s, sum, value);
    }
    return sum;
  }
};

}  // namespace perft
