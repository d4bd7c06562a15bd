// SIGINT, SIGTERM and SIGHUP to perft-suite: the run ends its workers before
// it ends itself, instead of leaving them counting with no one to read them.
#pragma once

namespace perft {

// Installs the handlers; from then on a signal only marks the run as stopped.
void watchStopSignals();

// A descriptor that becomes readable when a signal came, for poll.
int stopSignalFd();

// The signal that came, or 0.
int stopSignal();

// In a worker just forked: the default handlers again, and the descriptors
// of the parent's watch closed.
void forgetStopSignals();

}  // namespace perft
