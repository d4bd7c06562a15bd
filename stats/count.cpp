// The statistics count. Interior nodes are expanded as in the leaf count; a
// node one ply above the leaves classifies its moves without making most of
// them: the moves that cannot give check and are no en-passant capture,
// castling or promotion are counted in bulk by target sets (captures by their
// intersection with the enemy's pieces), and only the others are made, to see
// which pieces give check and whether the reply count is zero.
#include "stats/stats.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "movegen/count.h"
#include "movegen/generate.h"
#include "movegen/rules.h"
#include "position/makemove.h"
#include "perft/parallel.h"
#include "perft/table.h"
#include "stats/sharedtable.h"
#include "position/zobrist.h"

const char *const statsColumnNames[STATS_COLUMNS] = {
    "nodes",         "captures",      "enpassants",   "castles",
    "promotions",    "direct_checks", "single_discovered_checks",
    "direct_discovered_checks",      "double_discovered_checks",
    "total_checks",  "direct_mates",  "single_discovered_mates",
    "direct_discovered_mates",       "double_discovered_mates",
    "total_mates"};

__thread bool statsOverflowed;

Stats &Stats::operator+=(const Stats &o) {
  if (__builtin_add_overflow(nodes, o.nodes, &nodes)) statsOverflowed = true;
  captures += o.captures;
  enpassants += o.enpassants;
  castles += o.castles;
  promotions += o.promotions;
  for (int i = 0; i < 4; i++) {
    checks[i] += o.checks[i];
    mates[i] += o.mates[i];
  }
  return *this;
}

void statsColumns(const Stats &s, uint64_t out[STATS_COLUMNS]) {
  uint64_t values[STATS_COLUMNS] = {s.nodes,     s.captures,  s.enpassants, s.castles,       s.promotions,
                                    s.checks[0], s.checks[1], s.checks[2],  s.checks[3],     s.totalChecks(),
                                    s.mates[0],  s.mates[1],  s.mates[2],   s.mates[3],      s.totalMates()};
  for (int i = 0; i < STATS_COLUMNS; i++) out[i] = values[i];
}

