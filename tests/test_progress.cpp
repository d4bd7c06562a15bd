// The progress line: its numbers and text, its time left, and where it is
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/startup.h"
#include "driver/modes.h"
#include "position/fen.h"

using namespace perft;

TEST(Progress, ReadableNumbers) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {
      {0, "0"},           {950, "950"},          {999.4, "999"},       {999.6, "1.00 k"},
      {12345, "12.3 k"},  {7.1e9, "7.10 G"},     {85e9, "85.0 G"},     {374190009323.0, "374 G"},
      {2.44e12, "2.44 T"}, {1.8e19, "18.0 E"},
  };
  for (const Case &c : cases) EXPECT_EQ(readable(c.value), c.text) << c.value;
}

TEST(Progress, ReadableSeconds) {
  struct Case {
    double seconds;
    const char *text;
  } cases[] = {
      {0, "0.0 s"}, {4.24, "4.2 s"}, {9.94, "9.9 s"}, {9.96, "10 s"}, {42.4, "42 s"},
      {99.4, "99 s"}, {200, "3 min 20 s"}, {5999, "99 min 59 s"}, {7500, "2 h 5 min"},
      {359999, "99 h 59 min"}, {360000, "4 days"}, {86400 * 999.0, "999 days"}, {86400 * 1000.0, "3 years"},
      {31557600 * 998.0, "998 years"}, {31557600 * 41000.0, "41 thousand years"},
      {31557600 * 67e9, "67 billion years"}, {31557600 * 2e13, "2e+13 years"},
  };
  for (const Case &c : cases) EXPECT_EQ(readableSeconds(c.seconds), c.text) << c.seconds;
}

TEST(Progress, CountLine) {
  ParallelProgress p{1049, 2038, 184000000000ULL};
  EXPECT_EQ(countProgressText("depth 7", p, 18776, 7.4),
            "depth 7: 1049 of 2038 jobs, 184 G leaves, 9.80 G nodes/s, about 7.4 s left");
  EXPECT_EQ(countProgressText("divide at depth 3", {0, 400, 0}, 0, -1),
            "divide at depth 3: 0 of 400 jobs, 0 leaves, 0 nodes/s");
  EXPECT_EQ(countProgressText("line 5 at depth 7", p, 18776, 7.4, false),
            "line 5 at depth 7: 1049 of 2038 jobs, about 7.4 s left");
  EXPECT_EQ(countProgressText("depth 8", {5, 20, 17500000000ULL}, 7000, 23, true, "moves"),
            "depth 8: 5 of 20 moves, 17.5 G leaves, 2.50 G nodes/s, about 23 s left");
  EXPECT_EQ(suiteProgressText(12, 128, 1, 42400, ""), "perft-suite: 12 of 128 positions done, 1 failed, 42 s");
  EXPECT_EQ(suiteProgressText(0, 1, 0, 1500, "line 1 at depth 8"),
            "perft-suite: 0 of 1 position done, 0 failed, 1.5 s; line 1 at depth 8");
}

// A count whose rate grows as r0 / (1 - x), x the share counted, as the
// estimate supposes: x(t) = 1 - sqrt(1 - t / T) for a count of T seconds.
TEST(Progress, TimeLeftFollowsTheGrowingRate) {
  const double total = 1e12, seconds = 40;
  TimeLeft left;
  left.expectedLeaves = total;
  for (uint64_t ms = 250; ms < 36000; ms += 250) {
    double x = 1 - std::sqrt(1 - ms / 1000.0 / seconds);
    double estimate = left.seconds({ms, 40000, (uint64_t)(x * total)}, ms);
    if (ms >= 1500) {
      EXPECT_NEAR(estimate, seconds - ms / 1000.0, 0.05 * (seconds - ms / 1000.0)) << ms;
    }
  }
}

// Without foreseen leaves, or past them, the jobs left at the jobs' average.
TEST(Progress, TimeLeftByJobs) {
  TimeLeft left;
  EXPECT_DOUBLE_EQ(left.seconds({0, 400, 0}, 1000), 0);
  EXPECT_DOUBLE_EQ(left.seconds({100, 400, 5000}, 2000), 6.0);
  left.expectedLeaves = 4000;
  EXPECT_DOUBLE_EQ(left.seconds({200, 400, 9000}, 4000), 4.0);
}

