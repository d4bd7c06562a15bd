// Whole-program tests of the one command-line reader: every option that takes
// a value reads it alike from the next argument and after "=".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/commandline.h"
#include "program.h"

using namespace perft;

namespace {

const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

TEST(CommandLine, EveryValuedOptionReadsItsValueAfterAnEqualsSign) {
  // The other arguments, the option and its value, and what the run says
  // only when it read that value: a refusal quoting it, or a count it gives.
  struct Case {
    const char *binary;
    std::vector<std::string> args;
    std::string name, value, said;
  } cases[] = {
      {PERFT_BINARY, {"1"}, "--moves", "e2e5",
       "perft: the move \"e2e5\" is not legal in the position it is played from\n"},
      // After 1.e4 e5 white has 29 moves (20 in the start position).
      {PERFT_BINARY, {"--perftree", "1", START}, "--moves", "e2e4 e7e5", "\n\n29\n"},
      {PERFT_BINARY, {"1"}, "--threads", "x", "perft: --threads x: not a thread count"},
      {PERFT_BINARY, {"1"}, "--hash", "7x", "perft: --hash 7x: not a table size"},
      {PERFT_BINARY, {"--stats", "1"}, "--threads", "x", "perft: --threads x: not a thread count"},
      {PERFT_BINARY, {"--stats", "1"}, "--hash", "7x", "perft: --hash 7x: not a table size"},
      {PERFT_BINARY, {"--job", "3/7", "2", "3", START}, "--output", "/nonexistent/r.txt",
       "perft --job: cannot create a file in /nonexistent/"},
      {PERFT_BINARY, {"--job", "3/7", "2", "3", START}, "--threads", "x",
       "perft --job: --threads x: not a thread count"},
      {PERFT_BINARY, {"--job", "3/7", "2", "3", START}, "--hash", "7x", "perft --job: --hash 7x: not a table size"},
      {SUITE_BINARY, {"x"}, "--depth", "33", "perft-suite: --depth \"33\" is not a depth from 1 to 32"},
      {SUITE_BINARY, {"x"}, "--max-nodes", "0", "perft-suite: --max-nodes \"0\" is not a positive whole number"},
      {SUITE_BINARY, {"x"}, "--jobs", "0", "perft-suite: --jobs \"0\" is not a number of jobs from 1 to "},
      {SUITE_BINARY, {"x"}, "--uci", "", "perft-suite: --uci: the command is empty"},
      {SUITE_BINARY, {"x"}, "--perftree", "a 'b", "perft-suite: --perftree: the command has an unclosed '"},
      {SUITE_BINARY, {"x"}, "--threads", "x", "perft-suite: --threads x: not a thread count"},
      {SUITE_BINARY, {"x"}, "--hash", "7x", "perft-suite: --hash 7x: not a table size"},
      {COMPARE_BINARY, {"1"}, "--uci", "", "perft-compare: --uci: the command is empty"},
      {COMPARE_BINARY, {"1"}, "--perftree", "a 'b", "perft-compare: --perftree: the command has an unclosed '"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--moves", "e2e9",
       "perft-compare: --moves: the move \"e2e9\" is not UCI text"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--timeout", "x", "perft-compare: --timeout \"x\" is not a decimal number"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--idle", "0", "perft-compare: --idle \"0\" is not a decimal number"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--setoption", "x", "perft-compare: --setoption \"x\" is not Name=Value"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--reference", "", "perft-compare: --reference: the command is empty"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--reference-uci", "",
       "perft-compare: --reference-uci: the command is empty"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--reference-perftree", "",
       "perft-compare: --reference-perftree: the command is empty"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--threads", "x", "perft-compare: --threads x: not a thread count"},
      {COMPARE_BINARY, {"--uci", "x", "1"}, "--hash", "7x", "perft-compare: --hash 7x: not a table size"},
      {SPLIT_BINARY, {"3", START}, "--jobs", "0", "perft-split: --jobs \"0\" is not a positive whole number"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> apart = c.args, joined = c.args;
    apart.insert(apart.end(), {c.name, c.value});
    joined.push_back(c.name + "=" + c.value);
    ProgramRun a = runProgram(c.binary, apart), j = runProgram(c.binary, joined);
    std::string trace = c.name + "=" + c.value;
    EXPECT_NE((a.out + a.err).find(c.said), std::string::npos) << trace << "\n" << a.out << a.err;
    EXPECT_EQ(j.status, a.status) << trace;
    EXPECT_EQ(j.out, a.out) << trace;
    EXPECT_EQ(j.err, a.err) << trace;
  }
}

TEST(CommandLine, TheTokenizerSplitsNamesValuesAndPositionalArguments) {
  const OptionTable table = {{"--flag"}, {"--value", true, ", a number"}};
  // The arguments, how the unknown ones are told, and what the first is read as.
  struct Case {
    std::vector<std::string> args;
    Unknown unknown;
    Argument::Kind kind;
    const char *option, *value;
    int last;  // the index of the last argument it takes
  } cases[] = {
      {{"--flag"}, Unknown::ONE_DASH, Argument::OPTION, "--flag", nullptr, 1},
      {{"--value", "--flag"}, Unknown::ONE_DASH, Argument::OPTION, "--value", "--flag", 2},
      {{"--value=a=b", "x"}, Unknown::ONE_DASH, Argument::OPTION, "--value", "a=b", 1},
      {{"--value="}, Unknown::ONE_DASH, Argument::OPTION, "--value", "", 1},
      {{"--value"}, Unknown::ONE_DASH, Argument::MISSING_VALUE, "--value", nullptr, 1},
      {{"--flag=1"}, Unknown::ONE_DASH, Argument::UNKNOWN_OPTION, nullptr, nullptr, 1},
      {{"--flag=1"}, Unknown::NONE, Argument::POSITIONAL, nullptr, nullptr, 1},
      {{"--val", "3"}, Unknown::TWO_DASHES, Argument::UNKNOWN_OPTION, nullptr, nullptr, 1},
      {{"--"}, Unknown::TWO_DASHES, Argument::UNKNOWN_OPTION, nullptr, nullptr, 1},
      {{"-5"}, Unknown::TWO_DASHES, Argument::POSITIONAL, nullptr, nullptr, 1},
      {{"-5"}, Unknown::ONE_DASH, Argument::UNKNOWN_OPTION, nullptr, nullptr, 1},
      {{"-"}, Unknown::ONE_DASH, Argument::POSITIONAL, nullptr, nullptr, 1},
      {{""}, Unknown::ONE_DASH, Argument::POSITIONAL, nullptr, nullptr, 1},
  };
  for (const Case &c : cases) {
    std::vector<std::string> storage = c.args;
    std::vector<char *> argv = {const_cast<char *>("tool")};
    for (std::string &s : storage) argv.push_back(s.data());
    int i = 1;
    Argument a = readArgument((int)argv.size(), argv.data(), i, table, c.unknown);
    std::string trace = c.args[0];
    EXPECT_EQ(a.kind, c.kind) << trace;
    EXPECT_STREQ(a.text, c.args[0].c_str()) << trace;
    EXPECT_STREQ(a.option ? a.option->name : nullptr, c.option) << trace;
    EXPECT_STREQ(a.value, c.value) << trace;
    EXPECT_EQ(i, c.last) << trace;
    if (a.kind == Argument::MISSING_VALUE) {
      EXPECT_EQ(a.missingValue(), "--value needs a value, a number");
    }
  }
}
