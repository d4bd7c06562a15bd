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

// The position command of a game: 1.e4 after n times the knights out and back.
std::string longGame(int n) {
  std::string line = "position startpos moves";
  for (int i = 0; i < n; i++) line += " g1f3 g8f6 f3g1 f6g8";
  return line + " e2e4";
}

// Games longer than the old bound of 65,536 bytes are read whole (600 is
// stockfish's perft 2 after 1.e4); a line past the bound is refused and leaves
// no position to count, Kiwipete before it included.
TEST(UciFrontEnd, LongLines) {
  Gui gui;
  for (int n : {3300, 52000}) {
    gui.engine.send(std::string("position fen ") + KIWIPETE);
    std::string line = longGame(n);
    ASSERT_LT(line.size(), (size_t)1 << 20);
    EXPECT_EQ(gui.one(line), "") << n;
    uint64_t total = 0;
    gui.perft(2, &total);
    EXPECT_EQ(total, 600u) << n;
  }
  gui.engine.send(std::string("position fen ") + KIWIPETE);
  std::string answer = gui.one(longGame(220000));
  EXPECT_TRUE(startsWith(answer, "info string error: a command line longer than 4194304 bytes (\"position startpos ")) << answer;
  EXPECT_NE(answer.find("no position is set"), std::string::npos) << answer;
  for (const char *command : {"go perft 1", "d"}) {
    answer = gui.one(command);
    EXPECT_TRUE(startsWith(answer, "info string error: the last position command was longer than")) << answer;
  }
  gui.engine.send("position startpos");
  uint64_t total = 0;
  gui.perft(1, &total);
  EXPECT_EQ(total, 20u);
}

// A Hash the machine cannot give (256 GiB) is refused, and the counts go on
// with the table as it was, with one thread and with two.
TEST(UciFrontEnd, RefusedHashChangesNothing) {
  if ((double)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE) >= 256.0 * (1 << 30))
    GTEST_SKIP() << "this machine could give a table of 256 GiB";
  for (const char *threads : {"1", "2"}) {
    Gui gui;
    EXPECT_EQ(gui.one(std::string("setoption name Threads value ") + threads), "");
    std::vector<std::string> answer = gui.ask("setoption name Hash value 262144\nisready", "readyok");
    ASSERT_GE(answer.size(), 2u);
    EXPECT_EQ(answer[0], "info string error: a table of 262144 MiB cannot be allocated") << threads;
    for (int i = 0; i < 2; i++) {
      uint64_t total = 0;
      gui.perft(3, &total);
      EXPECT_EQ(total, 8902u) << threads << " thread(s)";
    }
  }
}

// A GUI waits for the bestmove of every search it starts.
TEST(UciFrontEnd, EverySearchButPerftGetsANullBestmove) {
  Gui gui;
  for (const char *command : {"go", "go depth 5", "go movetime 100", "go infinite", "go wtime 1000 btime 1000 ponder"}) {
    std::vector<std::string> answer = gui.ask(command, "bestmove 0000");
    EXPECT_EQ(answer, (std::vector<std::string>{"info string error: only \"go perft N\" is supported", "bestmove 0000"}))
        << command;
  }
}

// The warnings of the FEN reader, as on the command line (a position outside
// the rules is tested above).
TEST(UciFrontEnd, FenWarnings) {
  Gui gui;
  struct Case {
    const char *fen, *warning;
  };
  for (Case c : {Case{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqz - 0 1",
                      "info string warning: the castling field \"KQkqz\" holds letters other than KQkq"},
                 Case{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR KQkq - 0 1",
                      "info string warning: the side field \"KQkq\" is not w or b: read as white to move"},
                 Case{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNZ w Qkq - 0 1",
                      "info string warning: the board field holds characters that are not pieces, digits or /: \"Z\""},
                 Case{"8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1",
                      "info string warning: position outside the rules of chess: the en-passant square d3 follows a "
                      "double step d2-d4 of white, played while black's king was attacked"}}) {
    std::string answer = gui.one(std::string("position fen ") + c.fen);
    EXPECT_TRUE(startsWith(answer, c.warning)) << c.fen << ": " << answer;
  }
}

