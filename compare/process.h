// The engine as a child process: started without a shell from a command text
// split into words, in a process group of its own, fed lines on its standard
// input, read line by line from its standard output with a deadline. Its
// standard error is ours.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace perft {

// Splits a command text into words. Blanks separate words; '...' keeps what it
// encloses as it is; "..." too, except that \" and \\ stand for " and \ in it;
// outside quotes a backslash keeps the next character as it is. Returns false,
// with why, for an unclosed quote, a backslash at the end, or no word at all.
bool splitCommand(const std::string &text, std::vector<std::string> &words, std::string &why);

// Makes the children of this process end with it: on SIGTERM, SIGINT and
// SIGHUP the process group of every child running is killed before this
// process ends by the signal; a guard process kills those groups when this
// process dies in any other way (kill -9); and the processes of a child that
// leave its group (setsid) are made this process's own when their parent ends
// (a subreaper), so that stop() finds and kills them. Call once, before the
// first child starts and before any thread.
void endChildrenOnStopSignals();

class Child {
 public:
  ~Child() { stop(); }
  // Starts words[0] (looked up on PATH when it holds no slash); with input, a
  // pipe to its standard input, otherwise /dev/null. The child is killed
  // when the thread that starts it ends (PR_SET_PDEATHSIG): start children
  // from the thread that outlives them.
  bool start(const std::vector<std::string> &words, bool input, std::string &why);
  // Writes the line and a line end; false when the engine is gone.
  bool send(const std::string &line);
  // Closes its standard input, so that it reads the end of it.
  void closeInput();
  enum Read { LINE, END, TIMEOUT, TOO_LONG };
  // The next line, its line end (and a \r before it) removed; END at the end
  // of its output, or a second after the process ended while another process
  // still holds its output open; TIMEOUT when none came before deadline
  // (tickCount() milliseconds), TOO_LONG for a line longer than
  // MAX_LINE_BYTES, line then its first 80 bytes (the child is then best
  // stopped: its output is not read further).
  Read readLine(std::string &line, uint64_t deadline);
  // Whether the last LINE read had no line end (the output ended after it).
  bool lineUnended() const { return unended; }
  // The processor time used so far by the processes of its group, and by
  // their children that ended, in clock ticks; false when the system does not
  // show it (no /proc, or the process not in it).
  bool processorTicks(uint64_t &ticks) const;
  // How the process ended ("exited with status 3", "was killed by signal 11
  // (Segmentation fault)"), waiting for it at most a second and then killing
  // it (at once with now); "" for a process that was not started.
  // Whatever is left of its process group is killed in every case, and so is
  // every process of it that left the group and came to this process when its
  // parent ended.
  std::string stop(bool now = false);
  // Whether its output ended because the process ended while another one
  // still held the output open.
  bool outputHeldOpen() const { return heldOpen; }
  // Its last lines of output, oldest first.
  const std::deque<std::string> &lastLines() const { return last; }

 private:
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string pending;  // read, not yet a whole line
  size_t scanned = 0;   // bytes of pending known to hold no line end
  bool ended = false, unended = false, heldOpen = false;
  uint64_t exitSeen = 0;  // tickCount() when the process was first seen ended
  std::string endText;
  std::deque<std::string> last;
};

}  // namespace perft