namespace {

// Scratch lists, one set per counting thread: one per ply for the interior
// nodes, one for the evasions of a node above the leaves, one for the replies
// of a mate test.
__thread MoveList moveStack[MAX_DEPTH + 2];
__thread MoveList evasionList, replyList;
__thread uint64_t childKeys[MAX_DEPTH + 2][MAX_MOVES + 1];

// One cache line: the full probe key and the thirteen counted columns of a
// subtree of fewer than 2^32 leaves. nodes == 0 marks an empty entry.
struct alignas(64) Entry {
  uint64_t key;
  uint32_t nodes, captures, enpassants, castles, promotions;
  uint32_t checks[4], mates[4];
};
static_assert(sizeof(Entry) == 64);

// Aligned to 2 MiB so that the kernel can back it with huge pages: every probe
// is a random access.
Entry *table = nullptr;
uint64_t tableMask = 0;

inline void load(const Entry &e, Stats &s) {
  s.nodes = e.nodes, s.captures = e.captures, s.enpassants = e.enpassants;
  s.castles = e.castles, s.promotions = e.promotions;
  for (int i = 0; i < 4; i++) s.checks[i] = e.checks[i], s.mates[i] = e.mates[i];
}

inline void store(Entry &e, uint64_t key, const Stats &s) {
  e.key = key;
  e.nodes = (uint32_t)s.nodes, e.captures = (uint32_t)s.captures, e.enpassants = (uint32_t)s.enpassants;
  e.castles = (uint32_t)s.castles, e.promotions = (uint32_t)s.promotions;
  for (int i = 0; i < 4; i++) e.checks[i] = (uint32_t)s.checks[i], e.mates[i] = (uint32_t)s.mates[i];
}

// Where a move of side can give check against the enemy king: a move of piece
// code p onto a square of to[p] attacks the king from there, and a move from a
// square of discoverers may open a line of one of side's sliders to it. Both
// are read before the move; a slider's own from-square cannot lie between its
// target and the king, since it would then give check already.
struct CheckSquares {
  Bitboard to[8];
  Bitboard discoverers;
};

inline void findCheckSquares(int side, CheckSquares &cs) {
  Square ek = kingSquare[side ^ 1];
  Bitboard own = colourBoards[side];
  Bitboard orthogonal = own & (pieceBoards[ROOK] | pieceBoards[QUEEN]);
  Bitboard diagonal = own & (pieceBoards[BISHOP] | pieceBoards[QUEEN]);
  int rankI = rankIndex(occupied, ek), fileI = fileIndex(occupied, ek);
  int diagI = diagIndex(occupied, ek), antiI = antiDiagIndex(occupied, ek);
  Bitboard rookFromK = lineTable[0][ek][rankI] | lineTable[1][ek][fileI];
  Bitboard bishopFromK = lineTable[2][ek][diagI] | lineTable[3][ek][antiI];
  cs.to[PAWN] = pawnAttacks[side ^ 1][ek];
  cs.to[KNIGHT] = knightAttacks[ek];
  cs.to[BISHOP] = bishopFromK;
  cs.to[ROOK] = rookFromK;
  cs.to[QUEEN] = rookFromK | bishopFromK;
  cs.to[KING] = cs.to[0] = cs.to[ENPASSANT] = 0;
  // Own pieces alone between the king and an own slider of the line's kind:
  // the slider is the second piece seen from the king.
  cs.discoverers = 0;
  Bitboard candidates = (lineTable[4][ek][rankI] | lineTable[5][ek][fileI]) & orthogonal;
  while (candidates) cs.discoverers |= rookFromK & rookAttacks(popLowest(candidates), occupied) & own;
  candidates = (lineTable[6][ek][diagI] | lineTable[7][ek][antiI]) & diagonal;
  while (candidates) cs.discoverers |= bishopFromK & bishopAttacks(popLowest(candidates), occupied) & own;
}

// A generated move that must be made to be classified.
inline bool mustMake(Move m, const CheckSquares &cs) {
  return (m & PROMOTION_MASK) || moveCaptured(m) == ENPASSANT || (cs.discoverers & squareBit[moveFrom(m)]) ||
         (cs.to[movePiece(m)] & squareBit[moveTo(m)]);
}

// Moves of `piece` from one square onto targets: those onto `look` are made
// one by one, the others counted in bulk.
inline void addTargets(Square from, int piece, Bitboard targets, Bitboard look, int side, Stats &st) {
  Bitboard enemy = colourBoards[side ^ 1];
  look &= targets;
  Bitboard rest = targets ^ look;
  st.nodes += popCount(rest);
  st.captures += popCount(rest & enemy);
  while (look) {
    Square t = popLowest(look);
    classifyMove(encodeMove(from, t, side, piece, (enemy & squareBit[t]) ? pieceAt(t) : NO_PIECE), side, st);
  }
}

// A pawn's move onto t, each of the four promotions on the last rank.
inline void addPawnMove(Square from, Square t, int side, int captured, Stats &st) {
  if (squareBit[t] & LAST_RANK[side]) {
    for (int piece : PROMOTION_ORDER) classifyMove(encodeMove(from, t, side, PAWN, captured, piece), side, st);
  } else {
    classifyMove(encodeMove(from, t, side, PAWN, captured), side, st);
  }
}

// The statistics of the moves of S, each a leaf: the legal move counter's
// rules, with the target sets split as above.
template <int S>
void leafStats(Stats &st) {
  Square k = kingSquare[S];
  Bitboard pinned;
  int inCheck = evadeIfInCheck(S, k, pinned, evasionList);
  CheckSquares cs;
  findCheckSquares(S, cs);
  const Bitboard ALL = ~0ULL;

  if (inCheck) {
    for (int i = 1; i <= evasionList[0]; i++) {
      Move m = evasionList[i];
      if (mustMake(m, cs)) {
        classifyMove(m, S, st);
      } else {
        st.nodes++;
        st.captures += moveCaptured(m) != 0;
      }
    }
    return;
  }

  Bitboard own = colourBoards[S], enemy = colourBoards[S ^ 1], empty = ~occupied;
  auto look = [&](Square sq, int piece) { return (cs.discoverers & squareBit[sq]) ? ALL : cs.to[piece]; };
  Bitboard kingTargets = kingAttacks[k] & ~own;
  Bitboard safe = safeSquares(kingTargets, S);
  addTargets(k, KING, safe, look(k, KING), S, st);
  Bitboard free = own & ~pinned;

  // Unpinned pawns together, by shifted sets as in the counter; a target
  // belongs to one pawn for each shift, so the pawns that may uncover a check
  // are shifted the same way to find their targets.
  Bitboard pawns = pieceBoards[PAWN] & free;
  Bitboard uncovering = pawns & cs.discoverers;
  auto [push1, push2, westward, eastward] = pawnSetTargets<S>(pawns, empty, enemy);
  auto pawnTargets = [&](Bitboard targets, int shift, bool capture) {
    int back = S == WHITE ? shift : -shift;  // to - back is the from-square
    Bitboard lookAt = targets & (cs.to[PAWN] | forward<S>(uncovering, shift) | LAST_RANK[S]);
    Bitboard rest = targets ^ lookAt;
    st.nodes += popCount(rest);
    if (capture) st.captures += popCount(rest);
    while (lookAt) {
      Square t = popLowest(lookAt);
      addPawnMove(t - back, t, S, capture ? pieceAt(t) : NO_PIECE, st);
    }
  };
  pawnTargets(push1, 8, false);
  pawnTargets(push2, 16, false);
  pawnTargets(westward, WESTWARD_SHIFT<S>, true);
  pawnTargets(eastward, EASTWARD_SHIFT<S>, true);

  int e = stateFlags & EP_MASK;
  if (e) {
    Bitboard takers = enPassantTakers(e, S, k, pawns);
    while (takers) classifyMove(encodeMove(popLowest(takers), e, S, PAWN, ENPASSANT), S, st);
  }

  // Pinned pawns are few: each of their moves is made.
  Bitboard set = pieceBoards[PAWN] & pinned;
  while (set) {
    Square sq = popLowest(set);
    Bitboard captures, quiets;
    pinnedPawnTargets(sq, S, k, e, captures, quiets);
    Bitboard targets = captures | quiets;
    while (targets) {
      Square t = popLowest(targets);
      int captured = (enemy & squareBit[t]) ? pieceAt(t) : (captures & squareBit[t]) ? ENPASSANT : NO_PIECE;
      addPawnMove(sq, t, S, captured, st);
    }
  }

  set = pieceBoards[KNIGHT] & free;
  while (set) {
    Square sq = popLowest(set);
    addTargets(sq, KNIGHT, knightAttacks[sq] & ~own, look(sq, KNIGHT), S, st);
  }
  set = pieceBoards[BISHOP] & free;
  while (set) {
    Square sq = popLowest(set);
    addTargets(sq, BISHOP, bishopAttacks(sq, occupied) & ~own, look(sq, BISHOP), S, st);
  }
  set = pieceBoards[ROOK] & free;
  while (set) {
    Square sq = popLowest(set);
    Bitboard rank = rankAttacks(sq, occupied);
    addTargets(sq, ROOK, (rank | fileAttacks(sq, occupied)) & ~own, look(sq, ROOK), S, st);
    if (stateFlags & castleRightsOf(S))
      if (Move castling = castlingThrough(sq, S, kingTargets, safe)) classifyMove(castling, S, st);
  }
  set = pieceBoards[QUEEN] & free;
  while (set) {
    Square sq = popLowest(set);
    addTargets(sq, QUEEN, (rookAttacks(sq, occupied) | bishopAttacks(sq, occupied)) & ~own, look(sq, QUEEN), S, st);
  }

  set = pinned & (pieceBoards[BISHOP] | pieceBoards[ROOK] | pieceBoards[QUEEN]);
  while (set) {
    Square sq = popLowest(set);
    int code = pieceAt(sq);
    addTargets(sq, code, pinnedSliderTargets(sq, code, k) & ~own, look(sq, code), S, st);
  }
}

inline void leafStatsOf(int side, Stats &st) {
  if (side == WHITE)
    leafStats<WHITE>(st);
  else
    leafStats<BLACK>(st);
}

// The two tables the count runs over. Each gives a slot for a key, finds the
// statistics kept there, tells the nodes of what it holds and keeps new ones.
// Subtrees too big for the entry's counters, and empty ones, are not kept; a
// count replaces the one its slot held when probed only when it is larger.

// The single-thread table of plain entries, checked against the full key.
struct OwnTable {
  static constexpr bool VERIFIED = false;
  using Slot = Entry *;
  static Slot slot(uint64_t key) { return &table[key & tableMask]; }
  static bool find(Slot e, uint64_t key, uint64_t, Stats &s) {
    if (!e->nodes || e->key != key) return false;
    load(*e, s);
    return true;
  }
  static uint32_t held(Slot e) { return e->nodes; }
  static void keep(Slot e, uint64_t key, uint64_t, uint32_t stored, const Stats &st) {
    if (st.nodes > stored && st.nodes <= UINT32_MAX) store(*e, key, st);
  }
};

// A node of depth >= 2 whose probe missed, statistics added to out. As in the
// leaf count, the children's keys are known before their moves are made: their
// entries are fetched at once, and a child found is added without its move.
template <class Table>
void expand(int side, int depth, int ply, uint64_t key, uint64_t verify, typename Table::Slot entry, Stats &out) {
  uint32_t stored = Table::held(entry);
  MoveList &list = moveStack[ply];
  generateMoves(side, list);
  int n = list[0];
  int flags = stateFlags;
  uint64_t *keys = childKeys[ply];
  int block = ((depth - 1) * 2 + (side ^ 1)) << 10;
  const uint64_t *childBase = &zobrist[block];
  for (int i = 1; i <= n; i++) {
    keys[i] = childBase[flagsAfterMove(list[i], side, flags)] ^ hashKey ^ moveKeyDelta(list[i], side);
    __builtin_prefetch(Table::slot(keys[i]));
  }
  uint64_t placement = Table::VERIFIED ? verifyHash : 0;
  Stats local;
  PositionSnapshot snapshot;
  if (n) saveSnapshot(snapshot, side);
  for (int i = 1; i <= n; i++) {
    typename Table::Slot child = Table::slot(keys[i]);
    uint64_t childPlacement = 0, childVerify = 0;
    if constexpr (Table::VERIFIED) {
      childPlacement = placement ^ placementDelta(verifyKeys, list[i], side);
      childVerify = verifyKeys[block | flagsAfterMove(list[i], side, flags)] ^ childPlacement;
    }
    Stats found;
    if (Table::find(child, keys[i], childVerify, found)) {
      local += found;
      continue;
    }
    uint32_t childStored = Table::held(child);
    makeMove(list[i], side);
    if constexpr (Table::VERIFIED) verifyHash = childPlacement;
    if (depth == 2) {
      Stats leaves;
      leafStatsOf(side ^ 1, leaves);
      Table::keep(child, keys[i], childVerify, childStored, leaves);
      local += leaves;
    } else {
      expand<Table>(side ^ 1, depth - 1, ply + 1, keys[i], childVerify, child, local);
    }
    restoreSnapshot(snapshot, side);
    stateFlags = flags;
    if constexpr (Table::VERIFIED) verifyHash = placement;
  }
  Table::keep(entry, key, verify, stored, local);
  out += local;
}

template <class Table>
void statsNode(int side, int depth, Stats &out) {
  uint64_t key = probeKey(side, depth);
  uint64_t verify = Table::VERIFIED ? verifyKey(side, depth, stateFlags, verifyHash) : 0;
  typename Table::Slot entry = Table::slot(key);
  Stats local;
  if (Table::find(entry, key, verify, local)) {
  } else if (depth <= 1) {
    leafStatsOf(side, local);
    Table::keep(entry, key, verify, Table::held(entry), local);
  } else {
    expand<Table>(side, depth, 0, key, verify, entry, local);
  }
  out += local;
}

}  // namespace

