// Checked writes to standard output.
#include "common/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace perft {

namespace {

bool reported = false;

bool failed(const char *tool, int error) {
  // A reader that closed the pipe (perft-suite FILE | head) wanted no more:
  // nothing to say, though the run still ends with the status of lost output.
  if (!reported && error != EPIPE)
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", tool,
                 error ? std::strerror(error) : "write error");
  reported = true;
  return false;
}

}  // namespace

bool flushOutput(const char *tool) {
  errno = 0;
  if (reported) return false;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return failed(tool, errno);
  return true;
}

bool writeOutput(const char *tool, std::string_view text) {
  if (reported) return false;
  // The reason is taken at the failing write: a later flush no longer has it.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return failed(tool, errno);
  return true;
}

int finishOutput(const char *tool, int status) {
  if (!flushOutput(tool)) return 1;
  errno = 0;
  if (std::fclose(stdout) != 0) return failed(tool, errno), 1;
  return status;
}

bool isHelpOrVersion(const char *arg) {
  return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h") || !std::strcmp(arg, "--version");
}

int answerHelpOrVersion(const char *arg, const char *tool, const char *usage, const char *version) {
  if (!isHelpOrVersion(arg)) return -1;
  bool help = std::strcmp(arg, "--version") != 0;
  // A text longer than the stream's buffer is written out during fputs: its
  // errno is the reason to name, gone by the time of the final flush.
  errno = 0;
  if (std::fputs(help ? usage : version, stdout) == EOF) return failed(tool, errno), 1;
  return finishOutput(tool, 0);
}

}  // namespace perft
