// Starting, feeding, reading and ending the engine.
#include "compare/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/lines.h"
#include "common/startup.h"

extern char **environ;

namespace {

// Used both to install the handler and to block the signals around a start, so that the two cover
// the same set.
const int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// The process groups of the children running, read by the signal handler:
// each child leads a group of its own, so that what it starts ends with it.
std::atomic<pid_t> groups[8];

// Puts group in the first slot that holds replaced. track(pid, 0) takes a free slot and track(0,
// pid) frees it again. The exchange is atomic because the handler may read the slots at any
// moment.
void track(pid_t group, pid_t replaced) {
  for (std::atomic<pid_t> &g : groups) {
    pid_t expected = replaced;
    if (g.compare_exchange_strong(expected, group)) return;
  }
}

void endGroupsAndDie(int sig) {
  // A negative id sends the signal to the whole group; empty slots hold 0 and are skipped, since
  // kill with 0 would reach this process's own group.
  for (std::atomic<pid_t> &g : groups)
    if (pid_t group = g.load(); group > 0) kill(-group, SIGKILL);
  // With the default action back, the raised signal ends this process, so that its parent sees the
  // signal as the cause of the end.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Blocks (or unblocks) the stop signals, so that a child is never running
// without being tracked.
void holdStopSignals(bool hold, sigset_t &saved) {
  // The release puts back the mask saved by the matching hold, so both calls must be given the
  // same saved.
  if (!hold) {
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return;
  }
  sigset_t set;
  sigemptyset(&set);
  for (int sig : STOP_SIGNALS) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &saved);
}

}  // namespace

void endChildrenOnStopSignals() {
  struct sigaction action = {};
  action.sa_handler = endGroupsAndDie;
  sigemptyset(&action.sa_mask);
  for (int sig : STOP_SIGNALS) sigaction(sig, &action, nullptr);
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
  int toChild[2] = {-1, -1}, fromChild[2];
  if (pipe(fromChild) != 0 || (input && pipe(toChild) != 0)) return why = std::strerror(errno), false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  // The child keeps only its three standard descriptors.
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
    if (fd > 2) posix_spawn_file_actions_addclose(&actions, fd);
  // The pointers borrow from words, which must stay unchanged until the spawn has returned. The
  // list ends with a null pointer, as exec requires.
  std::vector<char *> argv;
  for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  // A group of its own, no signal blocked, and the signals this process
  // ignores (SIGPIPE) back to their default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means a new group whose id is the child's own pid, which is why stop and the handler
  // can signal -pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  // Has to be set explicitly: the stop signals are blocked here during the spawn, and the child
  // would inherit that mask.
  posix_spawnattr_setsigmask(&attributes, &none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t saved;
  holdStopSignals(true, saved);
  int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  if (!error) track(pid, 0);
  holdStopSignals(false, saved);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here. If the writing end stayed open in this process, reading
  // would never come to the end of the output.
  close(fromChild[1]);
  if (input) close(toChild[0]);
  out = fromChild[0];
  in = input ? toChild[1] : -1;
  if (error) {
    pid = -1;
    why = std::string("cannot start \"") + words[0] + "\": " + std::strerror(error);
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

// Looks at the buffered text first, then at the end of output, then at the deadline, so that lines
// already received are still returned after the time is up.
Child::Read Child::readLine(std::string &line, uint64_t deadline) {
  for (;;) {
    // Only what came since the last look is searched for the line end.
    size_t end = pending.find('\n', scanned);
    // Checked with or without a line end, so that an engine that never ends its line cannot fill
    // the memory. The line end counts towards the length.
    if ((end == std::string::npos ? pending.size() : end + 1) > MAX_LINE_BYTES) {
      line = pending.substr(0, 80);
      last.push_back(line + "... (a line of more than " + std::to_string(MAX_LINE_BYTES) + " bytes)");
      if (last.size() > 8) last.pop_front();
      return TOO_LONG;
    }
    // After the end of output, a last line without a line end is still returned; the next call
    // then returns END.
    if (end != std::string::npos || (ended && !pending.empty())) {
      scanned = 0;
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
    // poll takes an int of milliseconds, so a longer wait is cut into pieces of at most 1000000
    // and the loop looks at the deadline again after each.
    int ready = poll(&p, 1, (int)std::min<uint64_t>(deadline - now, 1000000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[65536];
    ssize_t n = read(out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The end is only noted here, so that the next round can hand out what is still pending.
    if (n <= 0) ended = true;
    else pending.append(buffer, n);
  }
}

void Child::closeInput() {
  if (in >= 0) close(in);
  in = -1;
}

// Returns in words how the child ended. The callers build it into their messages, and a second
// call gives the same text without doing anything.
std::string Child::stop(bool now) {
  if (pid < 0) return endText;
  // The end of its input is a sign to the child that it may leave before it is killed.
  if (in >= 0) close(in);
  in = -1;
  // Waited for without reaping it, so that its group id stays its own until
  // the whole group, what it started included, is killed.
  siginfo_t info = {};
  bool exited = false;
  // With now there is a single look and no wait; otherwise up to 100 pauses of 10 ms, about one
  // second.
  for (int i = 0; i <= (now ? 0 : 100); i++) {
    if (i) usleep(10000);
    // With WNOHANG waitid also returns 0 when nothing has ended, so si_pid is cleared and tested
    // to tell the two apart.
    info.si_pid = 0;
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      exited = true;
      break;
    }
  }
  kill(-pid, SIGKILL);
  // Taken off the list before waitpid frees the id, so that the handler cannot kill a later group
  // that was given the same number.
  track(0, pid);
  int status = 0;
  waitpid(pid, &status, 0);
  // Decided by what was seen before the kill, since afterwards the status would only show the
  // SIGKILL sent above.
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
