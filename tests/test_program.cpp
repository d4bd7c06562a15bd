// Whole-program tests: the built executable run as a user runs it, its output
// compared as text with the time columns masked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "helpers.h"
#include "program.h"

namespace {

// Rank 8 comes first, with white in capitals. A rank takes 17 characters with its newline, so the
// eight ranks and the empty line make 8 * 17 + 1 = 137.
const char *START_DIAGRAM =
    " r n b q k b n r\n"
    " p p p p p p p p\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " . . . . . . . .\n"
    " P P P P P P P P\n"
    " R N B Q K B N R\n"
    "\n";

ProgramRun runPerft(std::vector<std::string> args) { return runProgram(PERFT_BINARY, args); }

}  // namespace

TEST(Program, NoArgumentsCountsTheStartPositionToDepthSix) {
  ProgramRun run = runPerft({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.substr(0, std::string(START_DIAGRAM).size()), START_DIAGRAM);
  unsigned long long total = 0;
  auto lines = modeLines(run, &total);
  unsigned long long published[] = {20, 400, 8902, 197281, 4865609, 119060324}, sum = 0;
  ASSERT_EQ(lines.size(), 6u);
  for (int d = 1; d <= 6; d++) {
    EXPECT_EQ(depthLineCount(lines[d - 1], d), published[d - 1]);
    sum += published[d - 1];
  }
  EXPECT_EQ(total, sum);
}

TEST(Program, DepthArgumentReadings) {
  struct Case {
    std::vector<std::string> args;
    size_t lines;  // per-depth lines expected
  } cases[] = {
      {{"0"}, 0},
      {{"-0"}, 0},
      {{"3"}, 3},
      {{"+2"}, 2},
      {{"2abc"}, 2},
      {{" 1"}, 1},
      {{"abc"}, 6},
      {{""}, 6},
      {{"2", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "extra", "more"}, 2},
  };
  for (const Case &c : cases) {
    ProgramRun run = runPerft(c.args);
    EXPECT_EQ(run.status, 0) << c.args[0];
    unsigned long long total = 0;
    auto lines = modeLines(run, &total);
    EXPECT_EQ(lines.size(), c.lines) << c.args[0];
    unsigned long long sum = 0;
    for (size_t d = 1; d <= lines.size(); d++) sum += depthLineCount(lines[d - 1], (int)d);
    EXPECT_EQ(total, sum) << c.args[0];
  }
  ProgramRun zero = runPerft({"0"});
  EXPECT_EQ(zero.out.substr(0, std::string(START_DIAGRAM).size() + 9), std::string(START_DIAGRAM) + "\nNodes: 0");
}

TEST(Program, DivideAtDepthOne) {
  ProgramRun run = runPerft({"-1"});
  EXPECT_EQ(run.status, 0);
  unsigned long long total = 0;
  auto lines = modeLines(run, &total);
  const char *expected[] = {"Pa2-a3", "Pa2-a4", "Pb2-b3", "Pb2-b4", "Pc2-c3", "Pc2-c4", "Pd2-d3",
                            "Pd2-d4", "Pe2-e3", "Pe2-e4", "Pf2-f3", "Pf2-f4", "Pg2-g3", "Pg2-g4",
                            "Ph2-h3", "Ph2-h4", "Nb1-a3", "Nb1-c3", "Ng1-f3", "Ng1-h3"};
  ASSERT_EQ(lines.size(), 20u);
  for (int i = 0; i < 20; i++) EXPECT_EQ(lines[i], std::string(expected[i]) + ": 1");
  EXPECT_EQ(total, 20u);
}

TEST(Program, DivideSumsToThePublishedCount) {
  struct Case {
    const char *depth, *fen;
    unsigned long long count;
    size_t moves;
  } cases[] = {
      {"-3", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 97862, 48},
      {"-5", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 674624, 14},
      {"-4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 422333, 6},
  };
  for (const Case &c : cases) {
    ProgramRun run = runPerft({c.depth, c.fen});
    EXPECT_EQ(run.status, 0);
    unsigned long long total = 0, sum = 0;
    auto lines = modeLines(run, &total);
    EXPECT_EQ(lines.size(), c.moves) << c.fen;
    for (const std::string &line : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, std::regex(R"([PNKBRQ][a-h][1-8][-x][a-h][1-8][qnrb]?: ([0-9]+))")))
          << line;
      sum += std::stoull(m[1].str());
    }
    EXPECT_EQ(sum, c.count) << c.fen;
    EXPECT_EQ(total, c.count) << c.fen;
  }
}

