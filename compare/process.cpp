// Starting, feeding, reading and ending the engine.
#include "compare/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/lines.h"
#include "common/startup.h"
extern char **environ;

namespace perft {

namespace {

// Used both to install the handler and to block the signals around a start, so that the two cover
// the same set.
const int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// The process groups of the children running, read by the signal handler:
// each child leads a group of its own, so that what it starts ends with it.
std::atomic<pid_t> groups[8];

// The guard process, and the pipe on which it is told the groups that start
// and end; -1 when there is none.
pid_t guardPid = -1;
int guardFd = -1;
// Whether this process takes in the orphans of its children (a subreaper).
bool reaping = false;

void tellGuard(int32_t group) {
  if (guardFd < 0) return;
  // One write of 4 bytes on a pipe is never split.
  ssize_t n;
  do n = write(guardFd, &group, sizeof group);
  while (n < 0 && errno == EINTR);
}

// Puts group in the first slot that holds replaced. track(pid, 0) takes a free slot and track(0,
// pid) frees it again. The exchange is atomic because the handler may read the slots at any
// moment.
void track(pid_t group, pid_t replaced) {
  for (std::atomic<pid_t> &g : groups) {
    pid_t expected = replaced;
    if (g.compare_exchange_strong(expected, group)) return;
  }
}

bool tracked(pid_t p) {
  for (std::atomic<pid_t> &g : groups)
    if (g.load() == p) return true;
  return false;
}

void endGroupsAndDie(int sig) {
  for (std::atomic<pid_t> &g : groups)
    if (pid_t group = g.load(); group > 0) kill(-group, SIGKILL);
  // A progress line stands on the terminal without its line end.
  if (isatty(2)) {
    ssize_t n = write(2, "\r\033[K", 4);
    (void)n;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// Blocks every signal (or restores the mask), so that a child is never
// running without being tracked, and runs none of this process's handlers
// between fork and exec.
void holdSignals(bool hold, sigset_t &saved) {
  if (!hold) {
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return;
  }
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved);
}

// Closes every descriptor from `from` up, keeping `keep`: by close_range
// where the kernel has it, or one by one up to limit. Safe after fork.
void closeFrom(int from, int keep, int limit) {
#ifdef SYS_close_range
  bool ranged = keep < from ? syscall(SYS_close_range, from, ~0U, 0) == 0
                            : (keep == from || syscall(SYS_close_range, from, keep - 1, 0) == 0) &&
                                  syscall(SYS_close_range, keep + 1, ~0U, 0) == 0;
  if (ranged) return;
#endif
  for (int fd = from; fd < limit; fd++)
    if (fd != keep) close(fd);
}

int descriptorLimit() {
  rlimit r{};
  return getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur < 65536 ? (int)r.rlim_cur
                                                                                                   : 65536;
}

// The guard: reads the groups started (+group) and ended (-group) until this
// process's end closes the pipe, then kills those still running. Only calls
// that are safe after fork in a process with threads.
[[noreturn]] void guard(int fd, int limit) {
  prctl(PR_SET_NAME, "perft-compare-g");
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_IGN);
  dup2(fd, 0);
  closeFrom(1, -1, limit);
  int32_t live[64] = {};
  for (;;) {
    int32_t g;
    ssize_t n = read(0, &g, sizeof g);
    if (n < 0 && errno == EINTR) continue;
    if (n != sizeof g) break;
    for (int32_t &slot : live)
      if (g > 0 ? slot == 0 : slot == -g) {
        slot = g > 0 ? g : 0;
        break;
      }
  }
  for (int32_t g : live)
    if (g > 0) kill(-g, SIGKILL);
  _exit(0);
}

void startGuard() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  int limit = descriptorLimit();
  pid_t p = fork();
  if (p == 0) guard(fds[0], limit);
  close(fds[0]);
  if (p < 0) {
    close(fds[1]);
    return;
  }
  guardPid = p;
  guardFd = fds[1];
}

// One process as /proc shows it.
struct ProcessInfo {
  pid_t pid, parent, group;
  uint64_t ticks;  // user and system time, its own and that of its children that ended
};

void forEachProcess(const std::function<void(const ProcessInfo &)> &take) {
  DIR *dir = opendir("/proc");
  if (!dir) return;
  while (dirent *e = readdir(dir)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::string path = std::string("/proc/") + e->d_name + "/stat";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[1024];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) continue;
    text[n] = 0;
    // The name, in parentheses, may hold blanks and parentheses itself.
    char *close = std::strrchr(text, ')');
    if (!close) continue;
    ProcessInfo p{(pid_t)std::atoi(e->d_name), 0, 0, 0};
    char *field = close + 2;
    for (int i = 3; i <= 17 && field && *field; i++) {
      unsigned long long v = std::strtoull(field, nullptr, 10);
      if (i == 4) p.parent = (pid_t)v;
      if (i == 5) p.group = (pid_t)v;
      if (i >= 14) p.ticks += v;
      field = std::strchr(field, ' ');
      if (field) field++;
    }
    take(p);
  }
  closedir(dir);
}

