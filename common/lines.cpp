// The line reader.
#include "common/lines.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>

int forEachLine(FILE *in, const std::function<void(int, const std::string &)> &take) {
  return forEachLineWhile(in, [&](int number, const std::string &line) {
    take(number, line);
    return true;
  });
}

int forEachLineWhile(FILE *in, const std::function<bool(int, const std::string &)> &take) {
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  int number = 0;
  errno = 0;
  while ((length = getline(&buffer, &capacity, in)) >= 0)
    if (!take(++number, std::string(buffer, length))) break;
  int readErrno = errno;
  bool failed = std::ferror(in);
  std::free(buffer);
  return failed ? readErrno : 0;
}
