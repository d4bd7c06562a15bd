// The statistics count: the walk of every count (perft/search.h) with the
// statistics as its tally. A node one ply above the leaves classifies its
// moves without making most of them: the moves are counted in bulk by target
// sets (captures by their intersection with the enemy's pieces), the checks
// among them found from the squares each piece kind checks from and the
// pieces that uncover a line to the enemy king; a check is made only to see
// whether any reply is left, and only the rare moves (en-passant captures,
// pinned pawns' moves, castlings that may check) are made and classified
// whole.
#include "perft/stats.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "movegen/rules.h"
#include "perft/perft.h"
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

// One cache line: two small entries or one large one. Most subtrees have
// fewer than 2^16 leaves (every leaf parent's), and a small entry keeps one in
// half the line: word 0 holds the probe key's bits 16-63 over the nodes, words
// 1-3 the twelve other columns in 16 bits each. A key's small entry is the half
// its bit 63 names, a bit above any bucket index. A large entry, of a subtree
// of fewer than 2^32 leaves, fills the line: word 0 the key's bits 16-63 over
// zero, then the thirteen columns in 32 bits each. An empty half is zero.
struct alignas(64) Bucket {
  uint64_t w[8];
};

constexpr uint64_t SMALL_NODES = 0xffff;
constexpr uint64_t KEY_BITS = ~SMALL_NODES;

// Aligned to 2 MiB so that the kernel can back it with huge pages: every probe
// is a random access.
Bucket *table = nullptr;
uint64_t tableMask = 0;

inline bool isLarge(const uint64_t *w) { return w[0] && !(w[0] & SMALL_NODES); }

inline uint64_t pair16(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return a | b << 16 | c << 32 | d << 48; }
inline uint64_t pair32(uint64_t low, uint64_t high) { return low | high << 32; }

inline void loadSmall(const uint64_t *h, Stats &s) {
  auto column = [h](int word, int i) { return (h[word] >> (16 * i)) & 0xffff; };
  s.nodes = h[0] & SMALL_NODES;
  s.captures = column(1, 0), s.enpassants = column(1, 1), s.castles = column(1, 2), s.promotions = column(1, 3);
  for (int i = 0; i < 4; i++) s.checks[i] = column(2, i), s.mates[i] = column(3, i);
}

inline void storeSmall(uint64_t *h, uint64_t key, const Stats &s) {
  h[0] = (key & KEY_BITS) | s.nodes;
  h[1] = pair16(s.captures, s.enpassants, s.castles, s.promotions);
  h[2] = pair16(s.checks[0], s.checks[1], s.checks[2], s.checks[3]);
  h[3] = pair16(s.mates[0], s.mates[1], s.mates[2], s.mates[3]);
}

inline void loadLarge(const uint64_t *w, Stats &s) {
  auto low = [](uint64_t x) { return x & 0xffffffff; };
  s.nodes = low(w[1]), s.captures = w[1] >> 32, s.enpassants = low(w[2]), s.castles = w[2] >> 32;
  s.promotions = low(w[3]), s.checks[0] = w[3] >> 32, s.checks[1] = low(w[4]), s.checks[2] = w[4] >> 32;
  s.checks[3] = low(w[5]), s.mates[0] = w[5] >> 32, s.mates[1] = low(w[6]), s.mates[2] = w[6] >> 32;
  s.mates[3] = low(w[7]);
}

inline void storeLarge(uint64_t *w, uint64_t key, const Stats &s) {
  w[0] = key & KEY_BITS;
  w[1] = pair32(s.nodes, s.captures), w[2] = pair32(s.enpassants, s.castles);
  w[3] = pair32(s.promotions, s.checks[0]), w[4] = pair32(s.checks[1], s.checks[2]);
  w[5] = pair32(s.checks[3], s.mates[0]), w[6] = pair32(s.mates[1], s.mates[2]);
  w[7] = s.mates[3];
}

// Where a move of side can give check against the enemy king on king: a move
// of piece code p onto a square of to[p] attacks the king from there, and a
// move from a square of discoverers off the line it shares with the king opens
// that line for one of side's sliders. Both are read before the move; a
// slider's own from-square cannot lie between its target and the king, since
// it would then give check already.
struct CheckSquares {
  Bitboard to[8];
  Bitboard discoverers;
  Square king;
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
  cs.king = ek;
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

// The whole line through two squares that share one.
inline Bitboard lineThrough(Square a, Square b) {
  switch (directionClass(a, b)) {
    case ALONG_RANK: return rankLine(a);
    case ALONG_FILE: return fileLine(a);
    case ALONG_DIAG: return diagMask[a];
    default: return antiDiagMask[a];
  }
}

// Whether the king of side, in check, can step out of it.
inline bool kingEscapes(const Position &pos, int side) {
  Square k = pos.kingSquare[side];
  Bitboard lifted = pos.occupied ^ squareBit[k];
  for (Bitboard t = kingAttacks[k] & ~pos.colourBoards[side]; t;)
    if (!isAttacked(pos, popLowest(t), side, lifted)) return true;
  return false;
}

// Whether side, in check, has a legal move: most often its king steps out of
// check at once, and otherwise the counter's evasions decide. list has room
// for the position's moves.
inline bool hasReply(const Position &pos, int side, int *list) {
  return kingEscapes(pos, side) || countMoves(pos, side, list) != 0;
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
    (hasReply(pos, side ^ 1, replies) ? out.checks : out.mates)[kind]++;
  }
  restoreSnapshot(pos, snapshot, side);
  pos.stateFlags = flags;
}

