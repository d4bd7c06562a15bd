// perft-suite run as a user runs it: the reference file passes, a count off
// by one fails with its divide, unusable input is refused with its line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <regex>

#include "helpers.h"
#include "perft/table.h"
#include "tools.h"

using namespace perft;

namespace {

// The first value is used under the sanitizers, the second in other builds, so the tests below
// compute their totals from this constant instead of writing them out. It may not exceed the
// number of depths listed on a line of the reference file, since counts[SUITE_DEPTH - 1] is read
// without a check.
constexpr int SUITE_DEPTH = bySanitizers<int>(3, 5);

ProgramRun suite(const std::vector<std::string> &args) { return runProgram(SUITE_BINARY, args); }

// The reference file with the count of one depth of one line changed.
std::string withCount(int line, int depth, long long delta) {
  // Both line and depth count from 1. The tests use the same line number to index the entries of
  // readEpd, which works as long as the positions start on the file's first line with no comment
  // or blank line between them.
  std::vector<std::string> text = lines(readFile(REFERENCE_EPD));
  std::string &target = text[line - 1];
  // The space after the number keeps ";D1 " from matching a field such as ";D10 ".
  std::string field = ";D" + std::to_string(depth) + " ";
  // The line must already list this depth, because the result of find is not tested. For ";D2 400
  // ;D3 8902" and depth 2, at lands on the 4 of 400 and end on the space before ";D3".
  size_t at = target.find(field) + field.size();
  // For the last field of a line there may be no space left and end is npos; substr and replace
  // then both run to the end of the string.
  size_t end = target.find(' ', at);
  unsigned long long value = std::stoull(target.substr(at, end - at));
  // The sum is unsigned, so a delta of -1 wraps around modulo 2^64 and still gives value - 1.
  target.replace(at, end - at, std::to_string(value + delta));
  std::string out;
  for (const std::string &l : text) out += l + "\n";
  return out;
}


}  // namespace

TEST(Suite, ReferenceFilePassesAtEveryJobCount) {
  std::vector<EpdEntry> published = readEpd(REFERENCE_EPD);
  // An assertion that stops the test, because published[line - 1] is read below for line numbers
  // up to 7.
  ASSERT_EQ(published.size(), 7u);
  unsigned long long nodes = 0;
  // The total takes in the leaves of each depth from 1 to SUITE_DEPTH, not just the deepest, as
  // that is the number the tool's time line reports.
  for (const EpdEntry &e : published)
    for (int d = 1; d <= SUITE_DEPTH; d++) nodes += e.counts[d - 1];
  std::string depth = std::to_string(SUITE_DEPTH);
  // The empty list runs the defaults. The others mix the "--jobs 1" and "--jobs=3" spellings, so
  // both ways of giving a value are covered, and add threads with a shared table; none of them may
  // change the counts.
  for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--jobs", "1"}, {"--jobs=3"},
                                         {"--threads", "3", "--hash", "16"}, {"--jobs=2", "--threads=2", "--hash=8"}}) {
    std::vector<std::string> args = {REFERENCE_EPD, "--depth", depth};
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramRun run = suite(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> out = lines(run.out);
    // Seven result lines, then a blank line, the summary and the time line.
    ASSERT_EQ(out.size(), 7u + 3) << run.out;
    // Results are identified by the line number they print, not by their place in the output, so
    // the order in which jobs finish does not matter. Seven lines with distinct numbers from 1 to
    // 7 must cover all the positions; index 0 is left unused.
    std::vector<bool> seen(8);
    for (int i = 0; i < 7; i++) {
      std::smatch m;
      // Group 1 is the line number and group 2 the FEN after the two spaces. The match has to stop
      // the test on failure, since stoi would otherwise be given an empty string.
      ASSERT_TRUE(std::regex_match(out[i], m, std::regex("ok +line ([1-7]) +D1-" + depth + " +[0-9.]+ s  (.*)")))
          << out[i];
      int line = std::stoi(m[1]);
      EXPECT_FALSE(seen[line]);
      seen[line] = true;
      EXPECT_EQ(m[2].str(), published[line - 1].fen);
    }
    EXPECT_EQ(out[7], "");
    // With SUITE_DEPTH 5 this is 35 counts, with 3 it is 21.
    EXPECT_EQ(out[8], "7 positions, " + std::to_string(7 * SUITE_DEPTH) + " counts checked, 0 mismatches");
    EXPECT_TRUE(std::regex_match(out[9], std::regex("time [0-9.]+ s, " + std::to_string(nodes) +
                                                    " nodes, [0-9]+ nodes per second")))
        << out[9];
  }
}

