// Runs the built program as a separate process and captures what it prints,
// and splits its standard output into the parts of the report.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

struct ProgramRun {
  std::string out, err;
  int status = -1;  // exit status, or -1 when killed by a signal
};

inline std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  return text;
}

// In a forked child: becomes binary with args, or exits 127.
[[noreturn]] inline void execProgram(const std::string &binary, const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>(binary.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  _exit(127);
}

inline ProgramRun runProgram(const std::string &binary, const std::vector<std::string> &args) {
  ProgramRun run;
  char outName[] = "/tmp/perft-out-XXXXXX", errName[] = "/tmp/perft-err-XXXXXX";
  int outFd = mkstemp(outName), errFd = mkstemp(errName);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    execProgram(binary, args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  run.out = readAll(outFd);
  run.err = readAll(errFd);
  close(outFd);
  close(errFd);
  unlink(outName);
  unlink(errName);
  return run;
}

// The peak resident memory of a run of the program and its children, in KiB;
// the run must pass.
inline long peakKiB(const std::string &binary, const std::vector<std::string> &args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execProgram(binary, args);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << binary << " " << status;
  return usage.ru_maxrss;
}

// Runs binary with args, its standard output and standard error on one
// pseudo-terminal of 100 columns in raw mode (so that what it writes reads back
// byte for byte), and returns what it wrote there; status as waitpid sets it.
inline std::string runOnATerminal(const std::string &binary, const std::vector<std::string> &args, int &status) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
  std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    int tty = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios raw;
    tcgetattr(tty, &raw);
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 40;
    ioctl(tty, TIOCSWINSZ, &size);
    dup2(tty, 1);
    dup2(tty, 2);
    close(master);
    std::vector<char *> argv{const_cast<char *>(binary.c_str())};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has closed its side
    out.append(buffer, n);
  }
  close(master);
  waitpid(pid, &status, 0);
  return out;
}

// Splits the output into the diagram, the mode's lines and the summary, and
// checks the summary's arithmetic. Returns the mode's lines.
inline std::vector<std::string> modeLines(const ProgramRun &run, unsigned long long *total) {
  std::vector<std::string> lines;
  std::stringstream in(run.out);
  std::string line;
  for (int i = 0; i < 9 && std::getline(in, line); i++) {
  }
  while (std::getline(in, line)) lines.push_back(line);
  EXPECT_GE(lines.size(), 2u);
  if (lines.size() < 2) return {};
  std::string summary = lines.back();
  lines.pop_back();
  EXPECT_EQ(lines.back(), "");
  lines.pop_back();
  unsigned long long nodes, ms, knps;
  EXPECT_EQ(std::sscanf(summary.c_str(), "Nodes: %llu ms: %llu knps: %llu", &nodes, &ms, &knps), 3) << summary;
  EXPECT_GE(ms, 1u);
  EXPECT_EQ(knps, nodes / (ms + 1));
  *total = nodes;
  return lines;
}

// The count of a per-depth line, checking its fixed columns (a count of more
// than eleven digits widens the last one).
inline unsigned long long depthLineCount(const std::string &line, int depth) {
  std::smatch m;
  EXPECT_TRUE(std::regex_match(line, m, std::regex(R"((..) (.....) (......) (.{11,}))"))) << line;
  if (m.empty()) return 0;
  char expected[8];
  std::snprintf(expected, sizeof expected, "%2d", depth);
  EXPECT_EQ(m[1].str(), expected);
  EXPECT_EQ(m[2].str(), "    0");
  EXPECT_TRUE(std::regex_match(m[3].str(), std::regex(" *[0-9]+"))) << line;
  return std::stoull(m[4].str());
}

// The output with what depends on the clock blanked (the time column of the
// per-depth lines, the summary's ms and knps, the JSON milliseconds), so that
// two runs of the same count compare equal however long each took.
inline std::string withoutTimes(const std::string &out) {
  std::string text = std::regex_replace(out, std::regex(R"((^|\n)([ 0-9]{2}) +0 +[0-9]+ )"), "$1$2 0 - ");
  text = std::regex_replace(text, std::regex(R"(ms: [0-9]+ knps: [0-9]+)"), "ms: _ knps: _");
  return std::regex_replace(text, std::regex(R"("milliseconds": [0-9]+)"), "\"milliseconds\": _");
}
