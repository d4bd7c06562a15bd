// perft --uci driven line by line as a GUI drives it: each command written,
// each answer read before the next command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "common/startup.h"
#include "compare/process.h"
#include "helpers.h"
#include "tools.h"

using namespace perft;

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
  std::vector<std::string> runPerft(int depth, uint64_t *total) {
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
    gui.runPerft(3, &total);
    EXPECT_EQ(total, e.counts[2]) << e.fen;
  }
  gui.engine.send("position startpos");
  uint64_t total;
  std::vector<std::string> moves = gui.runPerft(1, &total);
  EXPECT_EQ(total, 20u);
  EXPECT_EQ(moves[0], "a2a3: 1") << "the generator's order";
  // After 1.e4, perft 3 is published as the count below e2e4 at depth 4: 13160.
  gui.engine.send("position startpos moves e2e4");
  gui.runPerft(3, &total);
  EXPECT_EQ(total, 13160u);
  // Kiwipete after white castles; its 43 is the divide of Ke1-g1 at depth 2.
  gui.engine.send(std::string("position fen ") + KIWIPETE + " moves e1g1");
  gui.runPerft(1, &total);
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
    EXPECT_EQ(gui.runPerft(1, &total).size(), 48u) << "still Kiwipete after " << c.command;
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
      EXPECT_EQ(threaded.runPerft(depth, &threadedTotal), plain.runPerft(depth, &plainTotal)) << e.fen;
      EXPECT_EQ(threadedTotal, e.counts[depth - 1]) << e.fen;
      EXPECT_EQ(plainTotal, e.counts[depth - 1]) << e.fen;
    }
    EXPECT_EQ(threaded.one("ucinewgame"), "");
    uint64_t total = 0;
    threaded.runPerft(5, &total);
    EXPECT_EQ(total, 4865609u) << "the start position after ucinewgame";
  }
  // Threads changed once the table is made, down to one thread over it (the
  // Hash stays given); and Threads alone, whose table is made at the first
  // count.
  for (const char *threads : {"2", "1"}) {
    EXPECT_EQ(threaded.one(std::string("setoption name Threads value ") + threads), "");
    threaded.engine.send(std::string("position fen ") + KIWIPETE);
    uint64_t total = 0;
    threaded.runPerft(4, &total);
    EXPECT_EQ(total, 4085603u) << "Threads " << threads << " after Threads 4";
  }
  EXPECT_EQ(plain.one("setoption name Threads value 3"), "");
  plain.engine.send("position startpos");
  uint64_t total = 0;
  plain.runPerft(5, &total);
  EXPECT_EQ(total, 4865609u) << "Threads 3 without Hash";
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
    gui.runPerft(2, &total);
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
  gui.runPerft(1, &total);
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
      gui.runPerft(3, &total);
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

// The start position's go perft 4 as perft --uci prints it: the divide in the
// generator's order, each move's count that of stockfish's go perft 4, and the
// published 197,281.
const std::string START_DIVIDE_4 =
    "a2a3: 8457\na2a4: 9329\nb2b3: 9345\nb2b4: 9332\nc2c3: 9272\nc2c4: 9744\nd2d3: 11959\nd2d4: 12435\n"
    "e2e3: 13134\ne2e4: 13160\nf2f3: 8457\nf2f4: 8929\ng2g3: 9345\ng2g4: 9328\nh2h3: 8457\nh2h4: 9329\n"
    "b1a3: 8885\nb1c3: 9755\ng1f3: 9748\ng1h3: 8881\n\nNodes searched: 197281\n\n";

