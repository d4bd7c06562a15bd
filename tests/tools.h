// Helpers of the tests of perft-suite and perft-split: temporary files, shell
// pipelines with the built programs first on PATH, and splitting output.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstring>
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

// Whether the text is one JSON value: a recursive check of the grammar.
struct JsonChecker {
  const std::string &s;
  size_t i = 0;
  void blank() {
    while (i < s.size() && std::strchr(" \t\r\n", s[i])) i++;
  }
  bool literal(const char *word) {
    size_t n = std::strlen(word);
    if (s.compare(i, n, word) != 0) return false;
    i += n;
    return true;
  }
  bool string() {
    if (s[i] != '"') return false;
    for (i++; i < s.size() && s[i] != '"'; i++) {
      if ((unsigned char)s[i] < 0x20) return false;
      if (s[i] == '\\') i++;
    }
    return i++ < s.size();
  }
  bool number() {
    size_t start = i;
    if (s[i] == '-') i++;
    while (i < s.size() && (std::isdigit((unsigned char)s[i]) || s[i] == '.')) i++;
    return i > start;
  }
  bool value() {
    blank();
    if (i >= s.size()) return false;
    bool ok;
    if (s[i] == '{' || s[i] == '[') {
      char close = s[i] == '{' ? '}' : ']';
      bool object = close == '}';
      i++;
      blank();
      if (s[i] == close) {
        i++;
        return true;
      }
      do {
        blank();
        if (object && !(string() && (blank(), s[i++] == ':'))) return false;
        if (!value()) return false;
        blank();
      } while (s[i] == ',' && ++i);
      ok = s[i++] == close;
    } else if (s[i] == '"') {
      ok = string();
    } else {
      ok = literal("true") || literal("false") || literal("null") || number();
    }
    blank();
    return ok;
  }
  bool whole() { return value() && i == s.size(); }
};

inline bool isJson(const std::string &text) { return JsonChecker{text}.whole(); }
