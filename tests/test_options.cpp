// Whole-program tests of --threads and --hash: refused values, and runs whose
// counts and lines are those of the run without options.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "program.h"

namespace {

ProgramRun runPerft(std::vector<std::string> args) { return runProgram(PERFT_BINARY, args); }

// The last line of every refused option, as the other tools end theirs.
const char *USAGE_HINT = "(perft --help shows the usage)\n";

const char *KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The output with the time columns of the per-depth lines and the summary's
// figures other than the total masked.
std::string masked(const std::string &out) {
  std::string s = std::regex_replace(out, std::regex(R"(^(.. .....) ......( .*)$)", std::regex::multiline), "$1 TTTTTT$2");
  return std::regex_replace(s, std::regex(R"(ms: [0-9]+ knps: [0-9]+)"), "ms: T knps: T");
}

}  // namespace

TEST(Options, BadValuesAreRefusedWithoutCounting) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--threads", "-1"}, "--threads -1: not a thread count (1 to 1024, or 0 or all for every core)"},
      {{"3", "--threads", "x"}, "--threads x: not a thread count (1 to 1024, or 0 or all for every core)"},
      {{"--threads", "1025"}, "--threads 1025: not a thread count (1 to 1024, or 0 or all for every core)"},
      {{"--threads=2x"}, "--threads 2x: not a thread count (1 to 1024, or 0 or all for every core)"},
      {{"--threads", ""}, "--threads : not a thread count (1 to 1024, or 0 or all for every core)"},
      {{"--hash", "0"}, "--hash 0: not a table size (MiB, or a number with M or G)"},
      {{"--hash", "-5"}, "--hash -5: not a table size (MiB, or a number with M or G)"},
      {{"--hash", "12T"}, "--hash 12T: not a table size (MiB, or a number with M or G)"},
      {{"--hash", "99999999999999999999"}, "--hash 99999999999999999999: not a table size (MiB, or a number with M or G)"},
      {{"--hash", "17179869184G"}, "--hash 17179869184G: not a table size (MiB, or a number with M or G)"},
      {{"4", KIWIPETE, "--threads"}, "--threads needs a value"},
      {{"--hash"}, "--hash needs a value"},
      {{"--fast"}, "unknown option --fast"},
      {{"--"}, "unknown option --"},
      {{"--threads", "2", "--hashes", "3"}, "unknown option --hashes"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runPerft(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    // A table the machine cannot give is no mistake of usage.
    bool usage = c.message.find("cannot be allocated") == std::string::npos;
    EXPECT_EQ(run.err, "perft: " + c.message + "\n" + (usage ? USAGE_HINT : ""));
    EXPECT_EQ(run.out, "");  // no diagram, no count, no summary
  }
}

// Options before, between or after the depth and the FEN, in both modes; the
// report is the one of the run without options, line for line.
TEST(Options, CountsAndLinesAreThoseOfTheRunWithoutOptions) {
  struct Case {
    std::vector<std::string> plain, options;
  } cases[] = {
      {{"5"}, {"--threads", "4", "5"}},  // the default table

      {{"5"}, {"5", "--hash", "8"}},
      {{"-4"}, {"--threads=3", "-4", "--hash=1M"}},
      {{"4", KIWIPETE}, {"4", "--threads", "all", KIWIPETE, "--hash", "16"}},
      {{"-4", KIWIPETE}, {"--hash", "64M", "-4", KIWIPETE, "--threads", "0"}},
      {{"-1", KIWIPETE}, {"-1", KIWIPETE, "--threads", "7", "--hash", "2"}},
      {{"6", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}, {"6", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "--threads", "2", "--hash", "1"}},
      {{"-3", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}, {"--threads", "8", "-3", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "--hash", "1"}},
      {{"3", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}, {"--threads", "8", "3", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "--hash", "1"}},
      {{}, {"--threads", "1"}},
      // With the moves played first, and in UCI text.
      {{"-3", "--moves", "e2e4", "--uci-moves"}, {"-3", "--moves", "e2e4", "--uci-moves", "--threads", "4"}},
      {{"-3", KIWIPETE, "--uci-moves", "--moves=e1g1 h3g2"}, {"--threads", "3", "--uci-moves", "-3", "--hash", "1", KIWIPETE, "--moves=e1g1 h3g2"}},
      {{"4", "--moves", "e2e4 e7e5 g1f3"}, {"--moves", "e2e4 e7e5 g1f3", "--threads=2", "4", "--hash=2"}},
      // Outside the rules (two white kings): counted on one thread, warned alike.
      {{"-5", "K6K/8/8/8/8/8/8/7k w - - 0 1"}, {"-5", "K6K/8/8/8/8/8/8/7k w - - 0 1", "--threads", "4", "--hash", "1"}},
  };
  for (const Case &c : cases) {
    ProgramRun plain = runPerft(c.plain), threaded = runPerft(c.options);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(threaded.status, 0) << threaded.err;
    EXPECT_EQ(threaded.err, plain.err);
    EXPECT_EQ(masked(threaded.out), masked(plain.out)) << c.options[0] << " " << c.options[1];
  }
}