// Kills and reaps the processes that came to this process when their parent
// ended, outside this process's group and the groups of the children still
// running: what an engine started and left behind, in a session of its own
// too. Those that start others are swept again for their orphans.
void killOrphans() {
  if (!reaping) return;
  pid_t self = getpid(), ownGroup = getpgrp();
  for (int pass = 0; pass < 16; pass++) {
    std::vector<ProcessInfo> found;
    forEachProcess([&](const ProcessInfo &p) {
      if (p.parent == self && p.pid != guardPid && p.group != ownGroup && !tracked(p.pid) && !tracked(p.group))
        found.push_back(p);
    });
    if (found.empty()) return;
    for (const ProcessInfo &p : found) {
      kill(p.pid, SIGKILL);
      if (p.group == p.pid) kill(-p.pid, SIGKILL);
      waitpid(p.pid, nullptr, 0);
    }
  }
}

// words[0] as execvp would find it; "" when no directory of PATH holds it.
std::string programPath(const std::string &name) {
  if (name.find('/') != std::string::npos) return name;
  const char *path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t from = 0;;) {
    size_t colon = dirs.find(':', from);
    std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) return "";
    from = colon + 1;
  }
}

// The forked child's part of Child::start, which only makes calls that are
// safe after a fork: a group of its own; killed when the parent (the thread
// that forked) ends, unless it already has; every signal back to its default
// and none blocked; only its three standard descriptors, stdinFd and stdoutFd
// as 0 and 1; then the program, or errno written to errorFd.
[[noreturn]] void execInChild(const char *path, char *const *argv, int stdinFd, int stdoutFd, int errorFd,
                              int limit, pid_t parent) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; sig++)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &byDefault, nullptr);
  dup2(stdinFd, 0);
  dup2(stdoutFd, 1);
  closeFrom(3, errorFd, limit);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(path, argv, environ);
  int error = errno;
  ssize_t n = write(errorFd, &error, sizeof error);
  (void)n;
  _exit(127);
}

}  // namespace

void endChildrenOnStopSignals() {
  struct sigaction action = {};
  action.sa_handler = endGroupsAndDie;
  sigemptyset(&action.sa_mask);
  for (int sig : STOP_SIGNALS) sigaction(sig, &action, nullptr);
  reaping = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  if (guardPid < 0) startGuard();
}

// Splits much as a shell does, but expands nothing: variables, wildcards and pipes stay plain
// text.
bool splitCommand(const std::string &text, std::vector<std::string> &words, std::string &why) {
  words.clear();
  std::string word;
  // Kept apart from word, so that an empty pair of quotes still gives an empty argument.
  bool inWord = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (++i == text.size()) return why = "the command ends in a backslash", false;
      word += text[i];
    } else if (c == '\'' || c == '"') {
      size_t close = i + 1;
      for (; close < text.size() && text[close] != c; close++) {
        // Inside double quotes a backslash escapes only a double quote or another backslash;
        // before any other character it is kept. Inside single quotes nothing is escaped.
        if (c == '"' && text[close] == '\\' && close + 1 < text.size() &&
            (text[close + 1] == '"' || text[close + 1] == '\\'))
          close++;
        word += text[close];
      }
      if (close == text.size()) return why = std::string("the command has an unclosed ") + c, false;
      // Moves to the closing quote without ending the word: a"b c"d becomes the single word ab cd.
      i = close;
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  if (words.empty()) return why = "the command is empty", false;
  return true;
}