// Commands piped at once, as scripts and python-chess send them: each go perft
// is answered in full, in order, before quit or the end of the input ends the
// program, and nothing after quit is read. Bare kings: Ka1 has three moves, and
// each of Kh1's three leaves Ka1 its three.
TEST(UciFrontEnd, PipedCommandsGetEveryCount) {
  const std::string bare = "position fen 8/8/8/8/8/8/8/K6k ";
  const std::string bareWhite1 = "a1b1: 1\na1a2: 1\na1b2: 1\n\nNodes searched: 3\n\n";
  const std::string bareBlack2 = "h1g1: 3\nh1g2: 3\nh1h2: 3\n\nNodes searched: 9\n\n";
  struct Case {
    std::string input, output;
  } cases[] = {
      {"position startpos\ngo perft 4\nquit\n", START_DIVIDE_4},
      {"position startpos\ngo perft 4\n", START_DIVIDE_4},
      {"setoption name Threads value 2\nposition startpos\ngo perft 4\nquit\n", START_DIVIDE_4},
      {"setoption name Threads value 2\nposition startpos\ngo perft 4\n", START_DIVIDE_4},
      {"uci\nisready\nucinewgame\nposition startpos\ngo perft 4\n" + bare + "w - - 0 1\ngo perft 1\n" + bare +
           "b - - 0 1\ngo perft 2\nposition startpos\ngo perft 4\nquit\nposition startpos\ngo perft 1\n",
       "id name perft\nid author the perft developers\n"
       "option name Threads type spin default 1 min 1 max 1024\n"
       "option name Hash type spin default 32 min 1 max 262144\n"
       "option name UCI_Chess960 type check default false\nuciok\nreadyok\n" +
           START_DIVIDE_4 + bareWhite1 + bareBlack2 + START_DIVIDE_4},
  };
  for (const Case &c : cases) {
    TempFile input(c.input);
    ProgramRun run = runProgram("/bin/sh", {"-c", shellQuote(PERFT_BINARY) + " --uci < " + input.path});
    EXPECT_EQ(run.status, 0) << c.input;
    EXPECT_EQ(run.out, c.output) << c.input;
    EXPECT_EQ(run.err, "") << c.input;
  }
  // The same through a pipe that stays open until the engine has answered.
  ProgramRun run = runShell("printf 'position startpos\\ngo perft 4\\nquit\\n' | perft --uci");
  EXPECT_EQ(run.out, START_DIVIDE_4);
}

// perft --uci on the lines of `input`, then `sig` once `started` ms have
// passed: the wait status, or -1 when it has not ended 20 s after the signal.
int signalledDuringCount(const std::string &input, int started, int sig) {
  TempFile file(input);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(file.path.c_str(), O_RDONLY), null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    // A shell without job control starts background commands with SIGINT
    // ignored, and an ignored signal stays ignored across exec: the front end
    // is tested with the signal's default action, as a terminal gives it.
    signal(sig, SIG_DFL);
    execl(PERFT_BINARY, PERFT_BINARY, "--uci", (char *)nullptr);
    _exit(127);
  }
  usleep(started * 1000);
  kill(pid, sig);
  int status = 0;
  for (int waited = 0; waited < 2000; waited++) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Commands are read while a count runs: isready is answered at once, stop
// ends the count with a word and no total, and the tables it leaves count
// right; quit and the end of the input let the count finish and print, then
// end the program. The count asked for (perft 10, 69 trillion paths) would
// take hours, so only a count that was stopped gives the answers in time.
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
      gui.runPerft(5, &total);
      EXPECT_EQ(total, 4865609u) << threads << " thread(s), round " << round;
      gui.engine.send(std::string("position fen ") + KIWIPETE);
      gui.runPerft(4, &total);
      EXPECT_EQ(total, 4085603u) << threads << " thread(s), round " << round;
    }
    for (bool quit : {true, false}) {
      Gui ending;
      EXPECT_EQ(ending.one(std::string("setoption name Threads value ") + threads), "");
      ending.engine.send("go perft 5");
      if (quit) ending.engine.send("quit");
      else ending.engine.closeInput();
      std::vector<std::string> answer;
      std::string line;
      while (ending.engine.readLine(line, tickCount() + 30000) == Child::LINE) answer.push_back(line);
      ASSERT_GE(answer.size(), 3u) << (quit ? "quit" : "end of input");
      EXPECT_EQ(answer.size(), 23u);
      EXPECT_EQ(answer[answer.size() - 2], "Nodes searched: 4865609") << (quit ? "quit" : "end of input");
      EXPECT_EQ(ending.engine.stop(), "exited with status 0") << (quit ? "quit" : "end of input");
    }
    // A signal ends a count that quit or the end of the input waits for.
    for (int sig : {SIGINT, SIGTERM}) {
      int status = signalledDuringCount(std::string("setoption name Threads value ") + threads +
                                            "\nposition startpos\ngo perft 10\nquit\n",
                                        300, sig);
      EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    }
  }
}

