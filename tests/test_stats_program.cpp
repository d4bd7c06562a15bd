// perft --stats run as a user runs it: the text and JSON reports compared
// whole, with values from the published table or worked out by hand.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "program.h"

namespace {

ProgramRun runPerft(std::vector<std::string> args) { return runProgram(PERFT_BINARY, args); }

const char *HEADER_COLUMNS =
    "        nodes     captures   enpassants      castles   promotions direct_checks single_discovered_checks "
    "direct_discovered_checks double_discovered_checks total_checks direct_mates single_discovered_mates "
    "direct_discovered_mates double_discovered_mates  total_mates\n";

// A row under that header: each value right-aligned to its column's width.
std::string row(const char *label, bool divide, std::vector<unsigned long long> values) {
  static const int widths[] = {12, 12, 12, 12, 12, 13, 24, 24, 24, 12, 12, 23, 23, 23, 12};
  char text[64];
  std::snprintf(text, sizeof text, divide ? "%-7s" : "%5s", label);
  std::string line = text;
  for (size_t c = 0; c < values.size(); c++) {
    std::snprintf(text, sizeof text, " %*llu", widths[c], values[c]);
    line += text;
  }
  return line + "\n";
}

// A row's block on a terminal: the label and the five moves' columns, then the
// checks and the mates, each right-aligned to 17 characters.
std::string block(const char *label, std::vector<unsigned long long> values) {
  std::string text = "\n";
  const char *labels[] = {label, "  checks", "  mates"};
  char cell[64];
  for (int line = 0; line < 3; line++) {
    std::snprintf(cell, sizeof cell, "%-8s", labels[line]);
    text += cell;
    for (int c = 0; c < 5; c++) {
      std::snprintf(cell, sizeof cell, " %17llu", values[line * 5 + c]);
      text += cell;
    }
    text += "\n";
  }
  return text;
}

}  // namespace

