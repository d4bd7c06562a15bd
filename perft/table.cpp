// Storage of the shared table: one anonymous mapping on a 2 MiB boundary, so
// that the kernel can back it with huge pages (every probe is a random access,
// and with 4 KiB pages most of them would miss the TLB as well).
#include "perft/table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "position/castling.h"

namespace perft {

SharedTable sharedTable;

namespace {

constexpr KeyTable splitmix64Keys() {
  KeyTable t{};
  uint64_t x = 0;
  for (int n = 0; n < ZOBRIST_KEYS; n++) {
    x += 0x9e3779b97f4a7c15ULL;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    t.keys[n] = z ^ (z >> 31);
  }
  return t;
}

constexpr uint64_t HUGE_PAGE = 1ULL << 21;

void *mapping;
uint64_t mappingBytes;
// The largest part of the table in use since it was allocated (the whole at
// first) or cleared: the part that may hold entries.
uint64_t usedBytes;

// The whole table: the mapping less the room kept to align its start.
uint64_t allocatedBytes() { return mapping ? mappingBytes - HUGE_PAGE : 0; }

}  // namespace

alignas(64) constinit const KeyTable verifyTable = splitmix64Keys();

uint64_t placementVerifyKey(const Position &pos) {
  uint64_t key = castlingSalt(*pos.castling, verifyKeys);
  for (int c = 0; c < 2; c++)
    for (int p : {PAWN, KNIGHT, KING, BISHOP, ROOK, QUEEN})
      for (Bitboard set = pos.pieceBoards[p] & pos.colourBoards[c]; set;) key ^= verifyKeys[(c * 8 + p) * 64 + popLowest(set)];
  return key;
}

void freeSharedTable() {
  if (mapping) munmap(mapping, mappingBytes);
  mapping = nullptr;
  usedBytes = 0;
  sharedTable = SharedTable{};
}

uint64_t memoryAvailable() {
  uint64_t physical = (uint64_t)sysconf(_SC_PHYS_PAGES) * (uint64_t)sysconf(_SC_PAGESIZE);
  FILE *info = std::fopen("/proc/meminfo", "r");
  if (!info) return physical;
  char line[256];
  unsigned long long kib = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, info)) found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
  std::fclose(info);
  return found && kib * 1024 < physical ? kib * 1024 : physical;
}

bool allocateSharedTable(uint64_t bytes) {
  freeSharedTable();
  // More than the memory available would only end in the kernel killing the
  // process as the count fills the table, or in the system swapping.
  if (bytes < BUCKET_BYTES || bytes > MAX_TABLE_BYTES || (bytes & (bytes - 1)) || bytes > memoryAvailable())
    return false;
  uint64_t length = bytes + HUGE_PAGE;
  void *p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  mapping = p;
  mappingBytes = length;
  uintptr_t start = ((uintptr_t)p + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1);
  madvise((void *)start, bytes, MADV_HUGEPAGE);
  sharedTable.words = (std::atomic<uint64_t> *)start;
  sharedTable.bucketMask = bytes / BUCKET_BYTES - 1;
  sharedTable.bytes = bytes;
  usedBytes = bytes;
  return true;
}

void useSharedTablePart(uint64_t bytes) {
  if (!sharedTable.words) return;
  if (bytes > allocatedBytes()) bytes = allocatedBytes();
  if (bytes < BUCKET_BYTES) bytes = BUCKET_BYTES;
  sharedTable.bucketMask = bytes / BUCKET_BYTES - 1;
  sharedTable.bytes = bytes;
  if (bytes > usedBytes) usedBytes = bytes;
}

void clearSharedTable(int threads) {
  clearSharedTablePart(usedBytes, threads);
  usedBytes = sharedTable.bytes;
}

void clearSharedTablePart(uint64_t bytes, int threads) {
  std::atomic<uint64_t> *words = sharedTable.words;
  uint64_t count = std::min(bytes, allocatedBytes()) / 8;
  // Every thread clears a slice: the first touch of each page is the kernel's
  // work, and a table of many GiB takes seconds on one core.
  if (threads < 1) threads = 1;
  auto clear = [words, count, threads](int t) {
    uint64_t begin = count * t / threads, end = count * (t + 1) / threads;
    for (uint64_t i = begin; i < end; i++) new (&words[i]) std::atomic<uint64_t>(0);
  };
  // The slices of threads that cannot be started are cleared here.
  std::vector<std::thread> workers;
  int t = 1;
  try {
    for (; t < threads; t++) workers.emplace_back(clear, t);
  } catch (const std::system_error &) {
  }
  for (int rest = t; rest < threads; rest++) clear(rest);
  clear(0);
  for (std::thread &w : workers) w.join();
}

}  // namespace perft
