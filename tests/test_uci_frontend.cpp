// perft --uci driven line by line as a GUI drives it: each command written,
// each answer read before the next command.
#include <gtest/gtest.h>

#include "common/startup.h"
#include "compare/process.h"
#include "helpers.h"
#include "tools.h"

namespace {

struct Gui {
  Child engine;
  Gui() {
    std::string why;
    EXPECT_TRUE(engine.start({PERFT_BINARY, "--uci"}, true, why)) << why;
  }
  // Sends the line and reads the answer up to and including the line `until`.
  std::vector<std::string> ask(const std::string &line, const std::string &until) {
    EXPECT_TRUE(engine.send(line));
    std::vector<std::string> answer;
    std::string l;
    while (engine.readLine(l, tickCount() + 30000) == Child::LINE) {
      answer.push_back(l);
      if (l == until) return answer;
    }
    ADD_FAILURE() << "no \"" << until << "\" after \"" << line << "\"";
    return answer;
  }
  // The answer of one command that prints one line.
  std::string one(const std::string &line) {
    std::vector<std::string> a = ask(line + "\nisready", "readyok");
    a.pop_back();
    if (a.size() > 1) return std::to_string(a.size()) + " lines";
    return a.empty() ? "" : a[0];
  }
  // "go perft N": the move lines, checked to be in stockfish's format.
  std::vector<std::string> perft(int depth, uint64_t *total) {
    std::vector<std::string> a = ask("go perft " + std::to_string(depth), "");
    std::vector<std::string> moves(a.begin(), a.end() - 1);
    std::string nodes, blank;
    Child::Read r1 = engine.readLine(nodes, tickCount() + 30000), r2 = engine.readLine(blank, tickCount() + 30000);
    EXPECT_TRUE(r1 == Child::LINE && r2 == Child::LINE);
    EXPECT_TRUE(startsWith(nodes, "Nodes searched: ")) << nodes;
    EXPECT_EQ(blank, "");
    *total = std::stoull(nodes.substr(16));
    uint64_t sum = 0;
    for (const std::string &m : moves) {
      size_t colon = m.find(": ");
      EXPECT_NE(colon, std::string::npos) << m;
      EXPECT_TRUE(colon == 4 || colon == 5) << m;
      sum += std::stoull(m.substr(colon + 2));
    }
    EXPECT_EQ(sum, *total);
    return moves;
  }
};

TEST(UciFrontEnd, HandshakeOptionsAndQuit) {
  Gui gui;
  std::vector<std::string> hello = gui.ask("uci", "uciok");
  ASSERT_GE(hello.size(), 3u);
  EXPECT_EQ(hello[0], "id name perft");
  EXPECT_TRUE(startsWith(hello[1], "id author "));
  EXPECT_NE(std::find(hello.begin(), hello.end(), "option name Threads type spin default 1 min 1 max 1024"), hello.end());
  EXPECT_NE(std::find(hello.begin(), hello.end(), "option name Hash type spin default 32 min 1 max 262144"), hello.end());
  EXPECT_EQ(gui.ask("isready", "readyok").size(), 1u);
  EXPECT_EQ(gui.one("ucinewgame"), "");
  EXPECT_EQ(gui.one("some unknown command"), "");
  EXPECT_EQ(gui.one(std::string(1 << 20, 'x')), "") << "a line of a megabyte is ignored";
  gui.engine.send("quit");
  EXPECT_EQ(gui.engine.stop(), "exited with status 0");
}

TEST(UciFrontEnd, EndOfInputEndsIt) {
  Gui gui;
  EXPECT_EQ(gui.engine.stop(), "exited with status 0");
}

TEST(UciFrontEnd, CountsThePublishedPositions) {
  Gui gui;
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    gui.engine.send("position fen " + e.fen);
    uint64_t total = 0;
    gui.perft(3, &total);
    EXPECT_EQ(total, e.counts[2]) << e.fen;
  }
  gui.engine.send("position startpos");
  uint64_t total;
  std::vector<std::string> moves = gui.perft(1, &total);
  EXPECT_EQ(total, 20u);
  EXPECT_EQ(moves[0], "a2a3: 1") << "the generator's order";
  // After 1.e4, perft 3 is published as the count below e2e4 at depth 4: 13160.
  gui.engine.send("position startpos moves e2e4");
  gui.perft(3, &total);
  EXPECT_EQ(total, 13160u);
  // Kiwipete after white castles; its 43 is the divide of Ke1-g1 at depth 2.
  gui.engine.send(std::string("position fen ") + KIWIPETE + " moves e1g1");
  gui.perft(1, &total);
  EXPECT_EQ(total, 43u);
}

TEST(UciFrontEnd, RefusedCommandsLeaveThePosition) {
  Gui gui;
  gui.engine.send(std::string("position fen ") + KIWIPETE);
  struct Case {
    const char *command, *reason;
  };
  for (Case c : {Case{"position fen 8/8/8/8/8/8/8/8/8 w - - 0 1", "invalid FEN: the board field has more than eight ranks"},
                 Case{"position startpos moves e2e4 e7e5 e1e2 e8e7 e2e1 x", "the move \"x\" is not UCI text"},
                 Case{"position startpos moves e2e5", "the move \"e2e5\" is not legal"},
                 Case{"position fen", "position fen without a FEN"},
                 Case{"position", "position needs startpos or fen FEN"},
                 Case{"go perft 0", "go perft needs a depth from 1 to 32, not \"0\""},
                 Case{"go perft", "only \"go perft N\" is supported"},
                 Case{"go perft 33", "go perft needs a depth from 1 to 32"}}) {
    std::string answer = gui.one(c.command);
    EXPECT_TRUE(startsWith(answer, "info string error: ")) << c.command << ": " << answer;
    EXPECT_NE(answer.find(c.reason), std::string::npos) << answer;
    uint64_t total;
    EXPECT_EQ(gui.perft(1, &total).size(), 48u) << "still Kiwipete after " << c.command;
  }
  EXPECT_EQ(gui.one("position fen 8/8/8/8/8/8/8/K6k w - - 0 1\r"), "") << "a trailing \\r is white space";
  EXPECT_EQ(gui.one("position fen 8/8/8/8/8/8/8/8 w - - 0 1"),
            "info string warning: position outside the rules of chess: white has no king; black has no king");
}

