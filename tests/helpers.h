// Shared helpers of the tests: reading positions and naming moves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Every header that takes a position is read before the tests' own position
// is declared, so that no parameter named after it hides it.
#include "attack_reference.h"
#include "common/epd.h"
#include "common/printers.h"
#include "common/startup.h"
#include "common/ucimove.h"
#include "driver/modes.h"
#include "movegen/count.h"
#include "movegen/rules.h"
#include "perft/counter.h"
#include "perft/parallel.h"
#include "perft/stats.h"
#include "perft/statstable.h"
#include "perft/table.h"
#include "perft/walk.h"
#include "position/fen.h"
#include "position/fenwriter.h"
#include "position_state.h"

using namespace perft;

inline constexpr const char *KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A bound for this build: the sanitizers run many times slower, so their
// builds take the smaller one.
template <class T>
constexpr T bySanitizers(T sanitized, T optimised) {
#ifdef PERFT_SANITIZED
  (void)optimised;
  return sanitized;
#else
  (void)sanitized;
  return optimised;
#endif
}

// The position the tests read their FENs into and hand to the code under test.
inline Position pos;

// The tests' counter, set to count on `threads` threads over the shared table
// (which the test allocates), or with 0 on one thread with the classic table.
inline Counter &testCounter(int threads = 0) {
  static Counter counter;
  counter.configure(threads ? threads : 1, 0, threads != 0);
  return counter;
}

// The leaves of position, asked as a front end asks them.
inline CountResult countOf(const Position &position, int depth, int threads = 0) {
  return testCounter(threads).count(position, depth);
}

// Reads a FEN that must be valid into pos; the reading, for its notes.
inline FenReading setFen(const std::string &fen, FenOptions options = {}) {
  FenReading read = readFen(fen.c_str(), options);
  EXPECT_TRUE(read.ok()) << fen << ": " << read.error;
  pos = read.position;
  return read;
}

// Stores count in the shared table, which must be allocated, for each of the
// first `children` positions after a move of side in position, as the count
// of their next `depth` plies: the threaded count then meets them there.
inline void plantSharedCounts(const Position &position, int side, int children, int depth, uint64_t count) {
  MoveList moves;
  generateMoves(position, side, moves);
  for (int i = 0; i < children && i < moves.size(); i++) {
    Position child = position;
    applyMove(child, moves[i], side);
    uint64_t key, verify;
    sharedKeys(child, placementVerifyKey(child), side ^ 1, depth, key, verify);
    storeShared(key, verify, count);
  }
}

inline Square sq(const char *name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// The list of moves from `from` in UCI text, "e2e4 a7a8n", for comparing with
// hand-written ones.
inline std::string coords(const Position &from, const MoveList &list) {
  std::string s;
  for (int i = 0; i < list.size(); i++) {
    if (i) s += ' ';
    s += uciText(from, list[i]);
  }
  return s;
}

struct EpdEntry {
  std::string fen;
  std::vector<uint64_t> counts;  // counts[d - 1] is the published count at depth d
};

// The positions of an EPD file of counts, through the programs' own line
// reader; a line it refuses fails the test.
inline std::vector<EpdEntry> readEpd(const std::string &path) {
  std::vector<EpdEntry> entries;
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    std::string text = epdContent(line);
    if (text.empty()) continue;
    EpdLine e;
    std::string why;
    EXPECT_TRUE(parseEpdLine(text, e, why)) << path << ":" << number << ": " << why;
    EpdEntry entry{e.fen, {}};
    for (int d = 1; d <= MAX_DEPTH; d++) {
      if (!e.listed[d]) continue;
      entry.counts.resize(d);
      entry.counts[d - 1] = e.expected[d];
    }
    entries.push_back(entry);
  }
  return entries;
}