// perft --stats with the options: every row as without them, in both modes;
// their bad values refused as for the plain count.
TEST(Options, StatisticsWithThreadsAndATable) {
  auto timeless = [](const std::string &out) {
    return std::regex_replace(out, std::regex(R"(ms: [0-9]+ knps: [0-9]+)"), "ms: T knps: T");
  };
  struct Case {
    std::vector<std::string> plain, options;
  } cases[] = {
      {{"--stats", "4", KIWIPETE}, {"--stats", "4", KIWIPETE, "--threads", "4", "--hash", "1"}},
      {{"--stats", "-3", KIWIPETE}, {"--stats", "--threads=8", "-3", KIWIPETE}},
      {{"--stats", "-1"}, {"--stats", "-1", "--threads", "2"}},
      {{"--stats", "--json", "5"}, {"--stats", "--hash", "8M", "--json", "5", "--threads", "3"}},
      {{"--stats", "-4", "K6K/8/8/8/8/8/8/7k w - - 0 1"}, {"--stats", "-4", "K6K/8/8/8/8/8/8/7k w - - 0 1", "--threads", "4"}},
  };
  for (const Case &c : cases) {
    ProgramRun plain = runPerft(c.plain), threaded = runPerft(c.options);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(threaded.status, 0) << threaded.err;
    EXPECT_EQ(threaded.err, plain.err);
    std::string a = timeless(plain.out), b = timeless(threaded.out);
    a = std::regex_replace(a, std::regex(R"("milliseconds": [0-9]+)"), "ms");
    b = std::regex_replace(b, std::regex(R"("milliseconds": [0-9]+)"), "ms");
    EXPECT_EQ(b, a) << c.options[1] << " " << c.options[2];
  }
  for (auto [option, message] : {std::pair{"--threads=x", "--threads x: not a thread count (1 to 1024, or 0 or all for every core)"},
                                 std::pair{"--hash=0", "--hash 0: not a table size (MiB, or a number with M or G)"}}) {
    ProgramRun run = runPerft({"--stats", "3", option});
    EXPECT_EQ(run.status, 1) << option;
    bool usage = std::string(message).find("cannot be allocated") == std::string::npos;
    EXPECT_EQ(run.err, std::string("perft: ") + message + "\n" + (usage ? USAGE_HINT : ""));
    EXPECT_EQ(run.out, "");
  }
}

// A misspelt option is answered with the nearest one, by every tool; an
// option of another mode of perft names the mode that takes it. Control
// characters in the option are echoed escaped.
TEST(Options, MisspeltAndMisplacedOptionsAreNamed) {
  struct Case {
    const char *binary;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {PERFT_BINARY, {"--thread", "4"}, "perft: unknown option --thread; did you mean --threads?"},
      {PERFT_BINARY, {"5", "--hsah", "8"}, "perft: unknown option --hsah; did you mean --hash?"},
      {PERFT_BINARY, {"-3", "--uci-move"}, "perft: unknown option --uci-move; did you mean --uci-moves?"},
      {PERFT_BINARY, {"--chess", "3"}, "perft: unknown option --chess; did you mean --chess960?"},
      {PERFT_BINARY, {"--stats", "--thread=2"}, "perft: unknown option --thread=2; did you mean --threads?"},
      {PERFT_BINARY, {"--frobnicate"}, "perft: unknown option --frobnicate"},
      {PERFT_BINARY, {"--\x1b[2J"}, "perft: unknown option --\\x1b[2J"},
      {PERFT_BINARY, {"--stats", "--sort"},
       "perft: --sort is an option of the plain count (a negative DEPTH) and of --perftree, not of --stats"},
      {PERFT_BINARY, {"--stats", "3", "--moves", "e2e4"},
       "perft: --moves is an option of the plain count and of --perftree, not of --stats"},
      {PERFT_BINARY, {"--stats", "--uci"}, "perft: --uci is a mode of its own (perft --uci), not an option of --stats"},
      {PERFT_BINARY, {"5", "--json"}, "perft: --json is an option of --stats (perft --stats --json [DEPTH] [FEN])"},
      {PERFT_BINARY, {"5", "--stats"}, "perft: --stats comes first: perft --stats [--json] [DEPTH] [FEN]"},
      {PERFT_BINARY, {"5", "--output", "x"}, "perft: --output is an option of --job and --job-file"},
      {SUITE_BINARY, {"--dpeth", "3", REFERENCE_EPD}, "perft-suite: unknown option \"--dpeth\"; did you mean --depth?"},
      {SPLIT_BINARY, {"--summ"}, "perft-split: unknown option \"--summ\"; did you mean --sum?"},
      {COMPARE_BINARY, {"--timout", "5"}, "perft-compare: unknown option \"--timout\"; did you mean --timeout?"},
      {SUITE_BINARY, {"--\x1b[2J", REFERENCE_EPD}, "perft-suite: unknown option \"--\\x1b[2J\""},
      // A lone C1 byte is no UTF-8; a C1 control in UTF-8 escaped too, other characters kept.
      {SPLIT_BINARY, {"-\r\x9b\xc2\x85\xc3\xa9"}, "perft-split: unknown option \"-\\x0d\\x9b\\xc2\\x85\xc3\xa9\""},
  };
  for (const Case &c : cases) {
    ProgramRun run = runProgram(c.binary, c.args);
    std::string tool = c.message.substr(0, c.message.find(':'));
    EXPECT_EQ(run.status, tool == "perft" ? 1 : 2) << c.message;
    EXPECT_EQ(run.err, c.message + "\n(" + tool + " --help shows the usage)\n");
    EXPECT_EQ(run.out, "");
  }
}
