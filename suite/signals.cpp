// A self-pipe: the handler writes one byte, which wakes the pool's poll even
// when the signal came just before it.
#include "suite/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace perft {

namespace {

volatile sig_atomic_t caught = 0;
int wake[2] = {-1, -1};
const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int sig) {
  if (!caught) caught = sig;
  char byte = 1;
  ssize_t written = write(wake[1], &byte, 1);
  (void)written;
}

}  // namespace

void watchStopSignals() {
  if (pipe(wake) != 0) return;
  for (int fd : wake) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : SIGNALS) sigaction(sig, &action, nullptr);
}

int stopSignalFd() { return wake[0]; }

int stopSignal() { return caught; }

void forgetStopSignals() {
  for (int sig : SIGNALS) signal(sig, SIG_DFL);
  for (int &fd : wake)
    if (fd >= 0) close(fd), fd = -1;
}

}  // namespace perft