// The leaves `depth` plies below fen: every move sequence made, the last ply
// counted by the counter as the count does, and no table anywhere, so that
// no count made before can change it.
uint64_t leavesWithoutTable(const std::string &fen, int depth) {
  FenReading read = readFen(fen.c_str());
  EXPECT_TRUE(read.ok()) << fen;
  Position position = read.position;
  uint64_t leaves = 0;
  walkTree(position, depth - 1, [&](int side, int left) {
    if (!left) leaves += countMoves(position, side);
  });
  return leaves;
}

struct Counted {
  std::string fen;
  int depth;
};

// Positions outside the rules whose counts met entries of positions that
// differ from theirs only in a king square (none, two or three kings of a
// side, a king taken, an en-passant square no double step could give): the
// two-king position after the one before it gave 765082, alone 765052; the
// third and fourth gave 159894 and 1353107 even alone.
const Counted OUTSIDE_THE_RULES[] = {
    {"8/8/2K5/8/3K3k/8/8/8 b - - 0 1", 6},   {"8/7B/8/1KK5/6k1/8/8/8 b - - 0 1", 6},
    {"8/8/8/8/8/2K2kRk/8/8 w - - 0 1", 6},   {"8/8/8/6q1/K1K5/K3k3/8/8 b - - 0 1", 6},
    {"8/4kk2/8/8/2K5/8/8/8 w - - 0 1", 6},   {"8/8/8/3K4/8/3k4/4k3/8 b - - 0 1", 5},
    {"4k3/4R3/8/8/8/8/8/K3K2p w - - 0 1", 5}, {"4k3/8/8/8/2pP4/8/8/K3R2K b - d3 0 1", 5},
    {"8/6k1/8/8/3Pp3/8/8/B3K3 b - d3 0 1", 5},
};

// One long session, legal positions and positions outside the rules
// interleaved, forwards and backwards: each answer is the one a fresh process
// gives, every total of a position outside the rules the count without a
// table, and every legal one its published count.
TEST(UciFrontEnd, CountsDoNotDependOnTheCountsBefore) {
  std::vector<Counted> run;
  std::vector<uint64_t> published;
  const Counted legal[] = {{START_FEN, 5}, {KIWIPETE, 4}, {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5}};
  const uint64_t legalCounts[] = {4865609, 4085603, 674624};
  size_t n = 0;
  for (const Counted &outside : OUTSIDE_THE_RULES) {
    if (n % 3 == 0) run.push_back(legal[n / 3 % 3]), published.push_back(legalCounts[n / 3 % 3]);
    run.push_back(outside);
    published.push_back(leavesWithoutTable(outside.fen, outside.depth));
    n++;
  }
  for (size_t i = run.size(); i-- > 0;) run.push_back(run[i]), published.push_back(published[i]);
  Gui session;
  for (size_t i = 0; i < run.size(); i++) {
    const Counted &c = run[i];
    // The warnings of a position outside the rules come before readyok.
    session.ask("position fen " + c.fen + "\nisready", "readyok");
    Gui fresh;
    fresh.ask("position fen " + c.fen + "\nisready", "readyok");
    uint64_t total = 0, freshTotal = 0;
    EXPECT_EQ(session.runPerft(c.depth, &total), fresh.runPerft(c.depth, &freshTotal)) << i << ": " << c.fen;
    EXPECT_EQ(total, freshTotal) << i << ": " << c.fen;
    EXPECT_EQ(total, published[i]) << i << ": " << c.fen;
  }
}