// A count on one thread: the leaves left at the rate so far; before its first
// root move, the time foreseen less the time taken, or none.
TEST(Progress, TimeLeftOfASteadyCount) {
  TimeLeft left;
  left.steady = true;
  EXPECT_DOUBLE_EQ(left.seconds({0, 20, 0}, 3000), -1);
  left.expectedSeconds = 30;
  EXPECT_DOUBLE_EQ(left.seconds({0, 20, 0}, 3000), 27);
  EXPECT_DOUBLE_EQ(left.seconds({0, 20, 0}, 31000), -1);
  left.expectedLeaves = 85e9;
  EXPECT_DOUBLE_EQ(left.seconds({4, 20, 17000000000ULL}, 4000), 16);
  left.expectedLeaves = 0;
  EXPECT_DOUBLE_EQ(left.seconds({4, 20, 17000000000ULL}, 4000), 16);  // 16 moves left at a second each
}

// Against the published counts of the start position and Kiwipete.
TEST(Progress, ForeseenLeaves) {
  std::vector<uint64_t> start = {20, 400, 8902, 197281, 4865609, 119060324, 3195901860ULL};
  std::vector<uint64_t> kiwipete = {48, 2039, 97862, 4085603, 193690690, 8031647685ULL};
  EXPECT_NEAR(foreseenLeaves(start, 8) / 84998978956.0, 1, 0.1);
  EXPECT_NEAR(foreseenLeaves(kiwipete, 7) / 374190009323.0, 1, 0.1);
  EXPECT_EQ(foreseenLeaves(start, 3), 0);
  EXPECT_NEAR(foreseenLeavesTwoPlies(start[5], start[3], start[1], 1) / 84998978956.0, 1, 0.05);
  EXPECT_NEAR(foreseenLeavesTwoPlies(start[5], start[3], start[1], 2) / 69352859712417.0, 1, 0.2);
  EXPECT_NEAR(foreseenLeavesTwoPlies(kiwipete[4], kiwipete[2], kiwipete[0], 1) / 374190009323.0, 1, 0.05);
  EXPECT_NEAR(foreseenLeavesTwoPlies(kiwipete[3], kiwipete[1], 1, 2) / 15519504249636.0, 1, 0.05);
  EXPECT_EQ(foreseenLeavesTwoPlies(400, 0, 1, 1), 0);
  // The rest of a run from the depths counted: the start position's depths 6
  // and 7 from 1 to 5 (0.83 of the truth), Kiwipete's 5 and 6 from 1 to 4.
  EXPECT_NEAR(foreseenLeavesUpTo({start.begin(), start.begin() + 5}, 7) / (119060324.0 + 3195901860.0), 1, 0.2);
  EXPECT_NEAR(foreseenLeavesUpTo({kiwipete.begin(), kiwipete.begin() + 4}, 6) / (193690690.0 + 8031647685.0), 1, 0.15);
  EXPECT_NEAR(foreseenLeavesUpTo(start, 8) / 84998978956.0, 1, 0.1);
  EXPECT_EQ(foreseenLeavesUpTo(start, 7), 0);  // nothing left to foresee
  EXPECT_EQ(foreseenLeavesUpTo({20, 400}, 5), 0);
  // Past 2^64 the sum still grows; depth 20 is some 1e28 leaves.
  EXPECT_GT(foreseenLeavesUpTo(start, 20), 1e27);
}

// The note of a long run, only past a minute.
TEST(Progress, LongCountNote) {
  EXPECT_EQ(longCountNote(7, 9, false, 960), "perft: depths 7 to 9 will take about 16 min 0 s, foreseen from the depths before them");
  EXPECT_EQ(longCountNote(9, 9, false, 61), "perft: depth 9 will take about 61 s, foreseen from the depths before it");
  EXPECT_EQ(longCountNote(9, 9, true, 2160), "perft: the divide at depth 9 will take about 36 min 0 s, foreseen from shallower counts");
  EXPECT_EQ(longCountNote(7, 8, false, 60), "");
  EXPECT_EQ(longCountNote(7, 8, true, 0), "");
}

