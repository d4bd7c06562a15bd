// Strict reading of the command lines and input lines of perft-suite and
// perft-split, where a typing error must be refused rather than read as some
// other number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Digits only, no sign or blanks, at most 2^64 - 1.
inline bool readUnsigned(const char *text, uint64_t *value) {
  if (!*text) return false;
  uint64_t v = 0;
  for (const char *p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, (uint64_t)(*p - '0'), &v)) return false;
  }
  *value = v;
  return true;
}

// The same, bounded: false outside lo..hi.
inline bool readBounded(const char *text, uint64_t lo, uint64_t hi, int *value) {
  uint64_t v;
  if (!readUnsigned(text, &v) || v < lo || v > hi) return false;
  *value = (int)v;
  return true;
}

// The fields of a line, split at blanks and tabs.
inline std::vector<std::string> words(const std::string &line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}
