// Helpers of the tests of perft-suite and perft-split: temporary files, shell
// pipelines with the built programs first on PATH, and splitting output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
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

// Runs binary with args, standard output to /dev/null and standard error on a
// pseudo-terminal, sends sig (0: none) once the regular expression shown
// matches there (or after a minute at most, which leaves the test failing) and
// reads until the terminal closes.
inline std::string stderrOnATerminal(const char *binary, const std::vector<std::string> &args,
                                     const std::string &shown, int sig, int &status) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
  std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    int tty = open(slave.c_str(), O_RDWR | O_NOCTTY), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(tty, 2);
    close(master);
    std::vector<char *> argv{(char *)binary};
    for (const std::string &arg : args) argv.push_back((char *)arg.c_str());
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  }
  std::string err;
  bool signalled = false;
  char buffer[4096];
  for (int waited = 0;;) {
    pollfd p{master, POLLIN, 0};
    int ready = poll(&p, 1, 100);
    if (ready > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      err.append(buffer, n);
    } else {
      waited++;
    }
    if (!signalled && (std::regex_search(err, std::regex(shown)) || waited > 600)) {
      kill(pid, sig);
      signalled = true;
    }
  }
  close(master);
  waitpid(pid, &status, 0);
  return err;
}
