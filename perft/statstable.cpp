#include "perft/statstable.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "perft/stats.h"

namespace perft {

namespace ownstats {

Bucket *table = nullptr;
uint64_t tableMask = 0;

}  // namespace ownstats

using namespace ownstats;

bool statsTableAllocated() { return table != nullptr; }

bool allocateStatsTable(uint64_t bytes) {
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

}  // namespace perft