// The three cases put the wrong count just below the deepest depth, at a shallow one and at the
// deepest, with counts both too high and too low. Each run must report the altered number as
// expected and the published one as counted.
TEST(Suite, ACountOffByOneFailsWithTheDepthAndTheDivide) {
  struct Case {
    int line, depth;
    long long delta;
  } cases[] = {{2, SUITE_DEPTH - 1, +1}, {3, 2, -1}, {1, SUITE_DEPTH, +1}};
  std::vector<EpdEntry> published = readEpd(REFERENCE_EPD);
  for (const Case &c : cases) {
    TempFile file(withCount(c.line, c.depth, c.delta));
    ProgramRun run = suite({file.path, "--depth", std::to_string(SUITE_DEPTH)});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const EpdEntry &e = published[c.line - 1];
    // Taken from the unaltered reference file, so it is the count the tool should arrive at
    // despite the changed one in its input.
    uint64_t truth = e.counts[c.depth - 1];
    std::vector<std::string> out = lines(run.out);
    // The size of the output stands for "not found". The assertion on fail + 2 below then stops
    // the test both when the FAIL line is missing and when the report ends too early for out[fail
    // + 1] and out[fail + 2] to be read.
    size_t fail = out.size();
    int okLines = 0;
    for (size_t i = 0; i < out.size(); i++) {
      if (startsWith(out[i], "FAIL  line " + std::to_string(c.line) + " ")) fail = i;
      okLines += startsWith(out[i], "ok ");
    }
    // One wrong count must not disturb the other six positions.
    EXPECT_EQ(okLines, 6) << run.out;
    ASSERT_LT(fail + 2, out.size()) << run.out;
    // As in withCount, the addition is unsigned and a delta of -1 wraps to truth - 1.
    EXPECT_EQ(out[fail + 1], "      D" + std::to_string(c.depth) + ": expected " + std::to_string(truth + c.delta) +
                                 ", counted " + std::to_string(truth));
    // The divide of that depth: one line per root move, adding up to the count.
    EXPECT_EQ(out[fail + 2], "      divide at depth " + std::to_string(c.depth) + " (" +
                                 std::to_string(e.counts[0]) + " root moves):");
    uint64_t sum = 0;
    std::vector<std::string> divide;
    // Move lines are indented by eight spaces and the lines above them by six, so the first line
    // with less indentation ends the divide.
    for (size_t i = fail + 3; i < out.size() && startsWith(out[i], "        "); i++) {
      divide.push_back(out[i].substr(8));
      // The count follows ": ", and skipping those two characters leaves stoull at its first
      // digit.
      sum += std::stoull(out[i].substr(out[i].find(": ") + 2));
    }
    // The number of root moves is the position's count at depth 1.
    EXPECT_EQ(divide.size(), e.counts[0]);
    EXPECT_EQ(sum, truth);
    // The same lines as perft's own divide of the position.
    ProgramRun reference = runProgram(PERFT_BINARY, {"-" + std::to_string(c.depth), e.fen});
    std::vector<std::string> referenceLines = lines(reference.out);
    // perft prints the board first, eight ranks and a blank line, hence the 9 lines skipped. This
    // check keeps the iterators below inside the vector.
    ASSERT_GE(referenceLines.size(), 9 + divide.size());
    EXPECT_EQ(divide, std::vector<std::string>(referenceLines.begin() + 9, referenceLines.begin() + 9 + divide.size()));
    EXPECT_NE(run.out.find(", 1 mismatch, 1 position failed\n"), std::string::npos) << run.out;
  }
}

// The count is changed on purpose: a divide is printed for a failed position only, so a passing
// file would show no moves to check.
TEST(Suite, UciMovesGiveTheDivideInUciText) {
  TempFile file(withCount(2, 2, +1));
  ProgramRun run = suite({file.path, "--depth", "2", "--uci-moves"});
  EXPECT_EQ(run.status, 1) << run.err;
  // Kiwipete's divide at depth 2: 48 root moves, Ke1-g1 among them with 43.
  EXPECT_NE(run.out.find("      divide at depth 2 (48 root moves):\n        e1d1: 43\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n        e1g1: 43\n"), std::string::npos) << run.out;
  // Finding no "Ke1" shows that the piece-letter notation is gone from the whole report, not
  // merely joined by the UCI text.
  EXPECT_EQ(run.out.find("Ke1"), std::string::npos) << run.out;
  run = suite({file.path, "--depth", "2", "--uci-moves", "--json"});
  EXPECT_TRUE(isJson(run.out)) << run.out;
  EXPECT_NE(run.out.find("{\"move\": \"e1g1\", \"count\": 43}"), std::string::npos) << run.out;
}