void classifyMove(Move move, int side, Stats &out) {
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
    castlingRook(to, rookFrom, moved);
  }
  if (isPromotion(piece, from, to)) out.promotions++;

  PositionSnapshot snapshot;
  saveSnapshot(snapshot, side);
  int flags = stateFlags;
  moveBoards(move, side);
  stateFlags = flagsAfterMove(move, side, flags);
  Bitboard checkers, pinned;
  checkersAndPins(kingSquare[side ^ 1], side ^ 1, checkers, pinned);
  if (checkers) {
    bool direct = checkers & squareBit[moved];
    int others = popCount(checkers & ~squareBit[moved]);
    int kind = direct ? (others ? DIRECT_DISCOVERED : DIRECT) : (others > 1 ? DOUBLE_DISCOVERED : SINGLE_DISCOVERED);
    countMoves(side ^ 1, replyList);
    (replyList[0] ? out.checks : out.mates)[kind]++;
  }
  restoreSnapshot(snapshot, side);
  stateFlags = flags;
}

void initStatsTable(uint64_t bytes) {
  uint64_t entries = 1;
  while (entries * 2 * sizeof(Entry) <= bytes) entries *= 2;
  std::free(table);
  uint64_t bytesUsed = std::max<uint64_t>(entries * sizeof(Entry), 1 << 21);
  table = (Entry *)std::aligned_alloc(1 << 21, bytesUsed);
  madvise(table, bytesUsed, MADV_HUGEPAGE);
  std::memset((void *)table, 0, bytesUsed);
  tableMask = entries - 1;
}

