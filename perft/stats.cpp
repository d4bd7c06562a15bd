// The statistics count: the walk of every count (perft/search.h) with the
// statistics as its tally. A node one ply above the leaves classifies its
// moves without making most of them: the moves that cannot give check and are
// no en-passant capture, castling or promotion are counted in bulk by target
// sets (captures by their intersection with the enemy's pieces), and only the
// others are made, to see which pieces give check and whether the reply count
// is zero.
#include "perft/stats.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "movegen/rules.h"
#include "perft/search.h"
#include "perft/statstable.h"
#include "perft/walk.h"

const char *const statsColumnNames[STATS_COLUMNS] = {
    "nodes",         "captures",      "enpassants",   "castles",
    "promotions",    "direct_checks", "single_discovered_checks",
    "direct_discovered_checks",      "double_discovered_checks",
    "total_checks",  "direct_mates",  "single_discovered_mates",
    "direct_discovered_mates",       "double_discovered_mates",
    "total_mates"};

void addStats(Stats &sum, const Stats &o, bool &overflowed) {
  if (__builtin_add_overflow(sum.nodes, o.nodes, &sum.nodes)) overflowed = true;
  sum.captures += o.captures;
  sum.enpassants += o.enpassants;
  sum.castles += o.castles;
  sum.promotions += o.promotions;
  for (int i = 0; i < 4; i++) {
    sum.checks[i] += o.checks[i];
    sum.mates[i] += o.mates[i];
  }
}

bool scaleStats(Stats &s, uint64_t paths) {
  bool over = __builtin_mul_overflow(s.nodes, paths, &s.nodes);
  for (uint64_t *column : {&s.captures, &s.enpassants, &s.castles, &s.promotions})
    *column *= paths;
  for (int i = 0; i < 4; i++) s.checks[i] *= paths, s.mates[i] *= paths;
  return !over;
}

void statsColumns(const Stats &s, uint64_t out[STATS_COLUMNS]) {
  uint64_t values[STATS_COLUMNS] = {s.nodes,     s.captures,  s.enpassants, s.castles,       s.promotions,
                                    s.checks[0], s.checks[1], s.checks[2],  s.checks[3],     s.totalChecks(),
                                    s.mates[0],  s.mates[1],  s.mates[2],   s.mates[3],      s.totalMates()};
  for (int i = 0; i < STATS_COLUMNS; i++) out[i] = values[i];
}

namespace {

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

inline void findCheckSquares(const Position &pos, int side, CheckSquares &cs) {
  Square ek = pos.kingSquare[side ^ 1];
  Bitboard own = pos.colourBoards[side];
  Bitboard orthogonal = own & (pos.pieceBoards[ROOK] | pos.pieceBoards[QUEEN]);
  Bitboard diagonal = own & (pos.pieceBoards[BISHOP] | pos.pieceBoards[QUEEN]);
  int rankI = rankIndex(pos.occupied, ek), fileI = fileIndex(pos.occupied, ek);
  int diagI = diagIndex(pos.occupied, ek), antiI = antiDiagIndex(pos.occupied, ek);
  Bitboard rookFromK = lineTable[RANK_ATTACKS][ek][rankI] | lineTable[FILE_ATTACKS][ek][fileI];
  Bitboard bishopFromK = lineTable[DIAG_ATTACKS][ek][diagI] | lineTable[ANTI_ATTACKS][ek][antiI];
  cs.to[PAWN] = pawnAttacks[side ^ 1][ek];
  cs.to[KNIGHT] = knightAttacks[ek];
  cs.to[BISHOP] = bishopFromK;
  cs.to[ROOK] = rookFromK;
  cs.to[QUEEN] = rookFromK | bishopFromK;
  cs.to[KING] = cs.to[0] = cs.to[ENPASSANT] = 0;
  // Own pieces alone between the king and an own slider of the line's kind:
  // the slider is the second piece seen from the king.
  cs.discoverers = 0;
  Bitboard candidates = (lineTable[RANK_XRAY][ek][rankI] | lineTable[FILE_XRAY][ek][fileI]) & orthogonal;
  while (candidates) cs.discoverers |= rookFromK & rookAttacks(popLowest(candidates), pos.occupied) & own;
  candidates = (lineTable[DIAG_XRAY][ek][diagI] | lineTable[ANTI_XRAY][ek][antiI]) & diagonal;
  while (candidates) cs.discoverers |= bishopFromK & bishopAttacks(popLowest(candidates), pos.occupied) & own;
}

// A generated move that must be made to be classified.
inline bool mustMake(Move m, const CheckSquares &cs) {
  return (m & PROMOTION_MASK) || moveCaptured(m) == ENPASSANT || (cs.discoverers & squareBit[moveFrom(m)]) ||
         (cs.to[movePiece(m)] & squareBit[moveTo(m)]);
}

// The move made in pos and classified as one leaf; replies is the list the
// reply count of a check may use.
void classify(Position &pos, Move move, int side, Stats &out, int *replies) {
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
  saveSnapshot(pos, snapshot, side);
  int flags = pos.stateFlags;
  moveBoards(pos, move, side);
  pos.stateFlags = flagsAfterMove(move, side, flags);
  Bitboard checkers, pinned;
  checkersAndPins(pos, pos.kingSquare[side ^ 1], side ^ 1, checkers, pinned);
  if (checkers) {
    bool direct = checkers & squareBit[moved];
    int others = popCount(checkers & ~squareBit[moved]);
    int kind = direct ? (others ? DIRECT_DISCOVERED : DIRECT) : (others > 1 ? DOUBLE_DISCOVERED : SINGLE_DISCOVERED);
    (countMoves(pos, side ^ 1, replies) ? out.checks : out.mates)[kind]++;
  }
  restoreSnapshot(pos, snapshot, side);
  pos.stateFlags = flags;
}

// The statistics of the moves of S in pos, each a leaf: the legal move
// counter's rules, with the target sets split as above. evasions and replies
// are lists with room for the moves of pos and of the positions after it.
template <int S>
class LeafClassifier {
 public:
  LeafClassifier(Position &position, Stats &stats, int *evasionList, int *replyList)
      : pos(position), st(stats), evasions(evasionList), replies(replyList) {}