TEST(Program, MoveTexts) {
  // Castling prints as the king's move, en passant with "x", promotions with
  // the lower-case piece, black moves with upper-case piece letters.
  ProgramRun run = runPerft({"-1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"});
  EXPECT_NE(run.out.find("\nKe8-c8: 1\n"), std::string::npos);
  EXPECT_NE(run.out.find("\nKe8-g8: 1\n"), std::string::npos);
  EXPECT_NE(run.out.find("\nRa8xa1: 1\n"), std::string::npos);
  run = runPerft({"-1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"});
  EXPECT_NE(run.out.find("\nPe5xd6: 1\n"), std::string::npos);
  run = runPerft({"-1", "4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1"});
  EXPECT_NE(run.out.find("\nPb2xa1q: 1\nPb2xa1n: 1\nPb2xa1r: 1\nPb2xa1b: 1\nPb2-b1q: 1\n"), std::string::npos);
  run = runPerft({"-1", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1"});
  EXPECT_NE(run.out.find("\nPa7-a8n: 1\n"), std::string::npos);
  run = runPerft({"-1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"});
  EXPECT_NE(run.out.find("\nNg8-f6: 1\n"), std::string::npos);
}

TEST(Program, PositionWithoutMovesInDivideMode) {
  ProgramRun run = runPerft({"-3", "7k/5Q2/8/8/8/8/8/K7 b - - 0 1"});
  EXPECT_EQ(run.status, 0);
  unsigned long long total = 1;
  EXPECT_EQ(modeLines(run, &total).size(), 0u);
  EXPECT_EQ(total, 0u);
}

TEST(Program, EmptyBoardDiagram) {
  ProgramRun run = runPerft({"0", "8/8/8/8/8/8/8/8 w - - 0 1"});
  std::string empty;
  for (int i = 0; i < 8; i++) empty += " . . . . . . . .\n";
  EXPECT_EQ(run.out.substr(0, empty.size() + 1), empty + "\n");
}

// Every reference position through the program, to the depths that keep the
// suite within a few minutes (fewer under the sanitizers).
TEST(Program, ReferencePositionsGiveThePublishedCounts) {
  constexpr unsigned long long limit = bySanitizers<unsigned long long>(5000000, 2000000000);
  int positions = 0;
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    const std::string &fen = e.fen;
    std::vector<unsigned long long> counts;
    for (uint64_t n : e.counts)
      if (n <= limit) counts.push_back(n);
    ProgramRun run = runPerft({std::to_string(counts.size()), fen});
    ASSERT_EQ(run.status, 0) << fen;
    unsigned long long total = 0;
    auto lines = modeLines(run, &total);
    ASSERT_EQ(lines.size(), counts.size()) << fen;
    for (size_t d = 1; d <= counts.size(); d++) EXPECT_EQ(depthLineCount(lines[d - 1], (int)d), counts[d - 1]) << fen;
    positions++;
  }
  EXPECT_EQ(positions, 7);
}

TEST(Program, UciMoveTextIsTheDefaultTextWithoutPieceAndSeparator) {
  // Each line of the default divide, "Ke1-g1: 43" or "Pb2xa1q: 1", becomes
  // "e1g1: 43" or "b2a1q: 1", in the same order, with the same counts.
  for (const char *fen : {KIWIPETE, "4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"}) {
    ProgramRun plain = runPerft({"-2", fen}), uci = runPerft({"-2", fen, "--uci-moves"});
    ASSERT_EQ(uci.status, 0) << uci.err;
    std::string expected = std::regex_replace(plain.out, std::regex("\n[PNBRQK]([a-h][1-8])[-x]([a-h][1-8][nbrq]?): "),
                                              "\n$1$2: ");
    std::regex ms("ms: [0-9]+ knps: [0-9]+");
    EXPECT_EQ(std::regex_replace(uci.out, ms, ""), std::regex_replace(expected, ms, "")) << fen;
  }
  EXPECT_NE(runPerft({"-2", KIWIPETE, "--uci-moves"}).out.find("\ne1g1: 43\n"), std::string::npos);
  // The per-depth mode has no move text.
  std::regex times("\n( [0-9])     0 +[0-9]+ |ms: [0-9]+ knps: [0-9]+");
  EXPECT_EQ(std::regex_replace(runPerft({"3", "--uci-moves"}).out, times, "$1"), std::regex_replace(runPerft({"3"}).out, times, "$1"));
}

TEST(Program, MovesArePlayedBeforeCounting) {
  // Published: below e2-e4 the start position has 13160 leaves at depth 4, and
  // below Kiwipete's Ke1-g1 43 at depth 2.
  ProgramRun run = runPerft({"3", "--moves", "e2e4"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\n 3     0 "), std::string::npos);
  EXPECT_NE(run.out.find("       13160\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(0, 8 * 17 + 1), std::string(" r n b q k b n r\n p p p p p p p p\n") +
                                           " . . . . . . . .\n . . . . . . . .\n . . . . P . . .\n" +
                                           " . . . . . . . .\n P P P P . P P P\n R N B Q K B N R\n\n");
  run = runPerft({"-1", KIWIPETE, "--moves=e1g1"});
  EXPECT_NE(run.out.find("\nNodes: 43 "), std::string::npos) << run.out;
  // Black to move after the moves; a promotion in UCI text.
  run = runPerft({"-1", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "--moves", "a7a8n e8d7", "--uci-moves"});
  EXPECT_NE(run.out.find("\ne1d1: 1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\na8b6: 1\n"), std::string::npos) << run.out;
}

TEST(Program, BadMovesAreRefusedByName) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"2", "--moves", "e2e4 e2e4"}, "perft: the move \"e2e4\" is not legal in the position it is played from\n"},
      {{"2", "--moves", "e2-e4"}, "perft: the move \"e2-e4\" is not UCI text (e2e4, e7e8q)\n"},
      {{"2", "--moves", "e1g1"}, "perft: the move \"e1g1\" is not legal in the position it is played from\n"},
      {{"2", "--moves"},
       "perft: --moves needs a value, the moves in UCI text (\"e2e4 e7e5\")\n(perft --help shows the usage)\n"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runPerft(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

// A Chess960 position on the command line: --chess960 reads X-FEN, the divide
// names castling O-O and O-O-O (with --uci-moves king takes rook), --moves
// reads both forms, and --stats counts the castles; without the option the
// X-FEN rights, which only Chess960 gives, are read so with a note. Counts by
// stockfish.
TEST(Program, Chess960CountsTextsAndWarnings) {
  const std::string xfen = "r1k4r/8/8/8/8/8/8/R1K4R w KQkq - 0 1";
  ProgramRun run = runPerft({"--chess960", "-2", xfen});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\nO-O-O: 23\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nO-O: 25\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Nodes: 570 "), std::string::npos) << run.out;
  run = runPerft({"-1", xfen, "--chess960", "--uci-moves"});
  EXPECT_NE(run.out.find("\nc1a1: 1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nc1h1: 1\n"), std::string::npos) << run.out;
  for (const char *moves : {"c1h1", "c1g1"}) {
    run = runPerft({"1", xfen, "--chess960", "--moves", moves});
    EXPECT_EQ(run.status, 0) << moves << run.err;
    EXPECT_NE(run.out.find(" R . . . . R K .\n"), std::string::npos) << moves << run.out;
  }
  run = runPerft({"--stats", "1", "--chess960", xfen});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream text(run.out);
  std::string line, row1;
  while (std::getline(text, line))
    if (line.rfind("    1 ", 0) == 0) row1 = line;
  std::istringstream row(row1);
  unsigned long long depth, nodes, captures, enpassants, castles;
  row >> depth >> nodes >> captures >> enpassants >> castles;
  EXPECT_EQ(nodes, 26u);
  EXPECT_EQ(castles, 2u);
  // Without the option: only Chess960 gives these rights, and it is read so.
  run = runPerft({"-2", xfen});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "note: the castling field \"KQkq\" is read as Chess960 (X-FEN: K and Q name the outermost "
                     "rooks), the only reading that gives its right K: white's king on c1 and rook on h1\n");
  EXPECT_NE(run.out.find("\nO-O-O: 23\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Nodes: 570 "), std::string::npos) << run.out;
}

// perft --perftree DEPTH FEN [MOVES]: the answer alone, "move count" lines in
// UCI text, an empty line and the total. Two bare kings: each of the three
// moves of the king on a1 leaves the king on a8 its three.
TEST(Program, PerftreeAnswersInTheScriptLines) {
  const char *kings = "k7/8/8/8/8/8/8/K7 w - - 0 1";
  ProgramRun run = runPerft({"--perftree", "2", kings, "--sort"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "a1a2 3\na1b1 3\na1b2 3\n\n9\n");
  run = runPerft({"--perftree", "0", kings});
  EXPECT_EQ(run.out, "\n1\n");
  // Published: 13160 leaves three plies below e2e4, 43 one ply below Kiwipete's
  // e1g1; the MOVES argument and --moves both play, and an empty MOVES (a
  // script's "$3" when no moves are given) plays nothing.
  struct Case {
    std::vector<std::string> args;
    size_t moves;
    std::string total;
  } cases[] = {
      {{"--perftree", "3", START_FEN, "e2e4"}, 20, "13160"},
      {{"--perftree", "3", START_FEN, ""}, 20, "8902"},
      {{"--perftree", "1", KIWIPETE, "e1g1"}, 43, "43"},
      {{"--perftree", "1", KIWIPETE, "--moves", "e1g1"}, 43, "43"},
      {{"--perftree", "4", KIWIPETE, "--threads", "2", "--hash", "16"}, 48, "4085603"},
  };
  for (const Case &c : cases) {
    run = runPerft(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> out;
    std::stringstream in(run.out);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    ASSERT_EQ(out.size(), c.moves + 2) << run.out;
    for (size_t i = 0; i < c.moves; i++) EXPECT_TRUE(std::regex_match(out[i], std::regex("[a-h][1-8][a-h][1-8][nbrq]? [0-9]+"))) << out[i];
    EXPECT_EQ(out[c.moves], "");
    EXPECT_EQ(out[c.moves + 1], c.total);
  }
}

TEST(Program, PerftreeAndSortRefusals) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--perftree", "2"}, "--perftree takes DEPTH FEN [MOVES]"},
      {{"--perftree", "2", START_FEN, "e2e4", "e7e5"}, "--perftree takes DEPTH FEN [MOVES]"},
      {{"--perftree", "2x", START_FEN}, "--perftree depth 2x is not an integer from 0 to 32"},
      {{"--perftree", "-2", START_FEN}, "--perftree depth -2 is not an integer from 0 to 32"},
      {{"--perftree", "33", START_FEN}, "--perftree depth 33 is not an integer from 0 to 32"},
      {{"--perftree", "2", START_FEN, "e2e5"}, "the move \"e2e5\" is not legal"},
      {{"2", "--sort"}, "--sort orders the divide lines"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runPerft(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("perft: " + c.message), std::string::npos) << run.err;
  }
}

// --sort orders the divide lines by their UCI text, whichever text they show.
TEST(Program, SortedDivideFollowsTheUciText) {
  const char *uci[] = {"a2a3", "a2a4", "b1a3", "b1c3", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4",
                       "e2e3", "e2e4", "f2f3", "f2f4", "g1f3", "g1h3", "g2g3", "g2g4", "h2h3", "h2h4"};
  const char *plain[] = {"Pa2-a3", "Pa2-a4", "Nb1-a3", "Nb1-c3", "Pb2-b3", "Pb2-b4", "Pc2-c3",
                         "Pc2-c4", "Pd2-d3", "Pd2-d4", "Pe2-e3", "Pe2-e4", "Pf2-f3", "Pf2-f4",
                         "Ng1-f3", "Ng1-h3", "Pg2-g3", "Pg2-g4", "Ph2-h3", "Ph2-h4"};
  for (bool uciText : {true, false}) {
    std::vector<std::string> args = {"-1", "--sort"};
    if (uciText) args.push_back("--uci-moves");
    ProgramRun run = runPerft(args);
    ASSERT_EQ(run.status, 0) << run.err;
    unsigned long long total = 0;
    auto out = modeLines(run, &total);
    ASSERT_EQ(out.size(), 20u);
    for (int i = 0; i < 20; i++) EXPECT_EQ(out[i], std::string(uciText ? uci[i] : plain[i]) + ": 1");
    EXPECT_EQ(total, 20u);
  }
  // Kiwipete at depth 2 on two threads: published total 2039, sorted the same.
  ProgramRun run = runPerft({"-2", KIWIPETE, "--sort", "--uci-moves", "--threads", "2", "--hash", "16"});
  unsigned long long total = 0;
  auto out = modeLines(run, &total);
  EXPECT_EQ(total, 2039u);
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
}

// A table larger than the memory is refused with the figures, in every mode
// that takes --hash, before anything is printed.
TEST(Program, TableThatCannotBeAllocatedNamesTheFigures) {
  const std::regex said("perft: --hash 99999G: a table of 67108864 MiB cannot be allocated: more than the [0-9]+ MiB "
                        "of memory available\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"3", "--hash", "99999G"},
                                        {"--stats", "3", "--hash=99999G"},
                                        {"-3", "--threads", "2", "--hash", "99999G"}}) {
    ProgramRun run = runPerft(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_TRUE(std::regex_match(run.err, said)) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// King and queen against king, whose counts pass 2^63 by depth 19 and whose
// positions are so few that the shared table counts them in a moment: every
// count fits and is printed, the sum of the 19 does not and alone is refused.
// Depth 19's count is the sum of the divide's 3 moves at that depth, counted
// root move by root move.
TEST(Program, TotalPastTheLimitIsRefusedAndEveryCountPrinted) {
  const std::string fen = "8/8/2k5/8/3Q4/8/8/K7 b - - 0 1";
  ProgramRun depths = runPerft({"19", fen, "--threads", "1", "--hash", "64"});
  EXPECT_EQ(depths.status, 1);
  EXPECT_EQ(depths.err, "perft: the total, the sum of the counts above, exceeds 18446744073709551615 and cannot be "
                        "printed\n");
  std::vector<std::string> lines;
  std::stringstream in(depths.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 9u + 19u) << depths.out;  // the diagram, the depths and no summary
  EXPECT_EQ(depthLineCount(lines[9], 1), 3u);       // Kb5, Kb7, Kc7: the queen holds the rest
  EXPECT_EQ(depthLineCount(lines.back(), 19), 15194500281820813895ULL);

  ProgramRun divide = runPerft({"-19", fen, "--threads", "1", "--hash", "64"});
  ASSERT_EQ(divide.status, 0) << divide.err;
  unsigned long long total = 0, sum = 0;
  std::vector<std::string> moves = modeLines(divide, &total);
  EXPECT_EQ(moves.size(), 3u);
  for (const std::string &move : moves) sum += std::stoull(move.substr(move.find(": ") + 2));
  EXPECT_EQ(sum, total);
  EXPECT_EQ(total, 15194500281820813895ULL);
}

// On a terminal the count on one thread goes root move by root move, for its
// progress line: the counts are the published ones all the same, Kiwipete's to
// depth 4 and its divide at depth 3 (97862, 48 moves), and nothing but the
// report reaches the terminal in a count this short.
TEST(Program, CountsOnATerminalAreThePublishedOnes) {
  const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  int status = -1;
  ProgramRun run;
  run.out = runOnATerminal(PERFT_BINARY, {"4", kiwipete}, status);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_EQ(run.status, 0);
  unsigned long long total = 0;
  std::vector<std::string> lines = modeLines(run, &total);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  const unsigned long long published[] = {48, 2039, 97862, 4085603};
  for (int d = 1; d <= 4; d++) EXPECT_EQ(depthLineCount(lines[d - 1], d), published[d - 1]);
  EXPECT_EQ(total, 48u + 2039u + 97862u + 4085603u);

  run.out = runOnATerminal(PERFT_BINARY, {"-3", kiwipete}, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  lines = modeLines(run, &total);
  EXPECT_EQ(lines.size(), 48u) << run.out;
  unsigned long long sum = 0;
  for (const std::string &line : lines) sum += std::stoull(line.substr(line.find(": ") + 2));
  EXPECT_EQ(sum, 97862u);
  EXPECT_EQ(total, 97862u);
}

// A program that does not count never touches a count table: the classic
// table alone is 32 MiB, which every program cleared at start-up (perft-split
// took 37 MB to write two jobs). The sanitizers' shadow memory would hide it.
TEST(Program, ProgramsThatDoNotCountStaySmall) {
  if (bySanitizers(true, false)) GTEST_SKIP() << "the sanitizers' own memory is counted as the program's";
  struct Case {
    const char *binary;
    std::vector<std::string> args;
  } cases[] = {
      {SPLIT_BINARY, {"2", "1", START_FEN}},
      {COMPARE_BINARY, {"--help"}},
      {PERFT_BINARY, {"--help"}},
  };
  for (const Case &c : cases) {
    long kib = peakKiB(c.binary, c.args);
    EXPECT_LT(kib, 8 * 1024) << c.binary << ": " << kib << " KiB";
  }
}

// A count of one or two plies probes a few dozen entries of the classic table,
// which is then not cleared: perft 1 took 37 MB to count 20 moves.
TEST(Program, AShallowCountLeavesTheClassicTableUntouched) {
  if (bySanitizers(true, false)) GTEST_SKIP() << "the sanitizers' own memory is counted as the program's";
  for (const char *depth : {"1", "2", "-2"}) {
    long kib = peakKiB(PERFT_BINARY, {depth, KIWIPETE});
    EXPECT_LT(kib, 8 * 1024) << "perft " << depth << ": " << kib << " KiB";
  }
}
