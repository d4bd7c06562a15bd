// Starting, feeding, reading and ending the engine.
#include "compare/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/startup.h"

extern char **environ;

bool splitCommand(const std::string &text, std::vector<std::string> &words, std::string &why) {
  words.clear();
  std::string word;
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
        if (c == '"' && text[close] == '\\' && close + 1 < text.size() &&
            (text[close + 1] == '"' || text[close + 1] == '\\'))
          close++;
        word += text[close];
      }
      if (close == text.size()) return why = std::string("the command has an unclosed ") + c, false;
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
  std::vector<char *> argv;
  for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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
    size_t end = pending.find('\n');
    if (end != std::string::npos || (ended && !pending.empty())) {
      line = pending.substr(0, end);
      pending.erase(0, end == std::string::npos ? pending.size() : end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      last.push_back(line);
      if (last.size() > 8) last.pop_front();
      return LINE;
    }
    if (ended || out < 0) return END;
    uint64_t now = tickCount();
    if (now >= deadline) return TIMEOUT;
    pollfd p{out, POLLIN, 0};
    int ready = poll(&p, 1, (int)std::min<uint64_t>(deadline - now, 1000000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[65536];
    ssize_t n = read(out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ended = true;
    else pending.append(buffer, n);
  }
}

std::string Child::stop(bool now) {
  if (pid < 0) return endText;
  if (in >= 0) close(in);
  in = -1;
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < (now ? 0 : 100) && (done = waitpid(pid, &status, WNOHANG)) == 0; i++) usleep(10000);
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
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