// "d": the diagram, then the FEN (after 1.e4 as FEN's own definition writes it).
TEST(UciFrontEnd, DiagramAndFen) {
  Gui gui;
  gui.engine.send("position startpos moves e2e4");
  std::vector<std::string> answer = gui.ask("d\nisready", "readyok");
  std::vector<std::string> expected = {"",
                                       " r n b q k b n r",
                                       " p p p p p p p p",
                                       " . . . . . . . .",
                                       " . . . . . . . .",
                                       " . . . . P . . .",
                                       " . . . . . . . .",
                                       " P P P P . P P P",
                                       " R N B Q K B N R",
                                       "",
                                       "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                                       "",
                                       "readyok"};
  EXPECT_EQ(answer, expected);
}

// Commands are read while a count runs: isready is answered at once, stop
// ends the count with a word and no total, and the tables it leaves count
// right; quit and the end of the input end the count, with the same word, and
// the program. The count asked for
// (perft 10, 69 trillion paths) would take hours, so only a count that was
// stopped gives the answers in time.
TEST(UciFrontEnd, CommandsAreReadWhileCounting) {
  const std::string stopped = "info string go perft 10 was stopped before its end; no count is given";
  for (const char *threads : {"1", "2"}) {
    Gui gui;
    EXPECT_EQ(gui.one(std::string("setoption name Threads value ") + threads), "");
    for (int round = 0; round < 2; round++) {
      gui.engine.send("position startpos");
      EXPECT_EQ(gui.ask("go perft 10\nisready", "readyok"), (std::vector<std::string>{"readyok"})) << threads;
      EXPECT_EQ(gui.ask("stop", stopped), (std::vector<std::string>{stopped})) << threads;
      EXPECT_EQ(gui.one("stop"), "") << "a stop without a count is ignored";
      uint64_t total = 0;
      gui.perft(5, &total);
      EXPECT_EQ(total, 4865609u) << threads << " thread(s), round " << round;
      gui.engine.send(std::string("position fen ") + KIWIPETE);
      gui.perft(4, &total);
      EXPECT_EQ(total, 4085603u) << threads << " thread(s), round " << round;
    }
    for (bool quit : {true, false}) {
      Gui ending;
      EXPECT_EQ(ending.one(std::string("setoption name Threads value ") + threads), "");
      ending.engine.send("go perft 10");
      if (quit) ending.engine.send("quit");
      else ending.engine.closeInput();
      std::string line;
      EXPECT_EQ(ending.engine.readLine(line, tickCount() + 30000), Child::LINE);
      EXPECT_EQ(line, stopped);
      EXPECT_EQ(ending.engine.readLine(line, tickCount() + 30000), Child::END) << line;
      EXPECT_EQ(ending.engine.stop(), "exited with status 0") << (quit ? "quit" : "end of input");
    }
  }
}

TEST(UciFrontEnd, ReadErrorIsAnError) {
  ProgramRun run = runShell("perft --uci < /tmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "perft: cannot read standard input: Is a directory\n");
}

}  // namespace

// UCI_Chess960: both files' positions count their published numbers, X-FEN
// included; castling is written and read as king takes rook, and the king's
// move is read too. Without the option an X-FEN field that only Chess960 can
// give is read so, with a note.
TEST(UciFrontEnd, Chess960Option) {
  constexpr int depth = bySanitizers<int>(2, 3);
  Gui gui;
  std::vector<std::string> hello = gui.ask("uci", "uciok");
  EXPECT_NE(std::find(hello.begin(), hello.end(), "option name UCI_Chess960 type check default false"), hello.end());
  const std::string xfen = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9";
  std::vector<std::string> noted = gui.ask("position fen " + xfen + "\nisready", "readyok");
  EXPECT_EQ(noted[0], "info string note: the castling field \"KQkq\" is read as Chess960 (X-FEN: K and Q name the "
                      "outermost rooks), the only reading that gives its right K: white's king on g1 and rook on h1");
  uint64_t read = 0;
  gui.perft(3, &read);
  EXPECT_EQ(read, 12189u);  // the issue's position, Shredder-FEN HFhf, by stockfish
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
