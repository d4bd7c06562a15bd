// The result file written aside and renamed.
#include "job/resultfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace perft {

namespace {

// The file aside, for the signal handler; null when there is none.
const char *volatile pendingPath = nullptr;

void removeAsideAndDie(int sig) {
  if (const char *path = pendingPath) unlink(path);
  signal(sig, SIG_DFL);
  raise(sig);
}

void removeAsideOnStopSignals() {
  struct sigaction action = {};
  action.sa_handler = removeAsideAndDie;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace

ResultFile::~ResultFile() { discard(); }

void ResultFile::discard() {
  pendingPath = nullptr;
  if (file) std::fclose(file);
  file = nullptr;
  if (!aside.empty()) unlink(aside.c_str());
  aside.clear();
}

bool ResultFile::open(const std::string &path, std::string &why) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  if (name.empty() || name == "." || name == ".." || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    why = path + " is a folder, not a file name";
    return false;
  }
  // The file aside is renamed onto FILE: a device, a pipe or a socket there
  // (/dev/null, /dev/stdout) would be replaced by a plain file.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = path + " is not a regular file, and the results are renamed onto their file";
    return false;
  }
  std::string pattern = (slash == std::string::npos ? "" : folder) + "." + name + ".XXXXXX";
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  // A stop signal between making the file and naming it to the handler
  // would leave it behind: the signals wait until the handler knows it.
  removeAsideOnStopSignals();
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  int fd = mkstemp(text.data());
  int made = errno;
  if (fd >= 0) {
    aside = text.data();
    pendingPath = aside.c_str();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    why = "cannot create a file in " + folder + ": " + std::strerror(made);
    return false;
  }
  // mkstemp makes the file private; the results get the mode of any file
  // the user creates.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file = fdopen(fd, "w");
  if (!file) {
    why = std::string("cannot write ") + aside + ": " + std::strerror(errno);
    close(fd);
    discard();
    return false;
  }
  target = path;
  return true;
}

bool ResultFile::commit(std::string &why) {
  errno = 0;
  bool written = std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
  int error = errno;
  bool closed = std::fclose(file) == 0;
  if (written && !closed) error = errno;
  file = nullptr;
  if (written && closed && std::rename(aside.c_str(), target.c_str()) == 0) {
    pendingPath = nullptr;
    aside.clear();
    return true;
  }
  if (written && closed) error = errno;
  why = "cannot write " + target + ": " + std::strerror(error ? error : EIO);
  discard();
  return false;
}

}  // namespace perft
