// The castling rules of the games read: the kept values and their salt.
#include "position/castling.h"

#include <map>
#include <memory>
#include <mutex>

#include "position/zobrist.h"

namespace perft {

namespace {

// The squares of the four rights and the reading decide every other field,
// so they name a set of rules: 6 bits for each square, the reading on top.
uint64_t rulesName(const CastlingRules &rules) {
  uint64_t name = rules.chess960;
  for (int c = 0; c < 2; c++)
    for (int w = 0; w < 2; w++) {
      const CastlingRight &r = rules.rights[c][w];
      name = name << 12 | (uint64_t)r.king << 6 | (uint64_t)r.rook;
    }
  return name;
}

std::mutex keptLock;
// Never freed nor moved: positions anywhere in the process point into it.
std::map<uint64_t, std::unique_ptr<const CastlingRules>> kept;

}  // namespace

const CastlingRules *keepCastlingRules(const CastlingRules &rules) {
  uint64_t name = rulesName(rules);
  if (name == rulesName(STANDARD_CASTLING)) return &STANDARD_CASTLING;
  std::lock_guard<std::mutex> guard(keptLock);
  std::unique_ptr<const CastlingRules> &slot = kept[name];
  if (!slot) {
    auto made = std::make_unique<CastlingRules>(rules);
    made->hashSalt = castlingSalt(rules, zobrist);
    slot = std::move(made);
  }
  return slot.get();
}

uint64_t castlingSalt(const CastlingRules &rules, const uint64_t *keys) {
  uint64_t salt = 0;
  for (int c = 0; c < 2; c++)
    for (int w = 0; w < 2; w++) {
      Square rook = rules.rights[c][w].rook;
      if (rook != castlingCorner(c, w)) salt ^= keys[(c * 8 + NO_PIECE) * 64 + w * 8 + (rook & 7)];
    }
  return salt;
}

}  // namespace perft
