// The line reader.
#include "common/lines.h"

#include <cerrno>
#include <cstring>

namespace perft {

namespace {

// The UTF-8 byte order mark that some editors write at the start of a text
// file is no part of its first line.
void dropByteOrderMark(std::string &firstLine) {
  if (firstLine.compare(0, 3, "\xEF\xBB\xBF") == 0) firstLine.erase(0, 3);
}

}  // namespace

bool forEachLine(FILE *in, const std::function<void(int, const std::string &)> &take, std::string &why) {
  std::string line;
  int number = 0;
  errno = 0;
  for (int c; (c = getc_unlocked(in)) != EOF;) {
    line += (char)c;
    if (c == '\n') {
      if (!number) dropByteOrderMark(line);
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
  if (!number) dropByteOrderMark(line);
  if (!line.empty()) take(++number, line);
  return true;
}

bool forEachCommand(FILE *in, const std::function<bool(const std::string &, bool)> &take, std::string &why) {
  std::string line;
  bool skipping = false, first = true;
  errno = 0;
  for (int c; (c = getc_unlocked(in)) != EOF;) {
    if (!skipping) line += (char)c;
    if (c == '\n') {
      if (first) dropByteOrderMark(line), first = false;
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
  if (first) dropByteOrderMark(line);
  if (!line.empty()) take(line, skipping);
  return true;
}

}  // namespace perft