// Every front end gives a position outside the rules its count without a
// table: perft's counts per depth and its divide (with --threads too), the
// statistics' node column, perft --job, perft-suite.
TEST(UciFrontEnd, EveryToolCountsPositionsOutsideTheRulesAlike) {
  for (const Counted &c : OUTSIDE_THE_RULES) {
    uint64_t expected = leavesWithoutTable(c.fen, c.depth);
    std::string depth = std::to_string(c.depth);
    unsigned long long total = 0;
    std::vector<std::string> lines = modeLines(runProgram(PERFT_BINARY, {depth, c.fen}), &total);
    ASSERT_EQ(lines.size(), (size_t)c.depth) << c.fen;
    EXPECT_EQ(depthLineCount(lines.back(), c.depth), expected) << "perft " << depth << " " << c.fen;
    modeLines(runProgram(PERFT_BINARY, {"-" + depth, c.fen}), &total);
    EXPECT_EQ(total, expected) << "perft -" << depth << " " << c.fen;
    modeLines(runProgram(PERFT_BINARY, {"-" + depth, c.fen, "--threads", "2"}), &total);
    EXPECT_EQ(total, expected) << "perft -" << depth << " --threads 2 " << c.fen;
    std::string stats = runProgram(PERFT_BINARY, {"--stats", depth, c.fen}).out;
    EXPECT_TRUE(std::regex_search(stats, std::regex("\n +" + depth + " +" + std::to_string(expected) + " ")))
        << "perft --stats " << depth << " " << c.fen << "\n" << stats;
    EXPECT_EQ(runProgram(PERFT_BINARY, {"--job", "1/1", "1", depth, c.fen}).out,
              "1/1 1 " + std::to_string(expected) + " depth " + depth + "\n")
        << c.fen;
    TempFile epd(c.fen + " ;D" + depth + " " + std::to_string(expected) + "\n");
    ProgramRun suite = runProgram(SUITE_BINARY, {epd.path});
    EXPECT_EQ(suite.status, 0) << c.fen << "\n" << suite.out;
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
  gui.runPerft(3, &read);
  EXPECT_EQ(read, 12189u);  // the issue's position, Shredder-FEN HFhf, by stockfish
  EXPECT_EQ(gui.one("setoption name UCI_Chess960 value true"), "");
  uint64_t total = 0;
  for (const char *path : {CHESS960_STARTS, CHESS960_RANDOM})
    for (const EpdEntry &e : readEpd(path)) {
      gui.engine.send("position fen " + e.fen);
      gui.runPerft(depth, &total);
      EXPECT_EQ(total, e.counts[depth - 1]) << e.fen;
    }
  // Kiwipete's 43 is the divide of Ke1-g1 at depth 2, whichever form names it.
  gui.engine.send(std::string("position fen ") + KIWIPETE);
  std::vector<std::string> moves = gui.runPerft(1, &total);
  EXPECT_NE(std::find(moves.begin(), moves.end(), "e1h1: 1"), moves.end());
  EXPECT_EQ(std::find(moves.begin(), moves.end(), "e1g1: 1"), moves.end());
  for (const char *castling : {"e1h1", "e1g1"}) {
    gui.engine.send(std::string("position fen ") + KIWIPETE + " moves " + castling);
    gui.runPerft(1, &total);
    EXPECT_EQ(total, 43u) << castling;
  }
  EXPECT_EQ(gui.one("setoption name UCI_Chess960 value maybe"), "info string error: UCI_Chess960 must be true or false, not \"maybe\"");
  EXPECT_EQ(gui.one("setoption name UCI_Chess960 value false"), "");
  gui.engine.send(std::string("position fen ") + KIWIPETE);
  moves = gui.runPerft(1, &total);
  EXPECT_NE(std::find(moves.begin(), moves.end(), "e1g1: 1"), moves.end());
}