// The divide's foresight counts the depths of its parity below it: 1, 3 and
// 5 for depth 7.
TEST(Progress, ForeseeingCounts) {
  buildTables();
  Position pos = readFen(START_FEN).position;
  Counter counter;
  EXPECT_NEAR(foreseeLeaves(counter, pos, 7) / 3195901860.0, 1, 0.05);
  EXPECT_EQ(foreseeLeaves(counter, pos, 3), 0);
}

namespace {

// What fd holds, waiting up to a second for each further piece.
std::string readAvailable(int fd) {
  std::string text;
  char buffer[256];
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 1000) > 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, n);
  }
  return text;
}

// A pseudo-terminal in raw mode, so that what is written to its terminal side
// reads back from master byte for byte.
void openRawTerminal(int &master, int &terminal) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios raw;
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
}

}  // namespace

// What is not a terminal (a pipe here, a file or /dev/null in use) never sees
// the line, however long the run.
TEST(Progress, NothingWhenNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    ProgressLine line(fds[1], false);
    line.restart(tickCount() - 60000);
    EXPECT_FALSE(line.due());
    line.show("depth 9: 1 of 2 jobs");
    line.clear();
  }
  close(fds[1]);
  EXPECT_EQ(readAvailable(fds[0]), "");
  close(fds[0]);
}

// On a terminal the line shows from 1.5 s into the run, each showing over the
// last, within the terminal's width, and is cleared once (and when the line
// ends).
TEST(Progress, OnATerminalAfterASecondAndAHalf) {
  int master, terminal;
  ASSERT_NO_FATAL_FAILURE(openRawTerminal(master, terminal));
  {
    ProgressLine line(terminal, false);
    EXPECT_FALSE(line.due());
    line.show("too early");
    line.clear();
    line.restart(tickCount() - 1500);
    EXPECT_TRUE(line.due());
    line.show("one");
    line.show("two");
    line.clear();
    line.clear();
    // Within a terminal of 30 columns, the line keeps the fields that fit in
    // 29, or 29 characters of one field.
    winsize size{};
    size.ws_col = 30;
    size.ws_row = 24;
    ioctl(terminal, TIOCSWINSZ, &size);
    line.show("depth 9: 1 of 400 jobs, 12.3 G leaves, 9.80 G nodes/s");
    line.show("perft-suite: 12 of 128 positions done");
  }
  close(terminal);
  EXPECT_EQ(readAvailable(master), "\rone\033[K\rtwo\033[K\r\033[K\rdepth 9: 1 of 400 jobs\033[K"
                                   "\rperft-suite: 12 of 128 positi\033[K\r\033[K");
  close(master);
}

// A count's line on standard error (a pseudo-terminal here): in full where the
// terminal is wide enough, without the leaves and the rate where it is not.
TEST(Progress, CountLineFitsTheTerminal) {
  int master, terminal;
  ASSERT_NO_FATAL_FAILURE(openRawTerminal(master, terminal));
  int savedStderr = dup(2);
  dup2(terminal, 2);
  for (int width : {120, 60}) {
    winsize size{};
    size.ws_col = width;
    size.ws_row = 24;
    ioctl(terminal, TIOCSWINSZ, &size);
    CountProgress progress;
    progress.depth = 8;
    progress.divide = true;
    progress.line.restart(tickCount() - 2000);
    progress.show({100, 400, 20000000000ULL});
  }
  dup2(savedStderr, 2);
  close(savedStderr);
  close(terminal);
  std::string shown = readAvailable(master);
  close(master);
  EXPECT_TRUE(std::regex_search(shown, std::regex("^\rdivide at depth 8: 100 of 400 jobs, 20.0 G leaves, [0-9.]+ G "
                                                  "nodes/s, about [0-9.]+ s left\033\\[K\r\033\\[K")))
      << shown;
  EXPECT_TRUE(std::regex_search(shown, std::regex("\rdivide at depth 8: 100 of 400 jobs, about [0-9.]+ s left\033\\[K\r\033\\[K$")))
      << shown;
}