TEST(StatsProgram, PerDepthRowsOfThePublishedTable) {
  ProgramRun run = runPerft({"--stats", "3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string expected = std::string(
                             " r n b q k b n r\n p p p p p p p p\n . . . . . . . .\n . . . . . . . .\n"
                             " . . . . . . . .\n . . . . . . . .\n P P P P P P P P\n R N B Q K B N R\n\n") +
                         "depth" + HEADER_COLUMNS +
                         row("1", false, {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                         row("2", false, {400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                         row("3", false, {8902, 34, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 0, 0}) +
                         "\nNodes: 9322 ms: _ knps: _\n";
  EXPECT_EQ(withoutTimes(run.out), expected);
}

// Every move of the position, by hand: the king's moves off the first rank
// uncover Ra1's check on Kh1, and O-O-O's rook checks directly through e1.
TEST(StatsProgram, DivideRowsAtDepthOneClassifyTheRootMoves) {
  ProgramRun run = runPerft({"--stats", "-1", "8/8/8/8/8/8/8/R3K2k w Q - 0 1"});
  EXPECT_EQ(run.status, 0);
  std::vector<unsigned long long> quiet(15, 0);
  quiet[0] = 1;
  std::vector<unsigned long long> uncovers = quiet, castles = quiet;
  uncovers[6] = uncovers[9] = 1;
  castles[3] = castles[5] = castles[9] = 1;
  std::string expected = std::string("move   ") + HEADER_COLUMNS + row("Ke1-d1", true, quiet) +
                         row("Ke1-f1", true, quiet) + row("Ke1-d2", true, uncovers) + row("Ke1-e2", true, uncovers) +
                         row("Ke1-f2", true, uncovers);
  for (const char *rook : {"Ra1-b1", "Ra1-c1", "Ra1-d1", "Ra1-a2", "Ra1-a3", "Ra1-a4", "Ra1-a5", "Ra1-a6", "Ra1-a7",
                           "Ra1-a8"})
    expected += row(rook, true, quiet);
  expected += row("Ke1-c1", true, castles) + "\nNodes: 16 ms: _ knps: _\n";
  std::string out = withoutTimes(run.out);
  ASSERT_GT(out.size(), 8 * 17 + 1u);
  EXPECT_EQ(out.substr(8 * 17 + 1), expected);  // after the diagram
}

TEST(StatsProgram, JsonDocument) {
  ProgramRun run = runPerft({"--stats", "-2", "7k/P5pp/8/8/8/8/8/K7 w - - 0 1", "--json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // After a8=Q and a8=R black has no move: the rows hold no leaf. After every
  // other move black has the pawns' four steps and Kg8, none a capture or check.
  auto zeros = [](const char *move, int nodes) {
    return std::string("    {\"move\": \"") + move + "\", \"nodes\": " + std::to_string(nodes) +
           ", \"captures\": 0, \"enpassants\": 0, \"castles\": 0, \"promotions\": 0, \"direct_checks\": 0, "
           "\"single_discovered_checks\": 0, \"direct_discovered_checks\": 0, \"double_discovered_checks\": 0, "
           "\"total_checks\": 0, \"direct_mates\": 0, \"single_discovered_mates\": 0, "
           "\"direct_discovered_mates\": 0, \"double_discovered_mates\": 0, \"total_mates\": 0}";
  };
  std::string expected = std::string("{\"fen\": \"7k/P5pp/8/8/8/8/8/K7 w - - 0 1\", \"depth\": 2, \"mode\": \"divide\",\n") +
                         "  \"moves\": [\n" + zeros("Ka1-b1", 5) + ",\n" + zeros("Ka1-a2", 5) + ",\n" +
                         zeros("Ka1-b2", 5) + ",\n" + zeros("Pa7-a8q", 0) + ",\n" + zeros("Pa7-a8n", 5) + ",\n" +
                         zeros("Pa7-a8r", 0) + ",\n" + zeros("Pa7-a8b", 5) + "\n  ],\n" +
                         "  \"nodes\": 25, \"milliseconds\": _\n}\n";
  EXPECT_EQ(withoutTimes(run.out), expected);
}

TEST(StatsProgram, RefusedArguments) {
  ProgramRun run = runPerft({"--stats", "3", "--verbose"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "perft: unknown option --verbose\n(perft --help shows the usage)\n");
  run = runPerft({"--stats", "33"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "perft: depth 33 is out of range: it must lie between -32 and 32\n");
  run = runPerft({"--stats", "2", "8/8/8/8/8/8/8/8/8 w - - 0 1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
}

// Memory that a limit of the process (ulimit -v, 100 MB here, which the program
// and its count table fit in) keeps from the statistics' table is refused by
// name with exit 1, not a crash. The sanitizers reserve far more than that.
TEST(StatsProgram, TableBeyondTheMemoryLimitIsRefused) {
#ifdef PERFT_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit a limit of 100 MB";
#endif
  ProgramRun run = runProgram("/bin/sh", {"-c", std::string("ulimit -v 100000 && exec ") + PERFT_BINARY + " --stats 3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "perft: out of memory: the statistics' table of 128 MiB cannot be allocated\n");
  EXPECT_EQ(run.out, "");
}

// On a terminal (standard output and standard error, where the counts on one
// thread go root move by root move) the table fits in 100 columns: a block of
// three lines per depth, the checks and the mates under the moves. Kiwipete's published
// depths 1 and 2: 48 and 2039 leaves, 8 and 351 captures, 1 en passant and 91
// castles at depth 2, where the 3 checks are direct ones.
TEST(StatsProgram, OnATerminalEachRowIsABlockWithinAHundredColumns) {
  int status = -1;
  std::string out = runOnATerminal(
      PERFT_BINARY, {"--stats", "2", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string expected =
      std::string(" r . . . k . . r\n p . p p q p b .\n b n . . p n p .\n . . . P N . . .\n"
                  " . p . . P . . .\n . . N . . Q . p\n P P P B B P P P\n R . . . K . . R\n\n") +
      "depth                nodes          captures        en passant           castles        promotions\n"
      "                    direct        discovered direct+discovered double discovered             total\n" +
      block("1", {48, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      block("2", {2039, 351, 1, 91, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0}) + "\nNodes: 2087 ms: _ knps: _\n";
  EXPECT_EQ(withoutTimes(out), expected);
  // The divide's blocks too, the widest move text among them.
  out = runOnATerminal(PERFT_BINARY, {"--stats", "-2", "7k/P5pp/8/8/8/8/8/K7 w - - 0 1"}, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(out.find("\nPa7-a8q "), std::string::npos) << out;
  std::stringstream lines(out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 99u) << line;
}