TEST(Suite, MaxNodesStopsAtTheDeepestCountWithinIt) {
  // From the reference file: at most 100000 leaves reaches D4 only in line 3
  // (43238; its D5 is 674624), D3 everywhere else (Kiwipete's D3 is 97862).
  ProgramRun run = suite({REFERENCE_EPD, "--max-nodes", "100000"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string &l : lines(run.out)) {
    std::smatch m;
    // Lines that are not results, such as the summary, do not match and are skipped.
    if (!std::regex_search(l, m, std::regex("^ok +line ([0-9]) +(D[-0-9,]+) "))) continue;
    EXPECT_EQ(m[2].str(), m[1].str() == "3" ? "D1-4" : "D1-3") << l;
  }
  // Six positions with three depths and one with four: 6 * 3 + 4 = 22.
  EXPECT_NE(run.out.find("7 positions, 22 counts checked, 0 mismatches"), std::string::npos) << run.out;
  // Below every D1 nothing is left to check, which is an unusable run.
  run = suite({REFERENCE_EPD, "--max-nodes", "5"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("nothing to check"), std::string::npos) << run.err;
}

TEST(Suite, JsonReportIsOneValidDocument) {
  TempFile file(withCount(2, 2, +1));
  ProgramRun run = suite({file.path, "--depth", "3", "--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(isJson(run.out)) << run.out;
  EXPECT_NE(run.out.find("\"result\": \"fail\""), std::string::npos);
  // Kiwipete has 2039 leaves at depth 2 and the file was changed to claim 2040.
  EXPECT_NE(run.out.find("{\"depth\": 2, \"expected\": 2040, \"counted\": 2039, \"ok\": false}"), std::string::npos);
  EXPECT_NE(run.out.find("\"divide\": {\"depth\": 2, \"moves\": [{\"move\": \"Ke1-d1\", \"count\": "),
            std::string::npos);
  // Three depths for each of seven positions make 21 counts.
  EXPECT_NE(run.out.find("\"positions\": 7, \"counts_checked\": 21, \"mismatches\": 1, \"failed_positions\": 1"),
            std::string::npos)
      << run.out;
  run = suite({REFERENCE_EPD, "--depth", "2", "--json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(isJson(run.out)) << run.out;
  EXPECT_NE(run.out.find("\"result\": \"ok\""), std::string::npos);
  EXPECT_EQ(run.out.find("\"divide\""), std::string::npos);
  // These two check isJson itself, with a trailing comma and a bracket closed by a brace. If it
  // accepted such text, the checks above would prove nothing.
  EXPECT_FALSE(isJson("{\"a\": 1,}"));
  EXPECT_FALSE(isJson("{\"a\": [1, 2}"));
}

TEST(Suite, MalformedLinesAreRefusedWithTheirNumbers) {
  const std::string good = "4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 5 ;D2 25\n";
  // Each bad line comes after a comment, a blank line and a good line, so it
  // is line 4.
  struct Case {
    // The message is only a part of what must appear on standard error. Two cases sit on limits:
    // D33 is one past the deepest depth of 32, and 18446744073709551616 is 2^64, one more than a
    // 64-bit count can hold. Without its semicolon, "D1 5" is read as two more FEN fields, which
    // turns six into eight.
    std::string line, message;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "no \";Dn count\" field"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 D1 5", "has 8 fields, not 4 to 6"},
      {"4k3/8/8/8/8/8/8/4K3 w ;D1 5", "has 2 fields, not 4 to 6"},
      {" ;D1 5", "no FEN before the first \";\""},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 5 ;D2 x", "the field \"D2 x\" is not \"Dn count\""},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D0 1", "the field \"D0 1\" is not"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D33 1", "the field \"D33 1\" is not"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 -5", "the field \"D1 -5\" is not"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 18446744073709551616", "is not \"Dn count\""},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 5 ;d2 25", "the field \"d2 25\" is not"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 5 ;25 D2", "the field \"25 D2\" is not"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 5 ;id \"open", "a quoted operand is not closed"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;id \"only a name\"", "no \";Dn count\" field"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 ;D1 5 ;D1 5", "depth 1 is listed twice"},
      {"4k3/8/8/8/8/8/8/4K3 w - z9 0 1 ;D1 5", "invalid FEN: the en-passant field \"z9\" is not a square"},
      {"4k3/8/8/8/8/8/8/4K3K w - - 0 1 ;D1 5", "invalid FEN: rank 1 of the board field has more than eight"},
  };
  for (const Case &c : cases) {
    TempFile file("# a comment\n\n" + good + c.line + "\n" + good);
    ProgramRun run = suite({file.path});
    EXPECT_EQ(run.status, 2) << c.line;
    // The valid lines before and after the bad one give no output either: the file is checked as a
    // whole before any counting starts.
    EXPECT_EQ(run.out, "") << c.line;
    EXPECT_NE(run.err.find(file.path + ":4: malformed line: "), std::string::npos) << c.line << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.line << "\n" << run.err;
    EXPECT_NE(run.err.find("1 malformed line, nothing counted"), std::string::npos) << run.err;
  }
  // Every malformed line is named, not only the first.
  TempFile two("x ;D1 1\n" + good + "y ;D1 1\n");
  ProgramRun run = suite({two.path});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(two.path + ":1: malformed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(two.path + ":3: malformed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 malformed lines, nothing counted"), std::string::npos) << run.err;
}

TEST(Suite, UnusableFilesAndArgumentsExitWithTwo) {
  TempFile empty("# nothing here\n\n");
  struct Case {
    std::vector<std::string> args;
    // Matched as a part of standard error. In the last case 99999 GiB is 102398976 MiB, and the
    // message names 67108864 because that is the largest power of two not above it.
    std::string message;
  } cases[] = {
      {{"/nonexistent/suite.epd"}, "cannot read /nonexistent/suite.epd: No such file or directory"},
      {{"/tmp"}, "cannot read /tmp: Is a directory"},
      {{empty.path}, "no positions in " + empty.path},
      {{}, "no FILE given"},
      {{REFERENCE_EPD, REFERENCE_EPD}, "only one FILE is read"},
      {{REFERENCE_EPD, "--depth", "0"}, "--depth \"0\" is not a depth from 1 to 32"},
      {{REFERENCE_EPD, "--depth", "3x"}, "--depth \"3x\" is not"},
      {{REFERENCE_EPD, "--jobs", "0"}, "--jobs \"0\" is not"},
      {{REFERENCE_EPD, "--max-nodes", "-1"}, "--max-nodes \"-1\" is not"},
      {{REFERENCE_EPD, "--depth"}, "--depth needs a value"},
      {{REFERENCE_EPD, "--fast"}, "unknown option \"--fast\""},
      {{REFERENCE_EPD, "--threads", "-1"}, "perft-suite: --threads -1: not a thread count (1 to 1024, or 0 or all for every core)\n(perft-suite --help"},
      {{REFERENCE_EPD, "--threads"}, "--threads needs a value"},
      {{REFERENCE_EPD, "--hash", "0"}, "perft-suite: --hash 0: not a table size (MiB, or a number with M or G)\n(perft-suite --help"},
      {{REFERENCE_EPD, "--hash=99999G"}, "perft-suite: --hash 99999G: a table of 67108864 MiB cannot be allocated"},
  };
  for (const Case &c : cases) {
    ProgramRun run = suite(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Help that was asked for is not an error: it goes to standard output with status 0.
  ProgramRun help = suite({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(startsWith(help.out, "usage: perft-suite FILE")) << help.out;
}

TEST(Suite, PositionOutsideTheRulesIsCountedWithAWarning) {
  // A lone white king on a8 has a7, b7 and b8; two kings alone on a8 and h1
  // have 3 moves each.
  TempFile file("K7/8/8/8/8/8/8/7k w - - 0 1 ;D1 3 ;D2 9\nK7/8/8/8/8/8/8/8 w - - 0 1 ;D1 3\n");
  ProgramRun run = suite({file.path});
  // The warning for the missing king leaves the exit status alone; only a wrong count would make
  // it 1.
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.err.find(file.path + ":2: warning: position outside the rules of chess: black has no king"),
            std::string::npos)
      << run.err;
  // Two depths from the first line and one from the second.
  EXPECT_NE(run.out.find("2 positions, 3 counts checked, 0 mismatches"), std::string::npos) << run.out;
}

TEST(Suite, PerftFileIsReadByItsContent) {
  // The fixture's counts are those of perft-reference.epd: start position D4
  // 197281, Kiwipete D3 97862 (its FEN on line 12), position 3 D5 674624.
  ProgramRun run = suite({REFERENCE_PERFT});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("(^|\n)ok    line 12   D1-4 "))) << run.out;
  EXPECT_NE(run.out.find("4 positions, 16 counts checked, 0 mismatches"), std::string::npos) << run.out;
  // Read from standard input too, where no file name can tell the form.
  run = runShell("perft-suite - --depth 2 < " + shellQuote(REFERENCE_PERFT));
  EXPECT_EQ(run.status, 0) << run.err;
  // Limiting the depth to 2 halves the 16 counts of the full run to two for each of the four
  // positions.
  EXPECT_NE(run.out.find("4 positions, 8 counts checked, 0 mismatches"), std::string::npos) << run.out;

  std::string text = readFile(REFERENCE_PERFT);
  size_t at = text.find("perft 3 97862");
  ASSERT_NE(at, std::string::npos);
  // "perft 3 97862" is 13 characters long, so the text resumes right after it and only the last
  // digit differs.
  TempFile changed(text.substr(0, at) + "perft 3 97863" + text.substr(at + 13));
  run = suite({changed.path});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("FAIL  line 12 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("      D3: expected 97863, counted 97862\n"), std::string::npos) << run.out;
}

TEST(Suite, MalformedPerftBlocksAreRefusedWithTheirNumbers) {
  const std::string good = "id kings\nepd 4k3/8/8/8/8/8/8/4K3 w - -\nperft 1 5\nperft 2 25\n";
  // Each bad text starts on line 7, after a comment, a blank line and a good
  // block; line is the one named.
  struct Case {
    std::string text;
    // An error found on a perft line names that line, as with 9 for the repeated depth. A block
    // with no perft line can only be recognised once it ends, at the next id or at the end of the
    // file, and is reported at its epd line, 7.
    int line;
    std::string message;
  } cases[] = {
      {"id x\nperft 1 5\n", 8, "a perft line before the epd line of its block"},
      {"epd 4k3/8/8/8/8/8/8/4K3 w - -\n", 7, "no \"perft n count\" line after the epd line"},
      {"epd 4k3/8/8/8/8/8/8/4K3 w - -\nid next\n", 7, "no \"perft n count\" line after the epd line"},
      {"epd 4k3/8/8/8/8/8/8/4K3 w\nperft 1 5\n", 7, "has 2 fields, not 4 to 6"},
      {"epd 4k3/8/8/8/8/8/8/4K3 w - -\nperft 0 1\n", 8, "the line \"perft 0 1\" is not \"perft n count\""},
      {"epd 4k3/8/8/8/8/8/8/4K3 w - -\nperft 1 5 6\n", 8, "the line \"perft 1 5 6\" is not"},
      {"epd 4k3/8/8/8/8/8/8/4K3 w - -\nperft 1 -5\n", 8, "the line \"perft 1 -5\" is not"},
      {"epd 4k3/8/8/8/8/8/8/4K3 w - -\nperft 1 5\nperft 1 5\n", 9, "depth 1 is listed twice"},
      {"4k3/8/8/8/8/8/8/4K3 w - - ;D1 5\n", 7, "is not \"id NAME\", \"epd FEN\" or \"perft n count\""},
      {"epd 4k3/8/8/8/8/8/8/4K3K w - -\nperft 1 5\n", 7, "invalid FEN: rank 1 of the board field has more than eight"},
  };
  for (const Case &c : cases) {
    // No good block follows the bad text, so a block left open at the end of the file is tested
    // too.
    TempFile file("# a comment\n\n" + good + c.text);
    ProgramRun run = suite({file.path});
    EXPECT_EQ(run.status, 2) << c.text;
    EXPECT_EQ(run.out, "") << c.text;
    EXPECT_NE(run.err.find(file.path + ":" + std::to_string(c.line) + ": malformed line: "), std::string::npos)
        << c.text << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.text << "\n" << run.err;
    EXPECT_NE(run.err.find("1 malformed line, nothing counted"), std::string::npos) << run.err;
  }
}

TEST(Suite, InstalledSuitesAreFoundByName) {
  // In the build tree: share/perft beside the programs.
  ProgramRun run = suite({"perft-reference", "--depth", "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("7 positions, 14 counts checked, 0 mismatches"), std::string::npos) << run.out;
  run = suite({"--list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("(^|\n)engine-suite-128 +128 positions  /.*/engine-suite-128\\.epd\n")))
      << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("(^|\n)perft-reference +7 positions  /"))) << run.out;
  run = suite({"no-such-suite"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot read no-such-suite: No such file or directory, nor is it an installed suite"),
            std::string::npos)
      << run.err;

  // In an installed tree, wherever it lies: PREFIX/share/perft seen from PREFIX/bin.
  char root[] = "/tmp/perft-installed-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, which is why root is an array and not a
  // pointer to a literal.
  ASSERT_NE(mkdtemp(root), nullptr);
  std::string bin = std::string(root) + "/bin", suites = bin + "/" + SUITES_FROM_BIN;
  // The suite is copied under a name of its own, so finding "only-suite" shows that the search
  // starts from the copied program and not from the build tree.
  ProgramRun copy = runShell("mkdir -p " + shellQuote(bin) + " " + shellQuote(suites) + " && cp " +
                             shellQuote(SUITE_BINARY) + " " + shellQuote(bin) + " && cp " + shellQuote(SUITE_EPD) +
                             " " + shellQuote(suites) + "/only-suite.epd");
  ASSERT_EQ(copy.status, 0) << copy.err;
  // Here the name carries its .epd ending, while "perft-reference" above has none; both forms must
  // be found.
  run = runProgram(bin + "/perft-suite", {"only-suite.epd", "--depth", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("128 positions, "), std::string::npos) << run.out;
  run = runProgram(bin + "/perft-suite", {"--list"});
  // Exactly one line: the suites of the build tree must not show up in the installed one.
  EXPECT_EQ(lines(run.out).size(), 1u) << run.out;
  EXPECT_TRUE(startsWith(run.out, "only-suite ")) << run.out;
  runShell("rm -rf " + shellQuote(root));
}

// Both Chess960 files, every position, X-FEN and Shredder-FEN lines alike,
// with and without threads; without --chess960 too, the X-FEN lines giving
// their rights only as Chess960.
TEST(Suite, Chess960FilesPassWithTheOption) {
  constexpr int depth = bySanitizers<int>(3, 4);
  for (const char *path : {CHESS960_STARTS, CHESS960_RANDOM}) {
    size_t positions = readEpd(path).size();
    ASSERT_GT(positions, 100u) << path;
    // Each position clears its table: a smaller one under the sanitizers.
    std::string hash = bySanitizers<const char *>("16M", "64M");
    for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--threads", "4", "--hash", hash}}) {
      std::vector<std::string> args = {"--chess960", path, "--depth", std::to_string(depth)};
      args.insert(args.end(), extra.begin(), extra.end());
      ProgramRun run = suite(args);
      EXPECT_EQ(run.status, 0) << path << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find("\n" + std::to_string(positions) + " positions, " + std::to_string(positions * depth) +
                             " counts checked, 0 mismatches\n"),
                std::string::npos)
          << run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0);
    }
  }
  // Without it, the X-FEN lines give their rights only as Chess960: read so,
  // with one note for the file.
  for (const char *path : {CHESS960_STARTS, CHESS960_RANDOM}) {
    ProgramRun read = suite({path, "--depth", "2"});
    EXPECT_EQ(read.status, 0) << path << read.err;
    EXPECT_NE(read.out.find(" 0 mismatches\n"), std::string::npos) << path;
    std::regex note("perft-suite: [^ ]+:[0-9]+: note: the castling field \"[KQkq]+\" is read as Chess960 [^\n]*\n"
                    "perft-suite: note: [0-9]+ more positions of [^ ]+ are read as Chess960 in the same way\n");
    EXPECT_TRUE(std::regex_match(read.err, note)) << path << "\n" << read.err;
  }
}

namespace {

std::string fake(const std::string &options) { return shellQuote(FAKE_ENGINE) + " " + options; }

// The lines of the text report below "FAIL  line N ", up to the next position's line.
std::vector<std::string> failureOf(const std::string &out, int line) {
  std::vector<std::string> all = lines(out), part;
  size_t i = 0;
  while (i < all.size() && !startsWith(all[i], "FAIL  line " + std::to_string(line) + " ")) i++;
  for (i++; i < all.size() && (all[i].empty() || startsWith(all[i], "      ")); i++) part.push_back(all[i]);
  while (!part.empty() && part.back().empty()) part.pop_back();
  return part;
}

}  // namespace

// The test engine with one fault put in on purpose, asked every position of
// the reference file: the position whose count the fault reaches fails with
// the engine's count, the others pass, and perft-compare's descent below it
// names the faulty position and the move, whichever protocol, as text or JSON.
TEST(Suite, EngineWithAPlantedFaultFailsWhereTheDescentFindsIt) {
  // Kiwipete's counters, 0 1, after e2a6 b4c3 d2c3.
  const std::string deep = "r3k2r/p1ppqpb1/Bn2pnp1/3PN3/4P3/2B2Q1p/PPP2PPP/R3K2R b KQkq - 0 2";
  const std::string afterE4 = "8/2p5/3p4/KP5r/1R2Pp1k/8/6P1/8 b - e3 0 1";
  struct Case {
    const char *protocol;
    std::string engine;
    int depth, line;
    std::string count;            // the mismatch line: published count, the engine's
    std::string where;            // the descent's end
    std::string faultFen;
    std::string title, faultLine;  // the section naming the move, its line as a regular expression
  } cases[] = {
      // Kiwipete D4 4085603: castling is missing three plies down, one leaf.
      {"--uci", fake("--uci --fault missing --move e8g8 --at '" + deep + "'"), 4, 2,
       "D4: expected 4085603, counted 4085602", "3 plies down, after e2a6 b4c3 d2c3:", deep,
       "legal moves the engine lacks (1):", R"( +e8g8 +king, castling king-side +perft 1)"},
      {"--perftree", fake("--fault missing --move e8g8 --at '" + deep + "'"), 4, 2,
       "D4: expected 4085603, counted 4085602", "3 plies down, after e2a6 b4c3 d2c3:", deep,
       "legal moves the engine lacks (1):", R"( +e8g8 +king, castling king-side +perft 1)"},
      // Position 3 D2 191: the en-passant capture that would open the rank
      // between rook and king, listed as one more leaf.
      {"--uci", fake("--uci --style plain --fault extra --move f4e3 --at '" + afterE4 + "'"), 2, 3,
       "D2: expected 191, counted 192", "1 ply down, after e2e4:", afterE4,
       "moves of the engine that perft does not list (1):", R"( +f4e3 +pawn, not legal, en passant +engine 1)"},
  };
  std::vector<EpdEntry> published = readEpd(REFERENCE_EPD);
  for (const Case &c : cases) {
    ProgramRun run = suite({REFERENCE_EPD, "--depth", std::to_string(c.depth), c.protocol, c.engine, "--jobs", "2"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    int okLines = 0;
    for (const std::string &l : lines(run.out)) okLines += startsWith(l, "ok ");
    EXPECT_EQ(okLines, 6) << run.out;
    std::vector<std::string> failure = failureOf(run.out, c.line);
    ASSERT_GE(failure.size(), 4u) << run.out;
    EXPECT_EQ(failure[0], "      " + c.count) << run.out;
    EXPECT_EQ(failure[1], "      different: at depth " + c.count.substr(1, 1) + " from " + published[c.line - 1].fen);
    auto at = [&](const std::string &title) {
      size_t i = 0;
      while (i < failure.size() && !startsWith(failure[i], "      " + title)) i++;
      return i + 1 < failure.size() ? failure[i + 1] : "";
    };
    EXPECT_EQ(at("the fault is in the position " + c.where), "      " + c.faultFen) << run.out;
    EXPECT_TRUE(std::regex_match(at(c.title), std::regex(c.faultLine))) << run.out;
    EXPECT_NE(run.out.find("7 positions, " + std::to_string(7 * c.depth) + " counts checked, 1 mismatch, 1 position failed"),
              std::string::npos)
        << run.out;
  }
  // As JSON: perft-compare's report of the descent inside the position's.
  const Case &c = cases[0];
  ProgramRun run = suite({REFERENCE_EPD, "--depth", "4", c.protocol, c.engine, "--json"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(isJson(run.out)) << run.out;
  EXPECT_NE(run.out.find("{\"depth\": 4, \"expected\": 4085603, \"counted\": 4085602, \"ok\": false}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"position\": {\"fen\": \"" + deep + "\", \"moves\": [\"e2a6\", \"b4c3\", \"d2c3\"]}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"missing\": [\n"), std::string::npos) << run.out;
}

// An engine that dies, or cannot be started, fails each position it was asked
// with why (and what it printed last); the run goes on with a new engine.
TEST(Suite, EngineThatCannotBeUsedFailsEachPositionWithWhy) {
  struct Case {
    std::string engine, message;
  } cases[] = {
      {fake("--uci --fault crash"), "      the engine could not be used: the engine was killed by signal 6 (Aborted)"},
      {"/nonexistent/engine", "      the engine could not be used: cannot start \"/nonexistent/engine\": No such file"},
  };
  for (const Case &c : cases) {
    ProgramRun run = suite({REFERENCE_EPD, "--depth", "2", "--uci", c.engine, "--jobs", "2"});
    EXPECT_EQ(run.status, 1) << run.err;
    for (int line = 1; line <= 7; line++) {
      std::vector<std::string> failure = failureOf(run.out, line);
      ASSERT_FALSE(failure.empty()) << line << "\n" << run.out;
      EXPECT_TRUE(startsWith(failure[0], c.message)) << failure[0];
    }
    EXPECT_NE(run.out.find("7 positions, 0 counts checked, 0 mismatches, 7 positions failed"), std::string::npos)
        << run.out;
  }
  ProgramRun both = suite({REFERENCE_EPD, "--uci", "a", "--perftree", "b"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("only one engine is checked"), std::string::npos) << both.err;
  ProgramRun threads = suite({REFERENCE_EPD, "--uci", "a", "--threads", "2"});
  EXPECT_EQ(threads.status, 2);
  EXPECT_NE(threads.err.find("--threads and --hash are for perft's own counts"), std::string::npos) << threads.err;
}

// Stockfish agrees with every shipped suite, the Chess960 ones told so.
TEST(Suite, StockfishAgreesWithTheShippedSuites) {
  if (access("/usr/games/stockfish", X_OK) != 0) GTEST_SKIP() << "stockfish is not installed";
  struct Case {
    const char *path;
    bool chess960;
  } cases[] = {{REFERENCE_EPD, false}, {SUITE_EPD, false}, {CHESS960_STARTS, true}, {CHESS960_RANDOM, true}};
  for (const Case &c : cases) {
    size_t positions = readEpd(c.path).size();
    std::vector<std::string> args = {c.path, "--depth", "3", "--uci", "/usr/games/stockfish", "--jobs", "2"};
    if (c.chess960) args.push_back("--chess960");
    ProgramRun run = suite(args);
    EXPECT_EQ(run.status, 0) << c.path << "\n" << run.err;
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\n" + std::to_string(positions) +
                                                      " positions, [0-9]+ counts checked, 0 mismatches\n")))
        << c.path;
  }
}

// A file of standard chess, then Chess960, then standard chess again, in
// that order of cost, so that one engine is asked about them in file order.
// The Chess960 position's queen-side castling, as the king's step, is "b1c1",
// the king's other move there; stockfish with UCI_Chess960 counts it 24, 479.
const std::string MIXED_GAMES = std::string(START_FEN) + " ;D1 20 ;D2 400 ;D3 8902\n"
                                "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1 ;D1 24 ;D2 479\n"
                                "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 ;D1 48\n";

// Each position of a file that mixes the games is asked in its own game: the
// engine is told UCI_Chess960 whenever the game changes (it was told once,
// from the first position, and a correct engine listed "b1c1" twice).
TEST(Suite, MixedGamesAreEachAskedInTheirOwnGame) {
  TempFile file(MIXED_GAMES), log("");
  ProgramRun run = suite({file.path, "--uci", fake("--uci --log " + log.path), "--jobs", "1"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\n3 positions, 6 counts checked, 0 mismatches\n"), std::string::npos) << run.out;
  std::string sent;
  for (const std::string &l : lines(readFile(log.path)))
    if (startsWith(l, "setoption") || startsWith(l, "position")) sent += l + "\n";
  const std::string start = "position fen " + std::string(START_FEN) + "\n";
  const std::string chess960 = "position fen rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1\n";
  EXPECT_EQ(sent, start + start + start + "setoption name UCI_Chess960 value true\n" + chess960 + chess960 +
                      "setoption name UCI_Chess960 value false\n"
                      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n");
}

TEST(Suite, StockfishPassesAFileOfMixedGames) {
  if (access("/usr/games/stockfish", X_OK) != 0) GTEST_SKIP() << "stockfish is not installed";
  TempFile file(MIXED_GAMES);
  ProgramRun run = suite({file.path, "--uci", "/usr/games/stockfish", "--jobs", "1"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\n3 positions, 6 counts checked, 0 mismatches\n"), std::string::npos) << run.out;
}

// The suite checks an engine's totals: moves in another notation are no fault
// of the counts; a wrong total's descent cannot compare them, and says so
// rather than taking every legal move as missing.
TEST(Suite, EngineMovesInAnotherNotationFailOnlyTheDescent) {
  struct Case {
    const char *style, *d2;
    int status;
    std::string failure;  // the line after the position's, or ""
  } cases[] = {
      {"dashed", "400", 0, ""},
      {"nomoves", "400", 0, ""},
      {"nomoves", "401", 1,
       "      the engine could not be used: the engine printed a total, 400, but no move lines, and the search "
       "compares the count of each move"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.style) + " " + c.d2);
    TempFile file(std::string(START_FEN) + " ;D1 20 ;D2 " + c.d2 + "\n");
    ProgramRun run = suite({file.path, "--uci", fake(std::string("--uci --style ") + c.style)});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.failure.empty()) {
      EXPECT_TRUE(startsWith(run.out, "ok    line 1")) << run.out;
    } else {
      std::vector<std::string> failure = failureOf(run.out, 1);
      ASSERT_FALSE(failure.empty()) << run.out;
      EXPECT_EQ(failure[0], c.failure) << run.out;
    }
  }
}

// A wrong total whose descent finds the engine's count equal to perft's says
// why the position failed: the file's count differs from both, or the engine
// answered the same question otherwise the first time.
TEST(Suite, EngineEqualToPerftBelowAFailureSaysWhoDiffers) {
  auto equal = [](const std::string &leaves, const std::string &depth) {
    return "      equal: " + leaves + " leaves at depth " + depth + " from " + START_FEN + " (1 question to the engine)";
  };
  struct Case {
    std::string engine, d2;
    std::vector<std::string> failure;
  } cases[] = {
      {fake("--uci"), "401",
       {"      D2: expected 401, counted 400", equal("400", "2"),
        "      perft counts 400 too: the file's count, 401, is the one that differs"}},
      {fake("--uci --fault firsttotal"), "400",
       {"      D1: expected 20, counted 21", equal("20", "1"),
        "      asked again, the engine counted 20, as perft does, after 21: its answers to one question differ"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.engine);
    TempFile file(std::string(START_FEN) + " ;D1 20 ;D2 " + c.d2 + "\n");
    ProgramRun run = suite({file.path, "--uci", c.engine});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(failureOf(run.out, 1), c.failure) << run.out;
  }
}

// With --threads each position is counted in the part of the table that its
// count can reach, and only that part is cleared: a table of 1 GiB is never
// touched whole (it was, every page, before each position after the first).
TEST(Suite, ThreadedPositionsClearOnlyThePartOfTheTableTheyReach) {
  if (memoryAvailable() < (3ULL << 30)) GTEST_SKIP() << "less than 3 GiB of memory available";
  long kib = peakKiB(SUITE_BINARY, {REFERENCE_EPD, "--depth", "3", "--threads", "2", "--hash", "1G", "--jobs", "1"});
  EXPECT_LT(kib, 512 * 1024) << kib << " KiB";
}

// Two million lines are held within 600 MB of address space (they aborted
// there); with less, the file is refused with a message and status 1, never
// an abort. --max-nodes 5 leaves nothing to count once the file is read.
TEST(Suite, AFileOfMillionsOfLinesIsHeldOrRefusedNeverAborts) {
  if (bySanitizers(true, false)) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  const std::string lines = "yes '" + std::string(START_FEN) + " ;D1 20 ;D2 400' | head -n 2000000 | ";
  struct Case {
    const char *limit;
    int status;
    std::string message;
  } cases[] = {
      {"600000", 2, "perft-suite: no listed count lies within --depth and --max-nodes, nothing to check\n"},
      {"150000", 1, "perft-suite: <stdin>: not enough memory to hold its positions \\(line [0-9]+ was being read\\), "
                    "nothing counted; split the file\n"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runShell(std::string("ulimit -v ") + c.limit + "; " + lines + "perft-suite - --max-nodes 5");
    EXPECT_EQ(run.status, c.status) << c.limit << "\n" << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.message))) << c.limit << "\n" << run.err;
  }
}
