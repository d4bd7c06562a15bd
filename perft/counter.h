// The one owner of every count. A front end (perft's modes, its statistics,
// --perftree, --job, the UCI front end, perft-suite's workers, perft-compare)
// makes one Counter, tells it the threads and the shared table's size, gets
// its tables ready for a position, and asks it for counts: the leaves or the
// statistics of one depth, or below each root move.
//
// The Counter owns the classic table (the count on one thread), the shared
// table and the worker threads (the threaded count), and the statistics' own
// table; nothing else sizes, clears or allocates them. The tables are the
// process's (the walk's table policies are static), so a program makes one
// Counter; a second one shares them, and their locks.
//
// Each count has its own stop (CountStop), which only that count reads. Two
// counts may be asked at once from two threads: a count on one thread and a
// threaded one run side by side, while two of the same kind, which would share
// a table, run one after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "perft/jobs.h"
#include "perft/stats.h"
#include "perft/stop.h"
#include "position/position.h"

namespace perft {

struct CountResult {
  uint64_t leaves = 0;
  bool overflowed = false;  // the count passed 2^64 - 1 and is void
  bool stopped = false;     // ended by its stop before its end, and void (overflowed may be set too)
};

struct RootCount {
  Move move;
  uint64_t count;   // the leaves depth - 1 plies below the move; 1 at depth 1
  bool overflowed;  // the count passed 2^64 - 1 and is void
};

// How a count is asked, besides its position and depth.
struct CountRequest {
  // How far the count is. A threaded count calls it about four times a second
  // from the calling thread; a count on one thread is then counted root move
  // by root move and calls it, on the calling thread, before the first and
  // after each (the root moves as jobs), so that the walk keeps no counter.
  ProgressShown progress;
  // Ends the count when stopped, from any thread: its result is then marked
  // stopped, a divide reports no root move after the stop, and no table keeps
  // what it had counted.
  const CountStop *stop = nullptr;
  // On the calling thread with the classic table, whatever the threads (the
  // foresight of a threaded count's leaves, counted beside it).
  bool oneThread = false;
};

// The memory that `workers` processes, each with the shared table and its
// counting threads' stacks, need, beside the memory available.
struct MemoryNeed {
  uint64_t tableBytes, threads, stackBytes, workers, needBytes, availableBytes;
  // The table fits, but not with the stacks of every thread and worker (a
  // table that does not fit alone is refused by its allocation).
  bool exceedsMemory() const { return tableBytes <= availableBytes && needBytes > availableBytes; }
};

class Counter {
 public:
  // The table a run asks for with --threads alone.
  static constexpr uint64_t DEFAULT_TABLE_BYTES = 1ULL << 30;
  static constexpr uint64_t STATS_TABLE_BYTES = 128ULL << 20;

  // A size asked for (--hash, UCI Hash) rounded down to a power of two, as
  // the shared table's sizes are.
  static uint64_t tableSize(uint64_t askedBytes);
  // The largest shared table.
  static uint64_t largestTable();

  Counter() = default;
  ~Counter();
  Counter(const Counter &) = delete;
  Counter &operator=(const Counter &) = delete;

  // The counts to come: on `threads` threads over a shared table of
  // tableBytes (a power of two) when threads > 1 or tableAsked; otherwise on
  // the calling thread with the classic table. A table already allocated
  // stays until the next allocateTable.
  void configure(int threads, uint64_t tableBytes, bool tableAsked);
  uint64_t tableBytes() const { return sharedBytes; }

  // The threads that pos is counted on, 0 for the count on one thread: 0
  // unless the settings ask for the shared table and pos is within the rules
  // of chess. Outside them the count keys the king squares
  // (kingSquaresHidden, perft/perft.h), which only the count on one thread
  // does, so such a position is counted as without threads.
  int threadsFor(const Position &pos) const;

  // The shared table of the settings, fresh, in place of any other: false,
  // with no table, when the memory cannot be had; memoryNeed says first
  // whether it and the threads' stacks fit.
  MemoryNeed memoryNeed(int workers = 1) const;
  bool allocateTable();
  bool hasTable() const;

  // The tables ready for the counts of a run from pos up to depth, before
  // its timing starts: the shared table (once allocated) fitted to it when pos
  // is counted on threads; else the classic table cleared at its first use by
  // a count deep enough to touch most of it, and cleared again for a position
  // outside the rules once other counts have used it.
  void prepare(const Position &pos, int depth);
  // As prepare, for a position whose counts must meet no entry of the
  // positions counted before (perft-suite's, so that its counts do not depend
  // on which worker counted it): a new generation of the classic table, or the
  // shared table's part cleared where the count can reach. False when the
  // shared table is not allocated and cannot be.
  bool prepareNewPosition(const Position &pos, int depth);
  // The statistics' own table for a count of pos on one thread, allocated at
  // the first call; false when the memory cannot be had.
  bool prepareStats(const Position &pos);
  // Every entry of every table emptied, `clearingThreads` sharing the work.
  void clearTables(int clearingThreads);

  // The leaves `depth` (>= 1) plies below pos, pos.sideToMove to move. A
  // table that was not got ready is made by the count itself (std::bad_alloc
  // when it cannot be had), as it is by every count below.
  CountResult count(const Position &pos, int depth, const CountRequest &request = {});
  // The count below each legal root move, depth >= 1 plies from pos, handed to
  // report in list order as each and all before it are known; report returns
  // false to stop there, and divide then returns false (as it does when the
  // count's stop ended it).
  bool divide(const Position &pos, int depth, const std::function<bool(const RootCount &)> &report,
              const CountRequest &request = {});

  // The same for the statistics; at depth 1 each root row is the move
  // itself, classified, on the calling thread.
  StatsResult countStats(const Position &pos, int depth, const CountRequest &request = {});
  bool divideStats(const Position &pos, int depth, const std::function<bool(const RootStats &)> &report,
                   const CountRequest &request = {});

 private:
  template <class Tally>
  typename Tally::Result countWhole(const Position &pos, int depth, const CountRequest &request);
  template <class Tally, class Report>
  bool countDivided(const Position &pos, int depth, const Report &report, const CountRequest &request);
  // The tables a count needs, made here when the front end did not get them
  // ready (std::bad_alloc when they cannot be had), under the count's lock.
  bool allocateTableNow();
  void haveSharedTable();
  void haveOneThreadTable(bool classic);

  int threadCount = 1;
  uint64_t sharedBytes = DEFAULT_TABLE_BYTES;
  bool sharedAsked = false;
  // What belongs to the process's tables, whichever Counter uses them: the
  // Counter that allocated the shared table (and frees it), the part of it
  // that may hold entries of an earlier position (prepareNewPosition: none in
  // a fresh mapping), whether a count has used the classic table, and one
  // count at a time on the tables of one thread, one on the threads.
  static inline Counter *tableOwner = nullptr;
  static inline uint64_t touchedBytes = 0;
  static inline bool classicUsed = false;
  static inline std::mutex oneThreadCounts, threadedCounts;
};

}  // namespace perft
