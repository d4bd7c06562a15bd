#include "perft/statscolumns.h"

#include <initializer_list>

namespace perft {

const char *const statsColumnNames[STATS_COLUMNS] = {
    "nodes",         "captures",      "enpassants",   "castles",
    "promotions",    "direct_checks", "single_discovered_checks",
    "direct_discovered_checks",      "double_discovered_checks",
    "total_checks",  "direct_mates",  "single_discovered_mates",
    "direct_discovered_mates",       "double_discovered_mates",
    "total_mates"};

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

}  // namespace perft