// The statistics of the moves of S in pos, each a leaf: the legal move
// counter's rules, with the target sets split as above. Most moves are
// counted in bulk; a move that gives check is known to from the sets, and is
// made only to see whether it mates. En-passant captures, pinned pawns' moves
// and castlings that may check are made and classified whole.
// evasions and replies are lists with room for the moves of pos and of the
// positions after it.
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
    Bulk bulk;
    addTargets(bulk, k, KING, safe);
    addPawns(bulk, k, pinned);
    addPieces(bulk, k, own & ~pinned, pinned, kingTargets, safe);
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

  void add(Move m) { classify(pos, m, S, st, replies); }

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
    pos.stateFlags = flagsAfterMove(m, S, flags);
    bool reply = countMoves(pos, S ^ 1, replies) != 0;
    pos.stateFlags = flags;
    return reply;
  }

  void addEvasions() {
    Bulk bulk;
    for (int i = 1; i <= evasions[0]; i++) {
      Move m = evasions[i];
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
  // the king's rank; the others are counted without being made.
  void addCastling(Bulk &bulk, Move m) {
    int rookFrom, rookTo;
    castlingRook(moveTo(m), rookFrom, rookTo);
    Square ek = cs.king;
    if ((squareBit[rookTo] & (rankLine(ek) | fileLine(ek))) ||
        ((squareBit[moveFrom(m)] | squareBit[rookFrom]) & (cs.discoverers | rankLine(ek)))) {
      add(m);
    } else {
      bulk.nodes++;
      bulk.castles++;
    }
  }

  void addPieces(Bulk &bulk, Square k, Bitboard free, Bitboard pinned, Bitboard kingTargets, Bitboard safe) {
    Bitboard own = pos.colourBoards[S];
    forEachPiece(pos, free, pinned, k, [&](Square sq, int piece, Bitboard attacks, bool freeRook) {
      addTargets(bulk, sq, piece, attacks & ~own);
      if (freeRook && (pos.stateFlags & castleRightsOf(S)))
        if (Move castling = castlingThrough(pos, sq, S, kingTargets, safe)) addCastling(bulk, castling);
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

// The single-thread table, its entries checked against the whole key (the
// bucket index and bits 16-63). A count replaces the one its slot held when
// probed only when it is larger: a small entry its half, a large one the whole
// bucket, so that a small count never replaces a large one. Subtrees too big
// for a large entry, and empty ones, are not kept, and neither is a large one
// whose key has no bit above 15 set, which would read as empty.
struct OwnStatsTable : PlainTable {
  static constexpr bool DROPS_UNUSABLE_EP = true;
  using Slot = uint64_t *;
  using Stored = uint32_t;
  static Slot slot(uint64_t key) { return table[key & tableMask].w; }
  static uint64_t *half(Slot b, uint64_t key) { return b + 4 * (key >> 63); }
  static bool find(Slot b, uint64_t key, uint64_t, Stats &s, Stored &stored) {
    if (isLarge(b)) {
      stored = (uint32_t)b[1];
      if ((b[0] ^ key) & KEY_BITS) return false;
      loadLarge(b, s);
      return true;
    }
    const uint64_t *h = half(b, key);
    stored = h[0] & SMALL_NODES;
    if (!stored || ((h[0] ^ key) & KEY_BITS)) return false;
    loadSmall(h, s);
    return true;
  }
  static void keep(Slot b, uint64_t key, uint64_t, Stored stored, const Stats &st) {
    if (st.nodes <= stored || st.nodes > UINT32_MAX) return;
    if (st.nodes > SMALL_NODES) {
      if (key & KEY_BITS) storeLarge(b, key, st);
    } else if (!isLarge(b)) {
      storeSmall(half(b, key), key, st);
    }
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

// The statistics of the state's position on the calling thread; with
// keyKingSquares, as countClassic's.
StatsResult countStatsHere(CountState &state, int side, int depth, bool keyKingSquares) {
  uint64_t salt = keyKingSquares ? kingSquaresKey(state.pos) : 0;
  state.pos.hashKey ^= salt;
  Stats s = keyKingSquares ? Walk<KingSquaresKeyed<OwnStatsTable>, StatsTally>::count(state, side, depth)
                           : Walk<OwnStatsTable, StatsTally>::count(state, side, depth);
  state.pos.hashKey ^= salt;
  return {s, state.overflowed};
}

}  // namespace

void classifyMove(Position &pos, Move move, int side, Stats &out) {
  MoveList replies;
  classify(pos, move, side, out, replies);
}

bool initStatsTable(uint64_t bytes) {
  uint64_t entries = 1;
  while (entries * 2 * sizeof(Bucket) <= bytes) entries *= 2;
  std::free(table);
  tableMask = 0;
  uint64_t bytesUsed = std::max<uint64_t>(entries * sizeof(Bucket), 1 << 21);
  table = (Bucket *)std::aligned_alloc(1 << 21, bytesUsed);
  if (!table) return false;
  madvise(table, bytesUsed, MADV_HUGEPAGE);
  std::memset((void *)table, 0, bytesUsed);
  tableMask = entries - 1;
  return true;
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
  return countStatsHere(state, side, depth, kingSquaresHidden(pos, side));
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
  bool keyKingSquares = kingSquaresHidden(pos, side);
  auto below = [&](Move move) {
    RootStats row{move, {{}, false}};
    if (depth > 1) {
      state.start(root, depth - 1);
      row.result = countStatsHere(state, side ^ 1, depth - 1, keyKingSquares);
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