  void run() {
    Square k = pos.kingSquare[S];
    Bitboard pinned;
    bool inCheck = evadeIfInCheck(pos, S, k, pinned, evasions);
    findCheckSquares(pos, S, cs);
    if (inCheck) return addEvasions();
    Bitboard own = pos.colourBoards[S];
    Bitboard kingTargets = kingAttacks[k] & ~own;
    Bitboard safe = safeSquares(pos, kingTargets, S);
    addTargets(k, KING, safe);
    addPawns(k, pinned);
    addPieces(k, own & ~pinned, pinned, kingTargets, safe);
  }

 private:
  void add(Move m) { classify(pos, m, S, st, replies); }

  void addEvasions() {
    for (int i = 1; i <= evasions[0]; i++) {
      Move m = evasions[i];
      if (mustMake(m, cs)) {
        add(m);
      } else {
        st.nodes++;
        st.captures += moveCaptured(m) != 0;
      }
    }
  }

  // The targets a move from sq must be made to be classified on: all of them
  // when it may uncover a check, otherwise those the piece checks from.
  Bitboard lookAt(Square sq, int piece) const { return (cs.discoverers & squareBit[sq]) ? ~0ULL : cs.to[piece]; }

  // Moves of `piece` from one square onto targets: those onto lookAt are made
  // one by one, the others counted in bulk.
  void addTargets(Square from, int piece, Bitboard targets) {
    Bitboard enemy = pos.colourBoards[S ^ 1];
    Bitboard look = lookAt(from, piece) & targets;
    Bitboard rest = targets ^ look;
    st.nodes += popCount(rest);
    st.captures += popCount(rest & enemy);
    while (look) {
      Square t = popLowest(look);
      add(encodeMove(from, t, S, piece, (enemy & squareBit[t]) ? pieceAt(pos, t) : NO_PIECE));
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
  // are shifted the same way to find their targets. Pinned pawns are few: each
  // of their moves is made.
  void addPawns(Square k, Bitboard pinned) {
    Bitboard enemy = pos.colourBoards[S ^ 1];
    Bitboard pawns = pos.pieceBoards[PAWN] & pos.colourBoards[S] & ~pinned;
    Bitboard uncovering = pawns & cs.discoverers;
    auto [push1, push2, westward, eastward] = pawnSetTargets<S>(pawns, ~pos.occupied, enemy);
    auto pawnTargets = [&](Bitboard targets, int shift, bool capture) {
      int back = S == WHITE ? shift : -shift;  // to - back is the from-square
      Bitboard look = targets & (cs.to[PAWN] | forward<S>(uncovering, shift) | LAST_RANK[S]);
      Bitboard rest = targets ^ look;
      st.nodes += popCount(rest);
      if (capture) st.captures += popCount(rest);
      while (look) {
        Square t = popLowest(look);
        addPawnMove(t - back, t, capture ? pieceAt(pos, t) : NO_PIECE);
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

  void addPieces(Square k, Bitboard free, Bitboard pinned, Bitboard kingTargets, Bitboard safe) {
    Bitboard own = pos.colourBoards[S];
    forEachPiece(pos, free, pinned, k, [&](Square sq, int piece, Bitboard attacks, bool freeRook) {
      addTargets(sq, piece, attacks & ~own);
      if (freeRook && (pos.stateFlags & castleRightsOf(S)))
        if (Move castling = castlingThrough(pos, sq, S, kingTargets, safe)) add(castling);
    });
  }

  Position &pos;
  Stats &st;
  int *evasions, *replies;
  CheckSquares cs;
};

// The statistics of the leaves one ply below pos.
void leafStats(Position &pos, int side, Stats &st, int *evasions, int *replies) {
  if (side == WHITE)
    LeafClassifier<WHITE>(pos, st, evasions, replies).run();
  else
    LeafClassifier<BLACK>(pos, st, evasions, replies).run();
}

// The statistics as the walk's tally.
struct StatsTally {
  using Value = Stats;
  static Stats leafParent(CountState &s, int side) {
    Stats st;
    leafStats(s.pos, side, st, s.leafList(), s.replyList());
    return st;
  }
  static void add(CountState &s, Stats &sum, const Stats &v) { addStats(sum, v, s.overflowed); }
};

// The single-thread table of plain entries, checked against the full key. A
// count replaces the one its slot held when probed only when it is larger;
// subtrees too big for the entry's counters, and empty ones, are not kept.
struct OwnStatsTable : PlainTable {
  static constexpr bool DROPS_UNUSABLE_EP = true;
  using Slot = Entry *;
  using Stored = uint32_t;
  static Slot slot(uint64_t key) { return &table[key & tableMask]; }
  static bool find(Slot e, uint64_t key, uint64_t, Stats &s, Stored &stored) {
    stored = e->nodes;
    if (!e->nodes || e->key != key) return false;
    load(*e, s);
    return true;
  }
  static void keep(Slot e, uint64_t key, uint64_t, Stored stored, const Stats &st) {
    if (st.nodes > stored && st.nodes <= UINT32_MAX) store(*e, key, st);
  }
};

// The statistics of one job of the threaded count, times its paths.
StatsResult countJob(const Job &job, CountState &state, int side, int depth) {
  state.start(job.board, depth);
  state.placement = placementVerifyKey(state.pos);
  Stats s = Walk<SharedStatsTable, StatsTally>::count(state, side, depth);
  bool over = state.overflowed || !scaleStats(s, job.paths);
  return {s, over};
}

// The statistics on threads, one result per group handed to done in order.
bool countStatsParallel(const Position &pos, int side, int depth, bool divide, const ThreadedCount &threaded,
                        const std::function<bool(int group, const StatsResult &)> &done) {
  std::vector<StatsResult> results;
  std::vector<int> groupOf;
  auto count = [&results](const Job &job, size_t index, CountState &state, int jobSide, int jobDepth, bool &over) {
    results[index] = countJob(job, state, jobSide, jobDepth);
    over = results[index].overflowed;
    return results[index].stats.nodes;
  };
  // The jobs of a group are consecutive: each group's sum starts where the
  // one before it ended.
  size_t next = 0;
  auto groupDone = [&](int group, uint64_t, bool overflowed) {
    StatsResult sum{{}, overflowed};
    for (; next < results.size() && groupOf[next] == group; next++)
      addStats(sum.stats, results[next].stats, sum.overflowed);
    return done(group, sum);
  };
  return runJobs(pos, side, depth, divide, threaded.threads, count, groupDone, threaded.progress,
                 [&](const std::vector<Job> &jobs) {
    results.assign(jobs.size(), StatsResult{});
    groupOf.clear();
    for (const Job &job : jobs) groupOf.push_back(job.group);
  });
}

// The statistics of the state's position on the calling thread.
StatsResult countStatsHere(CountState &state, int side, int depth) {
  Stats s = Walk<OwnStatsTable, StatsTally>::count(state, side, depth);
  return {s, state.overflowed};
}

}  // namespace

void classifyMove(Position &pos, Move move, int side, Stats &out) {
  MoveList replies;
  classify(pos, move, side, out, replies);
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

StatsResult countStatsDepth(const Position &pos, int side, int depth, const ThreadedCount *threaded) {
  if (threaded) {
    StatsResult result{};
    countStatsParallel(pos, side, depth, false, *threaded, [&](int, const StatsResult &r) {
      result = r;
      return true;
    });
    return result;
  }
  CountState &state = threadCountState();
  state.start(pos, depth);
  return countStatsHere(state, side, depth);
}

bool divideStats(const Position &pos, int side, int depth, const std::function<bool(const RootStats &)> &report,
                 const ThreadedCount *threaded) {
  Position root = pos;
  if (threaded && depth > 1) {
    MoveList roots;
    generateMoves(root, side, roots);
    return countStatsParallel(root, side, depth, true, *threaded, [&](int group, const StatsResult &r) {
      return report({roots[group + 1], r});
    });
  }
  CountState &state = threadCountState();
  auto below = [&](Move move) {
    RootStats row{move, {{}, false}};
    if (depth > 1) {
      state.start(root, depth - 1);
      row.result = countStatsHere(state, side ^ 1, depth - 1);
    }
    return row;
  };
  // A leaf at the root is the move itself, classified with the position
  // before it.
  auto classified = [&](RootStats row) {
    if (depth == 1) classifyMove(root, row.move, side, row.result.stats);
    return report(row);
  };
  return forEachRootMove(root, side, below, classified);
}