TEST(UciFrontEnd, ThreadsAndHashOptions) {
  Gui gui;
  struct Case {
    const char *command, *answer;
  };
  for (Case c : {Case{"setoption name Threads value 1", ""}, Case{"setoption name Hash value 32", ""},
                 Case{"setoption name Threads value 0", "info string error: Threads must lie between 1 and 1024, not \"0\""},
                 Case{"setoption name Threads value x", "info string error: Threads must lie between 1 and 1024, not \"x\""},
                 Case{"setoption name Hash value 0", "info string error: Hash must lie between 1 and 262144 MiB, not \"0\""},
                 Case{"setoption name Hash value 262145", "info string error: Hash must lie between 1 and 262144 MiB, not \"262145\""},
                 Case{"setoption name Ponder value true", "info string error: no option \"ponder\""}})
    EXPECT_EQ(gui.one(c.command), c.answer) << c.command;
}

// The divide of the published positions with the default options, then with
// four threads over a table of 1 MiB (and of 3, rounded down to 2), a new game
// between them: the same lines, and the published totals.
TEST(UciFrontEnd, ThreadsAndHashGiveTheSameCounts) {
  Gui plain, threaded;
  EXPECT_EQ(threaded.one("setoption name Threads value 4"), "");
  EXPECT_EQ(threaded.one("setoption name Hash value 1"), "");
  for (const char *hash : {"1", "3"}) {
    EXPECT_EQ(threaded.one(std::string("setoption name Hash value ") + hash), "");
    for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
      int depth = std::min<int>(4, (int)e.counts.size());
      plain.engine.send("position fen " + e.fen);
      threaded.engine.send("position fen " + e.fen);
      uint64_t plainTotal = 0, threadedTotal = 0;
      EXPECT_EQ(threaded.perft(depth, &threadedTotal), plain.perft(depth, &plainTotal)) << e.fen;
      EXPECT_EQ(threadedTotal, e.counts[depth - 1]) << e.fen;
      EXPECT_EQ(plainTotal, e.counts[depth - 1]) << e.fen;
    }
    EXPECT_EQ(threaded.one("ucinewgame"), "");
    uint64_t total = 0;
    threaded.perft(5, &total);
    EXPECT_EQ(total, 4865609u) << "the start position after ucinewgame";
  }
}

}  // namespace

// UCI_Chess960: both files' positions count their published numbers, X-FEN
// included; castling is written and read as king takes rook, and the king's
// move is read too. Without the option a Chess960 X-FEN warns by its name.
TEST(UciFrontEnd, Chess960Option) {
  constexpr int depth = bySanitizers<int>(2, 3);
  Gui gui;
  std::vector<std::string> hello = gui.ask("uci", "uciok");
  EXPECT_NE(std::find(hello.begin(), hello.end(), "option name UCI_Chess960 type check default false"), hello.end());
  const std::string xfen = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9";
  std::vector<std::string> warned = gui.ask("position fen " + xfen + "\nisready", "readyok");
  EXPECT_EQ(warned[0], "info string warning: the castling right K is dropped: white's king or rook is not on its "
                       "standard square; a Chess960 position is read with setoption name UCI_Chess960 value true");
  EXPECT_EQ(gui.one("setoption name UCI_Chess960 value true"), "");
  uint64_t total = 0;
  for (const char *path : {CHESS960_STARTS, CHESS960_RANDOM})
    for (const EpdEntry &e : readEpd(path)) {
      gui.engine.send("position fen " + e.fen);
      gui.perft(depth, &total);
      EXPECT_EQ(total, e.counts[depth - 1]) << e.fen;
    }
  // Kiwipete's 43 is the divide of Ke1-g1 at depth 2, whichever form names it.
  gui.engine.send(std::string("position fen ") + KIWIPETE);
  std::vector<std::string> moves = gui.perft(1, &total);
  EXPECT_NE(std::find(moves.begin(), moves.end(), "e1h1: 1"), moves.end());
  EXPECT_EQ(std::find(moves.begin(), moves.end(), "e1g1: 1"), moves.end());
  for (const char *castling : {"e1h1", "e1g1"}) {
    gui.engine.send(std::string("position fen ") + KIWIPETE + " moves " + castling);
    gui.perft(1, &total);
    EXPECT_EQ(total, 43u) << castling;
  }
  EXPECT_EQ(gui.one("setoption name UCI_Chess960 value maybe"), "info string error: UCI_Chess960 must be true or false, not \"maybe\"");
  EXPECT_EQ(gui.one("setoption name UCI_Chess960 value false"), "");
  gui.engine.send(std::string("position fen ") + KIWIPETE);
  moves = gui.perft(1, &total);
  EXPECT_NE(std::find(moves.begin(), moves.end(), "e1g1: 1"), moves.end());
}
