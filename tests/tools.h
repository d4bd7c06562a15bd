// Helpers of the tests of perft-suite and perft-split: temporary files, shell
// pipelines with the built programs first on PATH, and splitting output.
#pragma once

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

// A file removed when the test ends.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string &contents) {
    char name[] = "/tmp/perft-tools-XXXXXX";
    int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      ssize_t written = write(fd, contents.data(), contents.size());
      (void)written;
      close(fd);
    }
  }
  ~TempFile() { unlink(path.c_str()); }
};

inline std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

inline bool startsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

// Single quotes for sh.
inline std::string shellQuote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the command with sh, the directory of the built programs first on PATH.
inline ProgramRun runShell(const std::string &command) {
  return runProgram("/bin/sh", {"-c", "PATH=" + shellQuote(BINARY_DIR) + ":\"$PATH\"; export PATH; " + command});
}