bool Child::start(const std::vector<std::string> &words, bool input, std::string &why) {
  std::string path = programPath(words[0]);
  if (path.empty()) return why = "cannot start \"" + words[0] + "\": " + std::strerror(ENOENT), false;
  int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1}, execError[2] = {-1, -1};
  int null = input ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
  auto closeAll = [&] {
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], execError[0], execError[1], null})
      if (fd >= 0) close(fd);
  };
  if (pipe2(fromChild, O_CLOEXEC) != 0 || pipe2(execError, O_CLOEXEC) != 0 || (input && pipe2(toChild, O_CLOEXEC) != 0) ||
      (!input && null < 0)) {
    why = std::strerror(errno);
    closeAll();
    return false;
  }
  std::vector<char *> argv;
  for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  int limit = descriptorLimit();
  pid_t parent = getpid();
  sigset_t saved;
  holdSignals(true, saved);
  pid = fork();
  if (pid == 0) execInChild(path.c_str(), argv.data(), input ? toChild[0] : null, fromChild[1], execError[1], limit, parent);
  int error = pid < 0 ? errno : 0;
  if (pid > 0) {
    // Set here too, so that the group is there for a kill before the child runs.
    setpgid(pid, pid);
    track(pid, 0);
    tellGuard(pid);
  }
  holdSignals(false, saved);
  close(fromChild[1]);
  close(execError[1]);
  if (input) close(toChild[0]);
  if (null >= 0) close(null);
  fromChild[1] = execError[1] = toChild[0] = null = -1;
  if (pid > 0) {
    ssize_t n;
    do n = read(execError[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    if (n != sizeof error) error = 0;
    if (error) {
      tellGuard(-pid);
      track(0, pid);
      waitpid(pid, nullptr, 0);
    }
  }
  close(execError[0]);
  out = fromChild[0];
  in = input ? toChild[1] : -1;
  if (error) {
    pid = -1;
    why = std::string("cannot start \"") + words[0] + "\": " + std::strerror(error);
    closeAll();
    out = in = -1;
    return false;
  }
  return true;
}

bool Child::send(const std::string &line) {
  if (in < 0) return false;
  std::string text = line + "\n";
  // A write may take only part of the text or be interrupted, so it goes on from what was done. A
  // closed input or a failed write returns false.
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(in, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

Child::Read Child::readLine(std::string &line, uint64_t deadline) {
  for (;;) {
    // Only what came since the last look is searched for the line end.
    size_t end = pending.find('\n', scanned);
    if ((end == std::string::npos ? pending.size() : end + 1) > MAX_LINE_BYTES) {
      line = pending.substr(0, 80);
      last.push_back(line + "... (a line of more than " + std::to_string(MAX_LINE_BYTES) + " bytes)");
      if (last.size() > 8) last.pop_front();
      return TOO_LONG;
    }
    if (end != std::string::npos || (ended && !pending.empty())) {
      scanned = 0;
      unended = end == std::string::npos;
      line = pending.substr(0, end);
      pending.erase(0, end == std::string::npos ? pending.size() : end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      last.push_back(line);
      if (last.size() > 8) last.pop_front();
      return LINE;
    }
    scanned = pending.size();
    if (ended || out < 0) return END;
    uint64_t now = tickCount();
    if (now >= deadline) return TIMEOUT;
    pollfd p{out, POLLIN, 0};
    // Short waits, so that a process that ended while another one holds its
    // output open is seen.
    int ready = poll(&p, 1, (int)std::min<uint64_t>(deadline - now, 200));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      siginfo_t info = {};
      if (pid > 0 && waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
        if (!exitSeen) exitSeen = tickCount();
        else if (tickCount() - exitSeen >= 1000) ended = heldOpen = true;
      }
      continue;
    }
    if (ready < 0) continue;
    char buffer[65536];
    ssize_t n = read(out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ended = true;
    else pending.append(buffer, n);
  }
}

bool Child::processorTicks(uint64_t &ticks) const {
  ticks = 0;
  bool seen = false;
  if (pid > 0)
    forEachProcess([&](const ProcessInfo &p) {
      if (p.group == pid) ticks += p.ticks;
      seen |= p.pid == pid;
    });
  return seen;
}

void Child::closeInput() {
  if (in >= 0) close(in);
  in = -1;
}

std::string Child::stop(bool now) {
  if (pid < 0) return endText;
  if (in >= 0) close(in);
  in = -1;
  // Waited for without reaping it, so that its group id stays its own until
  // the whole group, what it started included, is killed.
  siginfo_t info = {};
  bool exited = false;
  for (int i = 0; i <= (now ? 0 : 100); i++) {
    if (i) usleep(10000);
    info.si_pid = 0;
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      exited = true;
      break;
    }
  }
  kill(-pid, SIGKILL);
  tellGuard(-pid);
  track(0, pid);
  int status = 0;
  waitpid(pid, &status, 0);
  killOrphans();
  if (!exited) {
    endText = now ? "was killed" : "was killed after it did not end";
  } else if (WIFEXITED(status)) {
    endText = "exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    endText = "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  if (out >= 0) close(out);
  out = -1;
  pid = -1;
  return endText;
}

}  // namespace perft
