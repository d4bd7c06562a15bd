// What a user must be able to trust: output that is lost, input that is lost
// or damaged, signals to perft-suite, texts that are almost surely mistaken,
// and the command-line conventions. One table per group, each run through the
// built programs.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tools.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string KIWI_BOARD = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R";
const std::string EPD_LINE = START + " ;D1 20 ;D2 400\n";

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Well-formed UTF-8 with no raw control byte: what a JSON string may hold.
bool validJsonText(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x20 && c != '\n') return false;
    size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xc2)) return false;
    for (size_t k = 1; k < n; k++)
      if (((unsigned char)s[i + k] & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

TEST(Robust, LostOutputIsAFailureWithAMessage) {
  TempFile epd(EPD_LINE);
  TempFile results("1/1 1 20 depth 1\n");
  std::string fen = shellQuote(START);
  struct Case {
    std::string command;
    int status;
  } cases[] = {
      {"perft 3", 1},
      {"perft -2", 1},
      {"perft 0", 1},
      {"perft --help", 1},
      {"perft --version", 1},
      {"perft --job 1/1 1 2 " + fen, 1},
      {"perft-suite " + epd.path, 1},
      {"perft-suite " + epd.path + " --json", 1},
      // A report larger than the stream's buffer fails inside its write.
      {"perft-suite " + shellQuote(SUITE_EPD) + " --depth 1 --json", 1},
      {"perft-suite --help", 1},
      {"perft-split --sum " + results.path, 1},
      {"perft-split --version", 1},
      {"perft-split 3 1 " + fen, 2},  // as for any unusable listing of jobs
  };
  for (const Case &c : cases) {
    ProgramRun run = runShell(c.command + " >/dev/full");
    EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.err;
    EXPECT_TRUE(contains(run.err, "cannot write standard output: No space left on device")) << c.command << "\n"
                                                                                             << run.err;
  }
  // A run that is killed keeps the lines it had finished, although its output
  // goes to a file and is fully buffered.
  TempFile log("");
  // Killed once its third depth is in the file, however slow the machine.
  ProgramRun killed = runShell("perft 9 > " + log.path + " & pid=$!; for i in $(seq 1200); do "
                               "[ \"$(grep -c '^ [0-9] ' " + log.path + ")\" -ge 3 ] && break; sleep 0.05; done; "
                               "kill -KILL $pid");
  std::vector<std::string> kept = lines(readFile(log.path));
  ASSERT_GE(kept.size(), 9u + 3u) << killed.err;
  EXPECT_TRUE(startsWith(kept[9], " 1     0")) << kept[9];
  EXPECT_TRUE(contains(kept[11], "8902")) << kept[11];
  // A closed output ends the suite, its workers too, quietly: the reader
  // wanted no more.
  TempFile deep(START + " ;D1 20 ;D2 400 ;D3 8902 ;D4 197281 ;D5 4865609 ;D6 119060324 ;D7 3195901860\n" +
                START + " ;D1 20 ;D2 400 ;D3 8902 ;D4 197281 ;D5 4865609 ;D6 119060324 ;D7 3195901860\n" +
                "4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 5\n");
  ProgramRun cut = runShell("{ perft-suite " + deep.path + " --jobs 2; echo \"status $?\" >&2; } | head -c 1");
  EXPECT_EQ(cut.err, "status 1\n");
}

TEST(Robust, LostOrDamagedInputIsRefused) {
  std::string longLine(70000, 'x');
  TempFile tooLong(EPD_LINE + longLine + "\n" + EPD_LINE);
  TempFile withOperations(START + " ;id \"start; the first\" ;D1 20 ;c0 \"a # b\" ;D2 400 # from the literature\n" +
                          START + " ;D1 20;\n");
  // Bytes that the board reading skips, kept in the FEN that the report shows.
  TempFile badBytes("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\x01\xff\xfe\xc3\xa9 w KQkq - 0 1 ;D1 20\n");
  TempFile sumNul(std::string("1/2 1 12\0345\n2/2 1 3\n\0\n", 21));
  TempFile sumRerun("1/2 1\n2/2 3 5 depth 2\n1/2 1 7 depth 2\n");
  TempFile sumTwice("1/2 1 7 depth 2\n2/2 3 5 depth 2\n1/2 1 7 depth 2\n");
  TempFile sumDepths("1/2 1 7 depth 2\n2/2 3 5 depth 3\n");
  TempFile sumWrongKind("1/1 1 Nodes: 5072192 ms: 40 knps: 106451\n");
  // As an editor of another system saves them: a byte order mark first and
  // \r\n line ends.
  const std::string mark = "\xEF\xBB\xBF";
  TempFile markedComment(mark + "# from the literature\r\n\r\n" + START + " ;D1 20 ;D2 400\r\n");
  TempFile markedEpd(mark + START + " ;D1 20 ;D2 400\r\n");
  TempFile markedSum(mark + "1/2 1 7 depth 2\r\n2/2 3 5 depth 2\r\n");
  TempFile markedJobs(mark + "1/1\t1\t2\t" + START + "\r\n");
  TempFile markedCommands(mark + "uci\r\nquit\r\n");
  struct Case {
    std::string command;
    int status;
    std::string out, err;  // out: "" for nothing; err: a part of it
  } cases[] = {
      {"perft-suite " + tooLong.path, 2, "", "line 2 is longer than 65536 bytes, nothing counted"},
      {"perft-suite /dev/zero", 2, "", "cannot read /dev/zero: line 1 is longer than 65536 bytes"},
      {"perft-split --sum /dev/zero", 2, "", "line 1 is longer than 65536 bytes"},
      {"perft-suite " + withOperations.path, 0, "2 positions, 3 counts checked, 0 mismatches", ""},
      {"perft-suite - < " + withOperations.path, 0, "2 positions, 3 counts checked, 0 mismatches", ""},
      {"perft-split --sum " + sumNul.path, 1, "", "malformed result line (it holds the byte 0"},
      {"perft-split --sum " + sumRerun.path, 0, "22\n", "1 unusable result(s) replaced by reruns"},
      {"perft-split --sum " + sumTwice.path, 0, "22\n", "1 result(s) given twice, counted once"},
      {"perft-split --sum " + sumDepths.path, 1, "", "a result of depth 3, but"},
      {"perft-split --sum " + sumWrongKind.path, 1, "", "does not say which depth and mode it counted"},
      {"perft-suite " + badBytes.path + " --json", 0, "\"result\": \"ok\"", ""},
      {"perft-suite " + badBytes.path + " --json --jobs 0", 2, "\"result\": \"unusable input\"", "--jobs \"0\""},
      {"perft-suite --json --frobnicate", 2, "\"errors\": [\"unknown option", "unknown option"},
      {"perft-suite " + markedComment.path, 0, "1 position, 2 counts checked, 0 mismatches", ""},
      {"perft-suite " + markedEpd.path + " 2>&1", 0, " s  " + START + "\n\n1 position", ""},
      {"perft-split --sum " + markedSum.path, 0, "22\n", ""},
      {"perft --job-file " + markedJobs.path + " 1", 0, "1/1 1 400 depth 2\n", ""},
      {"perft --uci < " + markedCommands.path, 0, "\nuciok\n", ""},
  };
  for (const Case &c : cases) {
    ProgramRun run = runShell(c.command);
    EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.err;
    if (c.out.empty()) EXPECT_EQ(run.out, "") << c.command;
    else EXPECT_TRUE(contains(run.out, c.out)) << c.command << "\n" << run.out;
    EXPECT_TRUE(contains(run.err, c.err)) << c.command << "\n" << run.err;
    if (contains(c.command, "--json")) {
      EXPECT_TRUE(validJsonText(run.out)) << run.out;
    }
  }
  ProgramRun json = runShell("perft-suite " + badBytes.path + " --json");
  EXPECT_TRUE(contains(json.out, "RNBQKBNR\\u0001\\ufffd\\ufffd\xc3\xa9 w")) << json.out;
}

namespace {

// The processes whose parent is pid, from /proc.
std::vector<int> childrenOf(int pid) {
  std::vector<int> out;
  DIR *proc = opendir("/proc");
  while (dirent *entry = proc ? readdir(proc) : nullptr) {
    int child = std::atoi(entry->d_name);
    if (child <= 0) continue;
    std::string stat = readFile("/proc/" + std::to_string(child) + "/stat");
    size_t close = stat.rfind(')');
    int parent = 0;
    char state;
    if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
        parent == pid)
      out.push_back(child);
  }
  if (proc) closedir(proc);
  return out;
}

// Still running: present and not a zombie.
bool running(int pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace

TEST(Robust, SignalsToTheSuiteEndItsWorkers) {
  TempFile deep(START + " ;D6 119060324 ;D7 3195901860\n" + START + " ;D6 119060324 ;D7 3195901860\n");
  struct Case {
    int signal, status;  // status -1: killed by the signal itself
  } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGINT, 128 + SIGINT}, {SIGHUP, 128 + SIGHUP}, {SIGKILL, -1}};
  for (const Case &c : cases) {
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(SUITE_BINARY, SUITE_BINARY, deep.path.c_str(), "--jobs", "2", (char *)nullptr);
      _exit(127);
    }
    std::vector<int> workers;
    for (int i = 0; i < 200 && workers.size() < 2; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      workers = childrenOf(pid);
    }
    ASSERT_EQ(workers.size(), 2u) << "signal " << c.signal;
    kill(pid, c.signal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << "signal " << c.signal;
    bool left = true;
    for (int i = 0; i < 100 && left; i++) {
      left = false;
      for (int w : workers) left = left || running(w);
      if (left) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(left) << "a worker outlived its parent after signal " << c.signal;
  }
}

TEST(Robust, MistakenTextsAreCountedWithAWarning) {
  std::string kiwi = KIWI_BOARD + " w KQkq - 0 1";
  struct Case {
    std::vector<std::string> args;   // to perft
    std::vector<std::string> same;   // the arguments that count the same, with no warning
    std::string warning;
  } cases[] = {
      {{"1", KIWI_BOARD + " KQkq - 0 1"}, {"1", KIWI_BOARD + " w Qkq -"},
       "warning: the side field \"KQkq\" is not w or b: read as white to move, with \"Qkq\" as the castling field\n"},
      {{"2", KIWI_BOARD + " w KQkqz - 0 1"}, {"2", KIWI_BOARD + " w KQkq -"},
       "warning: the castling field \"KQkqz\" holds letters other than KQkq and the files A-H, a-h, which are "
       "dropped\n"},
      {{"2", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2Z w Qkq -"},
       {"2", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K3 w Qkq -"},
       "warning: the board field holds characters that are not pieces, digits or /: \"Z\", which are skipped\n"},
      // A four-field FEN with its moves after it: the moves are not played.
      {{"-2", KIWI_BOARD + " w KQkq - moves e2e4"}, {"-2", KIWI_BOARD + " w KQkq - 0 1"},
       "warning: the move counters \"moves e2e4\" are not numbers: they are not read\n"},
      {{"abc", "8/8/8/8/8/8/8/K6k w - -"}, {"6", "8/8/8/8/8/8/8/K6k w - -"},
       "perft: warning: the depth argument \"abc\" does not begin with a number: depth 6 is counted\n"},
      {{"3x", "8/8/8/8/8/8/8/K6k w - -"}, {"3", "8/8/8/8/8/8/8/K6k w - -"},
       "perft: warning: the depth argument \"3x\" is read as 3: \"x\" after it is ignored\n"},
      {{"-2", KIWI_BOARD, "w", "KQkq", "-"}, {"-2", KIWI_BOARD},
       "perft: warning: arguments after the FEN are ignored: \"w\" \"KQkq\" \"-\"; quote the FEN to give it as one "
       "argument\n"},
      {{"--stats", "2", KIWI_BOARD, "w", "--threads", "2", "KQkq", "-"}, {"--stats", "2", KIWI_BOARD, "--threads", "2"},
       "perft: warning: arguments after the FEN are ignored: \"w\" \"KQkq\" \"-\"; quote the FEN to give it as one "
       "argument\n"},
      {{"--uci", "5", "--threads", "2"}, {"--uci"},
       "perft: warning: arguments with --uci are ignored: \"5\" \"--threads\" \"2\"; the front end takes its settings "
       "from setoption\n"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runProgram(PERFT_BINARY, c.args), same = runProgram(PERFT_BINARY, c.same);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.warning);
    EXPECT_EQ(same.err, "");
    // The counts are those of the reading, as before; only the times may differ.
    EXPECT_EQ(withoutTimes(run.out), withoutTimes(same.out));
  }
  EXPECT_EQ(runProgram(PERFT_BINARY, {"1", kiwi}).err, "");
  // perft-split refuses a position outside the rules: its jobs would not sum to its count.
  ProgramRun split = runProgram(SPLIT_BINARY, {"3", "1", "4k3/8/8/8/8/8/8/4K2K w - - 0 1"});
  EXPECT_EQ(split.status, 2);
  EXPECT_EQ(split.out, "");
  EXPECT_TRUE(contains(split.err, "perft-split: the position is outside the rules of chess (white has 2 kings)"))
      << split.err;
  // perft-suite names the line of the text.
  TempFile file(KIWI_BOARD + " KQkq - 0 1 ;D1 47\n");
  ProgramRun suite = runProgram(SUITE_BINARY, {file.path});
  EXPECT_EQ(suite.status, 0) << suite.err;
  EXPECT_TRUE(contains(suite.err, file.path + ":1: warning: the side field \"KQkq\" is not w or b")) << suite.err;
}

namespace {

// The words of a text, without the punctuation that ends them.
std::vector<std::string> wordsOf(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string w;
  while (in >> w) {
    while (!w.empty() && std::strchr(".,;:", w.back())) w.pop_back();
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

std::vector<std::string> helpWords(const std::string &help) {
  std::string text = help;
  for (const char *heading : {"usage: ", "Exit status: "})
    if (size_t at = text.find(heading); at != std::string::npos) text.erase(at, std::strlen(heading));
  return wordsOf(text);
}

// The words of a man page as it is read: requests dropped but for the words
// of .B and .SH, font changes and escapes undone.
std::vector<std::string> pageWords(const std::string &page) {
  std::string text;
  for (std::string line : lines(page)) {
    if (startsWith(line, ".B ") || startsWith(line, ".SH ")) line = line.substr(line.find(' '));
    else if (startsWith(line, ".")) continue;
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"\\fB", ""}, {"\\fR", ""}, {"\\-", "-"},
                                   {"\\&", ""}, {"\\e", "\\"}})
      for (size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
    text += line + "\n";
  }
  return wordsOf(text);
}

}  // namespace

// A position whose en-passant square no game can give is counted as before
// by every tool, each saying why it is outside the rules; a double step that
// gives check itself (the bishop's line opened) is a legal one.
TEST(Robust, ImpossibleEnPassantIsWarnedOfByEveryTool) {
  const std::string fen = "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1";
  const std::string warning =
      "warning: position outside the rules of chess: the en-passant square d3 follows a double step d2-d4 of white, "
      "played while black's king was attacked (black is in check with the pawn back on d2)\n";
  TempFile file(fen + " ;D1 5\n");
  struct Case {
    const char *binary;
    std::vector<std::string> args;
    std::string prefix, out;  // of the warning; a line of the output
  } cases[] = {
      {PERFT_BINARY, {"1", fen}, "", "Nodes: 5 "},
      {PERFT_BINARY, {"--stats", "1", fen}, "", ""},
      {PERFT_BINARY, {"--job", "1/1", "1", "1", fen}, "perft --job: ", "1/1 1 5 depth 1"},
      {SUITE_BINARY, {file.path}, "perft-suite: " + file.path + ":1: ", "1 position, 1 count checked, 0 mismatches"},
      {SPLIT_BINARY, {"2", "1", fen}, "perft-split: ", "5/5@aba77eed\t1\t1\t8/8/2k5/8/3Pp3/8/8/4KQ2 w - - 0 1"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runProgram(c.binary, c.args);
    EXPECT_EQ(run.status, 0) << c.args[0] << run.err;
    EXPECT_TRUE(startsWith(run.err, c.prefix + warning)) << c.args[0] << ": " << run.err;
    EXPECT_TRUE(contains(run.out, c.out)) << run.out;
  }
  EXPECT_EQ(runProgram(PERFT_BINARY, {"1", "8/8/8/6k1/3Pp3/8/8/2B1K3 b - d3 0 1"}).err, "");
}

// The memory available now, in MiB, as /proc/meminfo gives it.
uint64_t availableMiB() {
  std::ifstream info("/proc/meminfo");
  unsigned long long kib = 0;
  for (std::string line; std::getline(info, line);)
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) return kib >> 10;
  return 0;
}

// Threads that the memory limit does not let start are an error, said by
// name, in every mode that counts on threads; the suite's parent goes on to
// its report.
TEST(Robust, ThreadsThatCannotStartAreAnError) {
#ifdef PERFT_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
  // 256 threads' stacks of 8 MiB do not fit in the address space of 1.5 GB
  // that the limit leaves, and with the table need 2064 MiB of memory, which
  // the check before the count finds only on a machine that has it.
  if (availableMiB() < 2064) GTEST_SKIP() << "less than 2064 MiB of memory available";
  TempFile file("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D3 8902\n");
  const std::string limit = "ulimit -v 1500000; ";
  struct Case {
    std::string command;
    int status;
    std::string said;  // in the output or on standard error
  } cases[] = {
      {"perft 4 --threads 256 --hash 16", 1, "perft: cannot start 256 counting threads ("},
      {"perft -4 --threads 256 --hash 16", 1, "perft: cannot start 256 counting threads ("},
      {"perft --stats 3 --threads 256 --hash 16", 1, "perft: cannot start 256 counting threads ("},
      {"printf 'setoption name Threads value 256\\nsetoption name Hash value 16\\ngo perft 4\\n"
       "setoption name Threads value 1\\nisready\\n' | perft --uci",
       0, "info string error: cannot start 256 counting threads ("},
      {"perft-suite " + file.path + " --threads 256 --hash 16", 1, "cannot start 256 counting threads ("},
  };
  for (const Case &c : cases) {
    ProgramRun run = runShell(limit + c.command);
    EXPECT_EQ(run.status, c.status) << c.command << "\n" << run.out << run.err;
    EXPECT_TRUE(contains(run.out + run.err, c.said)) << c.command << "\n" << run.out << run.err;
    EXPECT_FALSE(contains(run.err, "terminate")) << run.err;
  }
}


// A size rounded down is said; perft-suite's workers, each with its table,
// are refused before anything is allocated when together they need more than
// the memory available (the table alone fits twice).
TEST(Robust, TableSizesAreCheckedAgainstTheMemoryAvailable) {
  uint64_t available = availableMiB();
  if (!available) GTEST_SKIP() << "no MemAvailable in /proc/meminfo";
  uint64_t table = 1;
  while (table * 4 <= available) table *= 2;  // a quarter to a half of it
  TempFile file("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D1 20\n");
  struct Case {
    const char *binary;
    std::vector<std::string> args;
    int status;
    std::string said;
  } cases[] = {
      {PERFT_BINARY, {"1", "--hash", "3"}, 0, "perft: warning: --hash 3 is rounded down to 2 MiB, a power of two\n"},
      {PERFT_BINARY, {"1", "--hash", "4"}, 0, ""},
      {SUITE_BINARY, {file.path, "--jobs", "8", "--hash", std::to_string(table)}, 2,
       "perft-suite: --hash " + std::to_string(table) + " with --threads 1 and --jobs 8: 8 workers, each with a table of " +
           std::to_string(table) + " MiB and 1 thread's stack of "},
  };
  for (const Case &c : cases) {
    ProgramRun run = runProgram(c.binary, c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
    if (c.said.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_TRUE(startsWith(run.err, c.said)) << run.err;
    }
    EXPECT_EQ(c.status != 0, contains(run.err, " MiB of memory available\n")) << run.err;
  }
}

TEST(Robust, TheToolsFollowTheCommandLineConventions) {
  struct Case {
    std::string binary, name, usage;
  } cases[] = {
      {PERFT_BINARY, "perft", "usage: perft [DEPTH] [FEN] [--uci-moves] [--sort] [--moves \"m1 m2 ...\"]\n"},
      {SUITE_BINARY, "perft-suite", "usage: perft-suite FILE"},
      {SPLIT_BINARY, "perft-split", "usage: perft-split DEPTH SPLIT FEN\n"},
  };
  for (const Case &c : cases) {
    ProgramRun help = runProgram(c.binary, {"--help"}), h = runProgram(c.binary, {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(startsWith(help.out, c.usage)) << help.out;
    EXPECT_EQ(h.out, help.out);
    EXPECT_EQ(help.err, "");
    ProgramRun version = runProgram(c.binary, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, c.name + " " + PROJECT_VERSION + "\n");
    // The man page holds the same text, rearranged into its sections: each
    // word of the help as often as there (the headings "usage:" and "Exit
    // status:" become section titles).
    std::string page = readFile(std::string(BINARY_DIR) + "/man/" + c.name + ".1");
    EXPECT_TRUE(startsWith(page, ".TH ")) << page;
    std::map<std::string, int> missing;
    for (const std::string &w : helpWords(help.out)) missing[w]++;
    for (const std::string &w : pageWords(page)) missing[w]--;
    for (const auto &[word, count] : missing) EXPECT_LE(count, 0) << c.name << ": \"" << word << "\" is missing";
  }
  // perft --job prints the result line that perft-split --sum reads.
  ProgramRun job = runProgram(PERFT_BINARY, {"--job", "3/7", "2", "3", START});
  EXPECT_EQ(job.status, 0) << job.err;
  EXPECT_EQ(job.out, "3/7 2 8902 depth 3\n");
  ProgramRun badJob = runProgram(PERFT_BINARY, {"--job", "3/7", "2", "0", START});
  EXPECT_EQ(badJob.status, 1);
  EXPECT_EQ(badJob.out, "");
  // --jobs is capped near the cores, with the reason.
  ProgramRun many = runProgram(SUITE_BINARY, {"x.epd", "--jobs", "4096"});
  EXPECT_EQ(many.status, 2);
  EXPECT_TRUE(contains(many.err, "cores; each worker needs about 40 MB, and with --threads or --hash its table besides")) << many.err;
}

// A job line's fields and what is too many of them: named.
TEST(Robust, JobArgumentsAfterTheFenAreNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases = {
      {{"--job", "3/7", "2", "3", START, "extra"},
       "perft --job: 1 argument after the FEN, from \"extra\": a job line has four fields, ID/JOBS, MULTIPLICITY, "
       "DEPTH and FEN (quote the FEN)\n"},
      {{"--job", "3/7", "2", "3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "0", "1"},
       "perft --job: 5 arguments after the FEN, from \"w\": a job line has four fields, ID/JOBS, MULTIPLICITY, "
       "DEPTH and FEN (quote the FEN)\n"},
      {{"--job", "3/7", "2", "3"}, "perft --job: ID/JOBS, MULTIPLICITY, DEPTH and FEN are needed, the four fields of a job line\n"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runProgram(PERFT_BINARY, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

// The progress line on a terminal (a pseudo-terminal here) of perft's count,
// its divide and its statistics: the depth, the jobs (on one thread the root
// moves), the leaves and the rate in units of 1000, the time left; cleared when
// a signal stops the count, and the signal still ends it. A run foreseen to
// take more than a minute says so, on a line of its own: the start
// position's depth 9 takes about a quarter of an hour on one thread here, its
// depth 20 billions of years, Kiwipete's divide at depth 8 on two threads
// some ten minutes (its threads' foresight comes a second into the count).
TEST(Robust, ProgressLineIsClearedWhenAStopSignalEndsTheCount) {
  const std::string numbers = ": [0-9]+ of [0-9]+ (jobs|moves), [0-9.]+( [kMGTPE])? leaves, [0-9.]+( [kMGTPE])? "
                              "nodes/s, about [0-9.]+ (s|min [0-9]+ s|h [0-9]+ min) left\033\\[K";
  const std::string takes = " will take about ([0-9]+ s|[0-9]+ min [0-9]+ s|[0-9]+ h [0-9]+ min|[0-9]+ days)";
  struct Case {
    std::vector<std::string> args;
    int sig;
    std::string line, note;  // no note is looked for when empty
  } cases[] = {
      {{"9", "--threads", "2", "--hash", "64"}, SIGINT, "\rdepth [0-9]+", ""},
      {{"9", "--threads", "2", "--hash", "64"}, SIGTERM, "\rdepth [0-9]+", ""},
      {{"-9", "--threads", "2", "--hash", "64"}, SIGINT, "\rdivide at depth 9", ""},
      {{"--stats", "9", "--threads", "2", "--hash", "64"}, SIGTERM, "\rdepth [0-9]+", ""},
      {{"--stats", "-9", "--threads", "2", "--hash", "64"}, SIGINT, "\rdivide at depth 9", ""},
      {{"9"}, SIGINT, "\rdepth [0-9]+", "perft: depths [5-8] to 9" + takes + ", foreseen from the depths before them\r?\n"},
      {{"-9"}, SIGTERM, "\rdivide at depth 9", "perft: the divide at depth 9" + takes + ", foreseen from shallower counts\r?\n"},
      {{"-8", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "--threads", "2", "--hash", "64"},
       SIGINT, "\rdivide at depth 8", "perft: the divide at depth 8" + takes + ", foreseen from shallower counts\r?\n"},
      {{"20"}, SIGINT, "\rdepth [0-9]+", "perft: depths [5-8] to 20 will take about [0-9.e+]+( thousand| million| billion)? years"},
  };
  for (const Case &c : cases) {
    int status = 0;
    // With a note, the signal waits for it too, whichever comes first.
    std::string shown = c.note.empty() ? " of " : "(will take about[\\s\\S]* of | of [\\s\\S]*will take about)";
    std::string err = stderrOnATerminal(PERFT_BINARY, c.args, shown, c.sig, status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_TRUE(std::regex_search(err, std::regex(c.line + numbers))) << c.args[0] << "\n" << err;
    EXPECT_TRUE(err.size() >= 4 && err.substr(err.size() - 4) == "\r\033[K") << err;
    if (!c.note.empty()) {
      EXPECT_TRUE(std::regex_search(err, std::regex(c.note))) << c.args[0] << "\n" << err;
    }
  }
}

// perft-suite's line: the positions done, the failures, the time, and the
// position under way with its threads' progress; cleared before the message
// of the signal that stopped the run.
TEST(Robust, SuiteProgressLineNamesThePositionUnderWay) {
  TempFile file("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D8 84998978956 ;D9 2439530234167\n");
  int status = 0;
  std::string err = stderrOnATerminal(SUITE_BINARY, {file.path, "--threads", "2", "--hash", "64", "--jobs", "1"},
                                      " jobs, ", SIGINT, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
  EXPECT_TRUE(std::regex_search(err, std::regex("\rperft-suite: 0 of 1 position done, 0 failed, [0-9.]+ s; line 1 at "
                                                "depth [89]: [0-9]+ of [0-9]+ jobs, [^\r]* left\033\\[K")))
      << err;
  EXPECT_TRUE(contains(err, "\r\033[Kperft-suite: stopped by signal 2")) << err;
}
