// Strict reading of the command lines and input lines of perft-suite and
// perft-split, where a typing error must be refused rather than read as some
// other number, and the texts that quote them in messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/printable.h"
#include "position/types.h"

namespace perft {

// The digits at the start of text, at least one, as a number of at most
// 2^64 - 1; *end is set to the first character after them.
inline bool readDigits(const char *text, const char **end, uint64_t *value) {
  const char *p = text;
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, (uint64_t)(*p - '0'), &v)) return false;
  *value = v;
  *end = p;
  return true;
}

// Digits only, no sign or blanks, at most 2^64 - 1.
inline bool readUnsigned(const char *text, uint64_t *value) {
  const char *end;
  return readDigits(text, &end, value) && !*end;
}

// The same, bounded: false outside lo..hi.
inline bool readBounded(const char *text, uint64_t lo, uint64_t hi, int *value) {
  uint64_t v;
  if (!readUnsigned(text, &v) || v < lo || v > hi) return false;
  *value = (int)v;
  return true;
}

// The one strict reader of a depth, on a command line or an input line:
// digits only, from lo (0 or 1) to MAX_DEPTH. perft's own DEPTH argument is
// read leniently instead, as "%d" reads (readDepth in common/startup.h).
inline bool readDepthValue(const char *text, int lo, int *depth) { return readBounded(text, lo, MAX_DEPTH, depth); }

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

// The line without white space at either end.
inline std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r\n\v\f");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(a, b - a + 1);
}

// A quoted input cut to 40 characters, "..." marking the cut, made printable.
inline std::string clip(const std::string &s) { return printable(s.size() > 40 ? s.substr(0, 40) + "..." : s); }

// The refusal of a command line: the message and where the usage is; exit status 2.
inline int usageError(const char *tool, const std::string &message) {
  std::fprintf(stderr, "%s: %s\n(%s --help shows the usage)\n", tool, printable(message).c_str(), tool);
  return 2;
}

}  // namespace perft