void countStats(int side, int depth, Stats &out) { statsNode<OwnTable>(side, depth, out); }

bool scaleStats(Stats &s, uint64_t paths) {
  bool over = __builtin_mul_overflow(s.nodes, paths, &s.nodes);
  for (uint64_t *column : {&s.captures, &s.enpassants, &s.castles, &s.promotions})
    *column *= paths;
  for (int i = 0; i < 4; i++) s.checks[i] *= paths, s.mates[i] *= paths;
  return !over;
}

bool countStatsParallel(int side, int depth, bool divide, int threads, const StatsDone &done) {
  std::vector<Stats> results;
  std::vector<int> groupOf;
  auto count = [&results](const Job &job, size_t index, int jobSide, int jobDepth, bool &over) {
    Stats s;
    statsOverflowed = false;
    statsNode<SharedStatsTable>(jobSide, jobDepth, s);
    over = statsOverflowed || !scaleStats(s, job.paths);
    results[index] = s;
    return s.nodes;
  };
  // The jobs of a group are consecutive: each group's sum starts where the
  // one before it ended.
  size_t next = 0;
  auto groupDone = [&](int group, uint64_t, bool overflowed) {
    Stats sum;
    statsOverflowed = overflowed;
    for (; next < results.size() && groupOf[next] == group; next++) sum += results[next];
    return done(group, sum, statsOverflowed);
  };
  return runJobs(side, depth, divide, threads, count, groupDone, nullptr, [&](const std::vector<Job> &jobs) {
    results.assign(jobs.size(), Stats{});
    groupOf.clear();
    for (const Job &job : jobs) groupOf.push_back(job.group);
  });
}
