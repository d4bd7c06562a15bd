// The line reader.
#include "common/lines.h"

#include <cerrno>
#include <cstring>

namespace perft {

bool forEachLine(FILE *in, const std::function<void(int, const std::string &)> &take, std::string &why) {
  std::string line;
  int number = 0;
  errno = 0;
  for (int c; (c = getc_unlocked(in)) != EOF;) {
    line += (char)c;
    if (c == '\n') {
      take(++number, line);
      line.clear();
    } else if (line.size() >= MAX_LINE_BYTES) {
      why = "line " + std::to_string(number + 1) + " is longer than " + std::to_string(MAX_LINE_BYTES) + " bytes";
      return false;
    }
  }
  if (std::ferror(in)) {
    why = std::strerror(errno ? errno : EIO);
    return false;
  }
  if (!line.empty()) take(++number, line);
  return true;
}

bool forEachCommand(FILE *in, const std::function<bool(const std::string &, bool)> &take, std::string &why) {
  std::string line;
  bool skipping = false;
  errno = 0;
  for (int c; (c = getc_unlocked(in)) != EOF;) {
    if (!skipping) line += (char)c;
    if (c == '\n') {
      if (!take(line, skipping)) return true;
      line.clear();
      skipping = false;
    } else if (!skipping && line.size() >= MAX_COMMAND_BYTES) {
      line.resize(256);
      skipping = true;
    }
  }
  if (std::ferror(in)) {
    why = std::strerror(errno ? errno : EIO);
    return false;
  }
  if (!line.empty()) take(line, skipping);
  return true;
}

}  // namespace perft
