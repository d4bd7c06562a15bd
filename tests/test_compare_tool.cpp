// perft-compare against engines with one fault put in on purpose: each fault
// is found at its position and move; engines that crash, hang or print
// garbage are reported as unusable; stockfish, when installed, agrees.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>

#include "common/ucimove.h"
#include "compare/process.h"
#include "helpers.h"
#include "position/position.h"
#include "tools.h"

using namespace perft;

namespace {

// Leaf counts are looked up as counts[REFERENCE_DEPTH - 1], so the EPD entries used with this
// depth must hold counts down to the deeper of the two values. With 4, the entry read is
// counts[3].
constexpr int REFERENCE_DEPTH = bySanitizers<int>(3, 4);

// After e2e4 the pawns on e4 and f4 are all that stands on rank 4 between the rook on b4 and the
// king on h4. f4e3 en passant would take both off the rank at once, so it is not legal here.
const char *POSITION3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
// Its counters are 1 8, while the report is expected to write the same position with 0 1. That is
// why faultCases spells out a second FEN for it instead of using this one as faultFen.
const char *POSITION5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";

ProgramRun compare(const std::vector<std::string> &args) { return runProgram(COMPARE_BINARY, args); }

// The result is one argument of perft-compare, which splits it into words itself. The path is
// quoted here, but the options go in as they are, so a FEN inside them needs its own single
// quotes, as in --at '...'.
std::string fake(const std::string &options) { return shellQuote(FAKE_ENGINE) + " " + options; }

// The part of the text report between a title line and the next empty line.
std::vector<std::string> section(const std::string &out, const std::string &title) {
  // The title is matched as a prefix and the first match wins, so "the fault is in the position"
  // also finds the longer line that goes on with "3 plies down, after ...". The title line itself
  // is not part of the result.
  std::vector<std::string> all = lines(out), part;
  size_t i = 0;
  while (i < all.size() && !startsWith(all[i], title)) i++;
  // The first i++ steps past the title. Without a title, i is already all.size() and the loop does
  // not run, so a missing title and an empty section both give an empty vector. Callers therefore
  // assert the size before they index the result.
  for (i++; i < all.size() && !all[i].empty(); i++) part.push_back(all[i]);
  return part;
}

// One fault put into the fake engine and the report expected for it. The depth must be greater
// than path.size(), because each move of the path uses up one ply and the faulty position still
// needs a depth of at least 1.
struct FaultCase {
  const char *name;
  const char *protocol;  // "--uci" or "--perftree"
  std::string engine;    // the fake engine's options
  int depth;
  std::string fen, moves;
  std::vector<std::string> path;  // the moves gone down from the start
  std::string faultFen;           // of the position found
  const char *title;              // the section that names the fault
  std::string faultLine;          // its one line, as a regular expression
};

std::vector<FaultCase> faultCases() {
  const std::string deep = "r3k2r/p1ppqpb1/Bn2pnp1/3PN3/4P3/2B2Q1p/PPP2PPP/R3K2R b KQkq - 0 2";
  const std::string afterE4 = "8/2p5/3p4/KP5r/1R2Pp1k/8/6P1/8 b - e3 0 1";
  const char *lacks = "legal moves the engine lacks (1):";
  const char *extra = "moves of the engine that perft does not list (1):";
  return {
      // Start position, perft 3 below Ng1-f3 is 440.
      {"root missing", "--uci", "--uci --fault missing --move g1f3 --at '" + std::string(START_FEN) + "'", 3,
       START_FEN, "", {}, START_FEN, lacks, R"(  g1f3 +knight +perft 440)"},
      {"deep missing", "--uci", "--uci --fault missing --move e8g8 --at '" + deep + "'", 4, KIWIPETE, "",
       {"e2a6", "b4c3", "d2c3"}, deep, lacks, R"(  e8g8 +king, castling king-side +perft 1)"},
      // A stray total after each answer is not the next answer.
      {"deep missing, stray lines between answers", "--uci",
       "--uci --style stray --fault missing --move e8g8 --at '" + deep + "'", 4, KIWIPETE, "", {"e2a6", "b4c3", "d2c3"},
       deep, lacks, R"(  e8g8 +king, castling king-side +perft 1)"},
      {"deep missing, perftree, from moves", "--perftree", "--fault missing --move e8g8 --at '" + deep + "'", 3,
       KIWIPETE, "e2a6", {"b4c3", "d2c3"}, deep, lacks, R"(  e8g8 +king, castling king-side +perft 1)"},
      // The en-passant capture that would open the rank between rook and king.
      {"extra en passant, perftree", "--perftree", "--fault extra --move f4e3 --at '" + afterE4 + "'", 3,
       POSITION3, "", {"e2e4"}, afterE4, extra, R"(  f4e3 +pawn, not legal, en passant +engine [0-9]+)"},
      {"extra en passant, plain lines", "--uci", "--uci --style plain --fault extra --move f4e3 --at '" + afterE4 + "'",
       3, POSITION3, "", {"e2e4"}, afterE4, extra, R"(  f4e3 +pawn, not legal, en passant +engine [0-9]+)"},
      {"missing under-promotion, engine's manners", "--uci",
       "--uci --style shuffle,upper,crlf,info --fault missing --move d7c8n --at '" + std::string(POSITION5) + "'", 3,
       POSITION5, "", {}, POSITION5, lacks,
       R"(  d7c8n +pawn, capture of a bishop, promotion to a knight +perft [0-9]+)"},
      {"extra move that is not UCI text", "--perftree", "--fault extra --move Ng1-f3 --at '" + std::string(START_FEN) + "'",
       2, START_FEN, "", {}, START_FEN, extra, R"(  Ng1-f3 +not UCI text +engine 20)"},
      {"extra move of the side not to move", "--uci", "--uci --fault extra --move e1f2 --at '" + deep + "'", 4, KIWIPETE, "",
       {"e2a6", "b4c3", "d2c3"}, deep, extra, R"(  e1f2 +not legal: no piece of the side to move \(black\) on e1 +engine [0-9]+)"},
  };
}

// Each case is judged in the order of the report: the table of moves gone down, the position at
// its end, the move at fault, and the number of questions that it took to get there.
TEST(Compare, FindsEachFaultAtItsPositionAndMove) {
  for (const FaultCase &c : faultCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {c.protocol, fake(c.engine), std::to_string(c.depth), c.fen};
    if (!c.moves.empty()) args.insert(args.end(), {"--moves", c.moves});
    ProgramRun run = compare(args);
    // Status 1 means that the counts differ. Status 0 stands for agreement and 2 for an engine or
    // arguments that cannot be used, so a case that never got as far as comparing fails here with
    // its output shown.
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    std::vector<std::string> path = section(run.out, "  path ");
    // The table has one line for the start and one for each move gone down, so a fault at the root
    // still gives one line and three moves give four.
    ASSERT_EQ(path.size(), c.path.size() + 1) << run.out;
    // The depth is aligned to the right, so a depth of two digits has one blank less before it.
    EXPECT_TRUE(startsWith(path[0], "  (start)  " + std::string(c.depth < 10 ? "      " : "     ") + std::to_string(c.depth))) << path[0];
    for (size_t i = 0; i < c.path.size(); i++) {
      // The groups are the move, the depth left below it and the two counts of that move.
      std::smatch m;
      ASSERT_TRUE(std::regex_match(path[i + 1], m, std::regex(" +([a-h1-8]+) +([0-9]+) +([0-9]+) +([0-9]+)")))
          << path[i + 1];
      EXPECT_EQ(m[1].str(), c.path[i]);
      // Each move uses up one ply. From depth 4 the three moves of the deep cases show 3, 2 and 1.
      EXPECT_EQ(std::stoi(m[2]), c.depth - 1 - (int)i);
      EXPECT_NE(m[3].str(), m[4].str()) << "counts that agree are not gone down";
    }
    std::vector<std::string> where = section(run.out, "the fault is in the position");
    ASSERT_FALSE(where.empty()) << run.out;
    EXPECT_EQ(where[0], c.faultFen);
    std::vector<std::string> fault = section(run.out, c.title);
    ASSERT_EQ(fault.size(), 1u) << run.out;
    EXPECT_TRUE(std::regex_match(fault[0], std::regex(c.faultLine))) << fault[0];
    std::smatch q;
    // The singular is allowed for because a fault at the root is found with one question.
    ASSERT_TRUE(std::regex_search(run.out, q, std::regex("\n([0-9]+) questions? to the engine\n")));
    EXPECT_LE(std::stoi(q[1]), c.depth);
    // One question is put for the start and one for each position gone down to. The deep case has
    // three moves in its path, so it takes 4 questions at depth 4, which is also the limit checked
    // above.
    EXPECT_EQ(std::stoi(q[1]), (int)c.path.size() + 1);
  }
}

// A fault found in a position no game reaches is noted as such, in both
// reports: engines may disagree there.
TEST(Compare, FaultInAPositionOutsideTheRulesIsNoted) {
  // The queen on f1 checks the king on b5 along e2, d3 and c4. The step d2-d4 neither gives nor
  // opens that check, so black would have been in check already with white to move, which no game
  // allows. The square d3 lies on that line as well, so e4d3 en passant would block the check.
  const std::string fen = "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1";
  const std::string engine = fake("--uci --fault missing --move b5a4 --at '" + fen + "'");
  const std::string note = "this position is outside the rules of chess, and engines may disagree on its counts: the "
                           "en-passant square d3 follows a double step d2-d4 of white";
  ProgramRun text = compare({"--uci", engine, "2", fen}), json = compare({"--uci", engine, "2", fen, "--json"});
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_NE(text.out.find("\nnote: " + note), std::string::npos) << text.out;
  EXPECT_EQ(json.status, 1) << json.err;
  EXPECT_TRUE(isJson(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"outside_rules\": \"" + note), std::string::npos) << json.out;
  // The control: no FEN is given, so the fault is looked for in the start position, which a game
  // does reach, and the note must be absent.
  ProgramRun legal = compare({"--uci", fake(faultCases()[0].engine), "3"});
  EXPECT_EQ(legal.out.find("outside the rules"), std::string::npos) << legal.out;
}

TEST(Compare, JsonReportHoldsThePathAndTheFault) {
  // The castling fault three plies down, so that the list of moves in the JSON is not empty and
  // its order can be seen.
  const FaultCase c = faultCases()[1];
  ProgramRun run = compare({c.protocol, fake(c.engine), std::to_string(c.depth), c.fen, "--json"});
  ASSERT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(isJson(run.out)) << run.out;
  EXPECT_NE(run.out.find("\"result\": \"different\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"position\": {\"fen\": \"" + c.faultFen + "\", \"moves\": [\"e2a6\", \"b4c3\", \"d2c3\"]}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"move\": \"e8g8\", \"what\": \"king, castling king-side\", \"perft\": 1}"),
            std::string::npos)
      << run.out;
}

// The start position has 20 moves with 20 replies each, 400 leaves at depth 2, and the engine
// claims 401. As no single move differs there is nothing to go down to, yet the result must still
// count as a difference and not as equal.
TEST(Compare, EngineTotalThatIsNotTheSumOfItsMoves) {
  ProgramRun run = compare({"--uci", fake("--uci --fault total --at '" + std::string(START_FEN) + "'"), "2"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("every move has the same count, but the engine's total, 401, is not their sum, 400"),
            std::string::npos)
      << run.out;
}

TEST(Compare, FaultFreeEngineAgreesOnTheReferencePositions) {
  // counts starts at depth 1, so counts[2] is the count at depth 3. The whole output is compared,
  // which also fixes that agreement at the root ends the run after one question and that the FEN
  // is echoed as it was given.
  for (const EpdEntry &e : readEpd(REFERENCE_EPD))
    for (const char *protocol : {"--uci", "--perftree"}) {
      // The std::string makes this a comparison of the text, since comparing two char pointers
      // would compare their addresses.
      std::string engine = fake(protocol == std::string("--uci") ? "--uci --style shuffle,info" : "");
      ProgramRun run = compare({protocol, engine, "3", e.fen});
      EXPECT_EQ(run.status, 0) << e.fen << run.out << run.err;
      EXPECT_EQ(run.out, "equal: " + std::to_string(e.counts[2]) + " leaves at depth 3 from " + e.fen +
                             " (1 question to the engine)\n");
    }
}

// A line of the form of a move line that is not UCI text ("Depth: 3"), whose
// count the engine's total leaves out, is no extra move: the answer agrees,
// and a fault beside it is found alone.
TEST(Compare, HeadingLinesOutsideTheTotalAreNoMoves) {
  for (const char *protocol : {"--uci", "--perftree"}) {
    SCOPED_TRACE(protocol);
    std::string uci = protocol == std::string("--uci") ? "--uci " : "";
    ProgramRun run = compare({protocol, fake(uci + "--style heading"), "3"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "equal: 8902 leaves at depth 3 from " + std::string(START_FEN) + " (1 question to the engine)\n");
    ProgramRun faulty =
        compare({protocol, fake(uci + "--style heading --fault missing --move g1f3 --at '" + START_FEN + "'"), "3"});
    EXPECT_EQ(faulty.status, 1) << faulty.out << faulty.err;
    EXPECT_EQ(section(faulty.out, "legal moves the engine lacks (1):").size(), 1u) << faulty.out;
    EXPECT_EQ(faulty.out.find("moves of the engine that perft does not list"), std::string::npos) << faulty.out;
  }
}

// A Chess960 game given in X-FEN or Shredder-FEN: the engine is asked for
// UCI_Chess960, reads and writes castling as king takes rook, and a castling
// it lacks is found at its position (written in the notation of the input,
// its counters carried on) and move. An engine writing castling as king takes
// rook in standard chess agrees.
TEST(Compare, Chess960CastlingFaultIsFoundAtItsPositionAndMove) {
  const std::string root = "r1k4r/8/8/8/8/8/8/R1K4R w KQkq - 0 1", at = "r1k4r/8/8/8/8/8/7R/R1K5 b Aha - 0 1";
  struct Notation {
    std::string root, found;
  } notations[] = {
      {root, "r1k4r/8/8/8/8/8/7R/R1K5 b Qkq - 1 1"},
      {"r1k4r/8/8/8/8/8/8/R1K4R w HAha - 4 20", "r1k4r/8/8/8/8/8/7R/R1K5 b Aha - 5 20"},
  };
  for (const Notation &n : notations) {
    SCOPED_TRACE(n.root);
    ProgramRun run =
        compare({"--chess960", "--uci", fake("--uci --fault missing --move c8h8 --at '" + at + "'"), "3", n.root});
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    std::vector<std::string> path = section(run.out, "  path ");
    ASSERT_EQ(path.size(), 2u) << run.out;
    EXPECT_TRUE(std::regex_match(path[1], std::regex(" +h1h2 +2 +[0-9]+ +[0-9]+"))) << path[1];
    std::vector<std::string> where = section(run.out, "the fault is in the position");
    ASSERT_FALSE(where.empty()) << run.out;
    EXPECT_EQ(where[0], n.found);
    std::vector<std::string> fault = section(run.out, "legal moves the engine lacks (1):");
    ASSERT_EQ(fault.size(), 1u) << run.out;
    EXPECT_TRUE(std::regex_match(fault[0], std::regex("  c8h8 +king, castling king-side +perft 28"))) << fault[0];
  }

  ProgramRun fine = compare({"--chess960", "--uci", fake("--uci"), "3", root});
  EXPECT_EQ(fine.status, 0) << fine.out << fine.err;
  ProgramRun standard = compare({"--uci", fake("--uci --style rookcastle"), "3", KIWIPETE});
  EXPECT_EQ(standard.status, 0) << standard.out << standard.err;
  EXPECT_EQ(standard.out, "equal: 97862 leaves at depth 3 from " + std::string(KIWIPETE) + " (1 question to the engine)\n");
}

TEST(Compare, OwnUciFrontEndAgrees) {
  // The castling e1g1 is played first, so the count at depth 4 starts with black to move and the
  // moves have to reach the engine along with the FEN.
  ProgramRun run = compare({"--uci", shellQuote(PERFT_BINARY) + " --uci", "4", KIWIPETE, "--moves", "e1g1"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// An engine that cannot give a count, and a part of the message expected for it. Messages that
// name a time must agree with the timeout the test passes, 0.3 s.
struct BrokenCase {
  const char *name;
  const char *protocol;
  std::string engine;
  std::string message;  // on standard error
};

// A broken engine must end with status 2, never with 1, so that a crash is not mistaken for a
// difference in counts.
TEST(Compare, UnusableEnginesAreNamedWithTheirLastLines) {
  std::vector<BrokenCase> cases = {
      {"crash, uci", "--uci", fake("--uci --fault crash"), "before its answer to go perft 3 was complete"},
      {"crash, perftree", "--perftree", fake("--fault crash"), "the engine was killed by signal 6"},
      {"hang, uci", "--uci", fake("--uci --fault hang"), "did not finish its answer to go perft 3 within 0.3 s"},
      {"hang, perftree", "--perftree", fake("--fault hang"), "did not finish within 0.3 s"},
      {"garbage, perftree", "--perftree", fake("--fault garbage"), "printed nothing that can be read"},
      {"garbage, uci", "--uci", fake("--uci --fault garbage"), "did not finish its answer"},
      {"count of 2^64, uci", "--uci", fake("--uci --fault huge"),
       "a count of 2^64 or more, which cannot be compared: \"Nodes searched: 18446744073709551616\""},
      {"count of 2^64, perftree", "--perftree", fake("--fault huge"),
       "a count of 2^64 or more, which cannot be compared: \"18446744073709551616\""},
      {"flood, uci", "--uci", fake("--uci --fault flood"), "a line longer than 65536 bytes and was stopped"},
      {"flood, perftree", "--perftree", fake("--fault flood"), "a line longer than 65536 bytes and was stopped"},
      {"not an engine", "--uci", "/bin/true", "the engine exited with status 0"},
      {"not a program", "--perftree", "/nonexistent/engine", "cannot start \"/nonexistent/engine\""},
      {"failing script", "--perftree", "/bin/false", "the engine exited with status 1"},
  };
  for (const BrokenCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The short timeout only where it is what is tested: a sanitized engine
    // under load may take longer than that to start.
    bool waits = c.message.find("did not finish") != std::string::npos;
    // Garbage over UCI falls under the short timeout too: no line of it completes the answer, so
    // the wait for the rest has to run out. In the perftree protocol the same garbage is reported
    // as unreadable, and the long timeout does no harm.
    ProgramRun run = compare({c.protocol, c.engine, "3", "--timeout", waits ? "0.3" : "60"});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    // Without --json the message goes to standard error alone, so a script reading the output gets
    // nothing it could take for a report.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(startsWith(run.err, "perft-compare: the engine could not be used: ")) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The extra checks are chosen by a word in the case's name, so renaming a garbage or flood
    // case would drop its check without a failure.
    if (std::string(c.name).find("garbage") != std::string::npos) {
      EXPECT_NE(run.err.find("  | %$#@!"), std::string::npos) << run.err;
    }
    if (std::string(c.name).find("flood") != std::string::npos) {
      // The overlong line is quoted with its first 80 characters and a note in place of the rest,
      // which keeps the message readable.
      EXPECT_NE(run.err.find("  | " + std::string(80, 'x') + "... (a line of more than 65536 bytes)"), std::string::npos)
          << run.err.substr(0, 1000);
    }
  }
  // With --json the failure is written to the output as JSON as well, and the status stays 2. The
  // line a2a3: 1 is what the engine printed before it was killed.
  ProgramRun json = compare({"--perftree", fake("--fault crash"), "3", "--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_TRUE(isJson(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"last_lines\": [\"a2a3: 1\"]"), std::string::npos) << json.out;
}

TEST(Compare, StrayLinesAreNamedInTheReport) {
  // The case with stray totals goes down three moves and so asks four questions, while the report
  // is expected to count 3 stray lines. The text 999 is a total that would spoil the comparison if
  // it were read as the next answer.
  const FaultCase c = faultCases()[2];
  ProgramRun run = compare({c.protocol, fake(c.engine), std::to_string(c.depth), c.fen});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("\n\nnote: the engine printed 3 lines outside its answers, not taken as counts"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n  | Nodes searched: 999\n"), std::string::npos) << run.out;
  ProgramRun json = compare({c.protocol, fake(c.engine), std::to_string(c.depth), c.fen, "--json"});
  EXPECT_TRUE(isJson(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"stray_line_count\": 3, \"stray_lines\": [\"Nodes searched: 999\""), std::string::npos)
      << json.out;
}

// The options reach the engine after "uciok" and before the first question,
// in the order given; a value may hold '=' and blanks; a name alone is a button.
TEST(Compare, SetOptionsReachTheEngineInTheirOrder) {
  TempFile log("");
  // The name ends at the first '=', so "Path=a=b c" sets Path to "a=b c". Both ways to give the
  // option are used, with the value as the next argument and joined by '='. "Clear Hash=" has an
  // empty value and is sent without the word value.
  ProgramRun run = compare({"--uci", fake("--uci --log " + shellQuote(log.path)), "2", "--setoption", "Hash=16",
                            "--setoption=Skill Level=3", "--setoption", "Clear Hash=", "--setoption", "Path=a=b c"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> sent = lines(readFile(log.path));
  // The size is asserted because the next step takes begin() + 6, which would lie past the end of
  // a shorter log. The position and go lines that follow isready are not compared here.
  ASSERT_GE(sent.size(), 6u) << readFile(log.path);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 6),
            (std::vector<std::string>{"uci", "setoption name Hash value 16", "setoption name Skill Level value 3",
                                      "setoption name Clear Hash", "setoption name Path value a=b c", "isready"}));
}

TEST(Compare, SetOptionsGoToAUciReferenceToo) {
  TempFile engineLog(""), referenceLog("");
  // The engine speaks perftree and has no options to set, but one UCI side is enough for
  // --setoption to be accepted. It comes right after uci in the reference's log, hence index 1.
  ProgramRun run = compare({"--perftree", fake(""), "2", "--reference-uci",
                            fake("--uci --log " + shellQuote(referenceLog.path)), "--setoption", "Threads=1"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> sent = lines(readFile(referenceLog.path));
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[1], "setoption name Threads value 1");
}

TEST(Compare, RefusesUnusableSetOptions) {
  // Arguments that must be refused and a part of the message. A bare --reference takes over the
  // protocol of the engine, so in the second case neither side is UCI and --setoption has nobody
  // to go to.
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Refusal> cases = {
      {{"--perftree", "x", "3", "--setoption", "Hash=1"}, "--setoption is for a UCI engine"},
      {{"--perftree", "x", "--reference", "y", "3", "--setoption", "Hash=1"}, "--setoption is for a UCI engine"},
      {{"--uci", "x", "3", "--setoption", "Hash"}, "--setoption \"Hash\" is not Name=Value"},
      {{"--uci", "x", "3", "--setoption", "=16"}, "--setoption \"=16\" has an empty name"},
      {{"--uci", "x", "3", "--setoption", "  =16"}, "has an empty name"},
      {{"--uci", "x", "3", "--setoption", "Hash=1\nquit"}, "--setoption: a Name=Value that holds a line end"},
      {{"--uci", "x", "3", "--setoption"}, "--setoption needs a value"},
      {{"--uci", "x", "3", "--reference", "y", "--reference-uci", "z"}, "one reference only"},
  };
  for (const Refusal &c : cases) {
    // UCI is read line by line, so in "Hash=1\nquit" the part after the line end would reach the
    // engine as a command of its own. A name of blanks is refused like an empty one.
    ProgramRun run = compare(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(startsWith(run.err, "perft-compare: ")) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// Which side is faulty decides the title: a reference with wrong moves is told apart by the legal
// moves perft knows, so two outside engines do not merely end in a tie.
struct ReferenceCase {
  const char *name;
  std::vector<std::string> sides;  // the engine's and the reference's options
  std::string sideLines;           // the report's lines naming them, as a regular expression
  const char *title;
  std::string faultLine;
};

// Two outside engines compared: the one with the fault is found at its
// position and move, whichever side it is on and whatever the protocols.
TEST(Compare, ReferenceEngineTakesThePlaceOfPerft) {
  const std::string deep = "r3k2r/p1ppqpb1/Bn2pnp1/3PN3/4P3/2B2Q1p/PPP2PPP/R3K2R b KQkq - 0 2";
  const std::string missing = "--fault missing --move e8g8 --at '" + deep + "'";
  const std::string extra = "--fault extra --move e1f2 --at '" + deep + "'";
  std::vector<ReferenceCase> cases = {
      {"faulty engine, uci both", {"--uci", fake("--uci " + missing), "--reference", fake("--uci --style shuffle")},
       "  engine     \\(uci\\) .*\n  reference  \\(uci\\) .*--uci --style shuffle\n",
       "moves of the reference that the engine lacks (1):", R"(  e8g8 +king, castling king-side +reference 1)"},
      {"faulty engine, perftree reference", {"--uci", fake("--uci " + extra), "--reference-perftree", fake("")},
       "  engine     \\(uci\\) .*\n  reference  \\(perftree\\) .*\n",
       "moves of the engine that the reference does not list (1):",
       R"(  e1f2 +not legal: no piece of the side to move \(black\) on e1 +engine [0-9]+)"},
      {"faulty reference, perftree both", {"--perftree", fake(""), "--reference", fake(extra)},
       "  engine     \\(perftree\\) .*\n  reference  \\(perftree\\) .*--fault extra.*\n",
       "the reference's moves here are not the legal ones", "; it lists, not legal: e1f2"},
  };
  for (const ReferenceCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.sides;
    args.insert(args.end(), {"4", KIWIPETE});
    ProgramRun run = compare(args);
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(c.sideLines))) << run.out;
    std::vector<std::string> path = section(run.out, "  path ");
    ASSERT_EQ(path.size(), 4u) << run.out;
    EXPECT_TRUE(startsWith(run.out.substr(run.out.find("  path ")), "  path       depth            reference")) << run.out;
    for (size_t i = 0; i < 3; i++)
      EXPECT_TRUE(startsWith(path[i + 1], "  " + std::vector<std::string>{"e2a6", "b4c3", "d2c3"}[i])) << path[i + 1];
    EXPECT_EQ(section(run.out, "the fault is in the position 3 plies down, after e2a6 b4c3 d2c3:"),
              std::vector<std::string>{deep});
    size_t at = run.out.find(c.title);
    ASSERT_NE(at, std::string::npos) << run.out;
    std::string rest = run.out.substr(at + std::strlen(c.title));
    std::string line = rest.substr(0, rest.find('\n'));
    if (!line.empty()) EXPECT_TRUE(std::regex_match(line, std::regex(c.faultLine))) << line;
    else EXPECT_TRUE(std::regex_match(lines(rest)[1], std::regex(c.faultLine))) << rest;
    EXPECT_NE(run.out.find("\n4 questions to each engine\n"), std::string::npos) << run.out;
  }
  ProgramRun json = compare({"--uci", fake("--uci " + missing), "--reference", fake("--uci"), "4", KIWIPETE, "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_TRUE(isJson(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"reference_protocol\": \"uci\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"move\": \"e8g8\", \"what\": \"king, castling king-side\", \"reference\": 1}"),
            std::string::npos)
      << json.out;
}

TEST(Compare, UnusableReferenceIsNamed) {
  // The engine is sound and the reference crashes, so the message has to say which of the two
  // commands is to blame.
  ProgramRun run = compare({"--uci", fake("--uci"), "3", "--reference", fake("--uci --fault crash")});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_TRUE(startsWith(run.err, "perft-compare: the reference engine could not be used: ")) << run.err;
}

// Whether the process runs (a zombie has ended), from /proc.
bool running(pid_t pid) {
  // The program's name stands in parentheses in this file and may itself hold blanks or a ')', so
  // the last ')' is looked for. The state letter is two characters on: in "123 (sh) S" the ')' is
  // at 7 and the S at 9. A text without ')' counts as a process that has ended.
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Waits for the end of the process: a kill takes effect a moment later.
bool ends(pid_t pid) {
  // At most 3000 waits of 10 ms, about 30 seconds. The state is read once more afterwards, so the
  // result holds for the moment of return.
  for (int i = 0; i < 3000 && running(pid); i++) usleep(10000);
  return !running(pid);
}

// The pid the engine script writes into the file, once it is there.
pid_t pidIn(const std::string &path) {
  for (int i = 0; i < 3000; i++) {
    std::string text = readFile(path);
    // The line end is the last thing echo writes, so a text ending in it holds the whole number.
    // std::stoi stops at that line end.
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    usleep(10000);
  }
  // Given up after about 30 seconds. Callers must check for this value before they pass it on,
  // because kill with -1 addresses all processes the user may signal.
  return -1;
}

// An engine that starts a child which keeps its standard error open, then
// hangs on the question: on --timeout and when perft-compare is stopped by a
// signal, the engine and its child end.
TEST(Compare, EngineAndWhatItStartedEndInEveryCase) {
  for (const char *protocol : {"--uci", "--perftree"})
    for (int sig : {0, SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
      SCOPED_TRACE(std::string(protocol) + (sig ? std::string(" ") + strsignal(sig) : " timeout"));
      char dir[] = "/tmp/perft-engine-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      std::string d = dir, script = d + "/engine.sh";
      {
        std::ofstream out(script);
        out << "sleep 300 &\n"
            << "echo $! > " << d << "/child.tmp && mv " << d << "/child.tmp " << d << "/child\n"
            << "echo $$ > " << d << "/engine.tmp && mv " << d << "/engine.tmp " << d << "/engine\n"
            << "exec " << shellQuote(FAKE_ENGINE) << " --fault hang \"$@\"\n";
      }
      std::string engine = "/bin/sh " + shellQuote(script) + (protocol == std::string("--uci") ? " --uci" : "");
      if (!sig) {
        ProgramRun run = compare({protocol, engine, "3", "--timeout", "0.5"});
        EXPECT_EQ(run.status, 2) << run.err;
      } else {
        pid_t pid = fork();
        if (pid == 0) {
          int null = open("/dev/null", O_RDWR);
          dup2(null, 1);
          dup2(null, 2);
          execl(COMPARE_BINARY, COMPARE_BINARY, protocol, engine.c_str(), "3", "--timeout", "600", (char *)nullptr);
          _exit(127);
        }
        EXPECT_GT(pidIn(d + "/engine"), 0);
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      }
      pid_t child = pidIn(d + "/child"), enginePid = pidIn(d + "/engine");
      ASSERT_GT(child, 0);
      ASSERT_GT(enginePid, 0);
      EXPECT_TRUE(ends(enginePid)) << "the engine runs on";
      EXPECT_TRUE(ends(child)) << "the engine's child runs on";
      for (pid_t p : {child, enginePid})
        if (running(p)) kill(p, SIGKILL);
      for (const char *name : {"/engine.sh", "/child", "/engine"}) unlink((d + name).c_str());
      rmdir(dir);
    }
}

// Decimal seconds only: what strtod would also read is refused by name.
TEST(Compare, TimeoutIsDecimalSeconds) {
  // The list covers hexadecimal, exponents, infinity and nan, a sign, blanks around the number, a
  // second point and a point without digits. 0.0001 is well formed but below the lower limit of
  // 0.001.
  for (const char *bad : {"0x10", "1e-9", "1E3", "inf", "nan", "+5", " 5", "5 ", "1.2.3", ".", "0.0001", "-1"}) {
    ProgramRun run = compare({"--uci", "/nonexistent/engine", "3", "--timeout", bad});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_TRUE(startsWith(run.err, "perft-compare: --timeout \"" + std::string(bad) +
                                        "\" is not a decimal number of seconds from 0.001 to 1000000"))
        << bad << ": " << run.err;
  }
  // The engine does not exist, so the message that it cannot be started shows that the timeout was
  // accepted. Digits may be left out on one side of the point, and 0.001 is the lower limit
  // itself.
  for (const char *good : {"30", "0.5", ".25", "2.", "0.001"}) {
    ProgramRun run = compare({"--uci", "/nonexistent/engine", "3", "--timeout", good});
    EXPECT_NE(run.err.find("cannot start \"/nonexistent/engine\""), std::string::npos) << good << ": " << run.err;
  }
}

TEST(Compare, HelpAndVersion) {
  ProgramRun help = compare({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(startsWith(help.out, "usage: perft-compare --uci \"CMD ARGS...\"")) << help.out;
  ProgramRun version = compare({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(startsWith(version.out, "perft-compare ")) << version.out;
}

TEST(Compare, RefusesUnusableArguments) {
  // In order: no engine, no depth, a depth of 0, a quote left open in the command, a timeout of 0,
  // a board of nine ranks, a pawn move e2e5 that is not legal, and an unknown option.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"3"}, {"--uci", "x"}, {"--uci", "x", "0"}, {"--uci", "'x", "3"}, {"--uci", "x", "3", "--timeout", "0"},
           {"--uci", "x", "3", "8/8/8/8/8/8/8/8/8 w"}, {"--uci", "x", "3", "--moves", "e2e5"}, {"--uci", "x", "--bogus"}}) {
    ProgramRun run = compare(args);
    EXPECT_EQ(run.status, 2) << args.back() << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
  }
}

// Debian's stockfish, when it is installed.
std::string stockfishPath() {
  // Fixed places are tried in this order and PATH is not searched. An empty result makes the tests
  // that need stockfish skip themselves.
  for (const char *p : {"/usr/games/stockfish", "/usr/bin/stockfish", "/usr/local/bin/stockfish"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

TEST(Compare, StockfishAgreesOnTheReferencePositions) {
  std::string stockfish = stockfishPath();
  if (stockfish.empty()) GTEST_SKIP() << "stockfish is not installed";
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    ProgramRun run = compare({"--uci", stockfish, std::to_string(REFERENCE_DEPTH), e.fen});
    EXPECT_EQ(run.status, 0) << e.fen << run.out << run.err;
    EXPECT_NE(run.out.find("equal: " + std::to_string(e.counts[REFERENCE_DEPTH - 1]) + " leaves"), std::string::npos)
        << run.out;
  }
}

// Stockfish against itself, an option set on both: the same counts.
TEST(Compare, StockfishAgreesWithItselfAsReference) {
  std::string stockfish = stockfishPath();
  if (stockfish.empty()) GTEST_SKIP() << "stockfish is not installed";
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    // With both sides UCI, the option goes to each of them, and the closing words change from "the
    // engine" to "each engine".
    ProgramRun run = compare({"--uci", stockfish, "--reference", stockfish, "--setoption", "Hash=16",
                              std::to_string(REFERENCE_DEPTH), e.fen});
    EXPECT_EQ(run.status, 0) << e.fen << run.out << run.err;
    EXPECT_TRUE(startsWith(run.out, "equal: " + std::to_string(e.counts[REFERENCE_DEPTH - 1]) + " leaves at depth " +
                                        std::to_string(REFERENCE_DEPTH) + " from " + e.fen +
                                        " (1 question to each engine)\n"))
        << run.out;
  }
}

// Chess960 positions of both notations, and the standard start read as
// Chess960 (X-FEN, the position numbered 518).
TEST(Compare, StockfishAgreesOnChess960Positions) {
  std::string stockfish = stockfishPath();
  if (stockfish.empty()) GTEST_SKIP() << "stockfish is not installed";
  std::vector<EpdEntry> entries = readEpd(CHESS960_RANDOM), starts = readEpd(CHESS960_STARTS);
  // Asserted and not merely expected, because the entries 518 and 519 are taken by index below.
  // The numbering starts at 0, so 519 is the last but 440.
  ASSERT_EQ(starts.size(), 960u);
  // Keeps the first four random positions, which bounds the time taken. The file must hold at
  // least that many, since resize would fill up with empty entries.
  entries.resize(4);
  entries.push_back(starts[518]);
  entries.push_back(starts[519]);
  for (const EpdEntry &e : entries) {
    ProgramRun run = compare({"--chess960", "--uci", stockfish, std::to_string(REFERENCE_DEPTH), e.fen});
    EXPECT_EQ(run.status, 0) << e.fen << run.out << run.err;
    EXPECT_NE(run.out.find("equal: " + std::to_string(e.counts[REFERENCE_DEPTH - 1]) + " leaves"), std::string::npos)
        << run.out;
  }
}

struct SplitCase {
  const char *text;
  std::vector<std::string> words;
};

// Quoted and bare pieces that touch form one word, so a'b c'd is "ab cd" and 'it''s' is "its".
// Inside double quotes a backslash is dropped before a quote or another backslash but kept before
// n. A pair of quotes with nothing between them is still a word, and $HOME and * stay as they are.
TEST(Compare, CommandTextIsSplitLikeAShellWithoutExpansion) {
  std::vector<SplitCase> cases = {
      {"stockfish", {"stockfish"}},
      {"  engine  --uci\t-x ", {"engine", "--uci", "-x"}},
      {"'my engine' a", {"my engine", "a"}},
      {"\"my engine\" \"a \\\"b\\\" \\\\c\"", {"my engine", "a \"b\" \\c"}},
      {"\"a\\nb\"", {"a\\nb"}},
      {"my\\ engine 'it''s' $HOME *", {"my engine", "its", "$HOME", "*"}},
      {"a'b c'd", {"ab cd"}},
      {"'' x", {"", "x"}},
  };
  for (const SplitCase &c : cases) {
    std::vector<std::string> words;
    std::string why;
    EXPECT_TRUE(splitCommand(c.text, words, why)) << c.text << ": " << why;
    EXPECT_EQ(words, c.words) << c.text;
  }
  // A command without a word, an open quote of either kind and a backslash with nothing after it
  // are refused, each with a reason.
  for (const char *bad : {"", "   ", "'open", "\"open", "end\\"}) {
    std::vector<std::string> words;
    std::string why;
    EXPECT_FALSE(splitCommand(bad, words, why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

TEST(UciMoveText, CastlingPromotionAndEnPassant) {
  setFen(POSITION5);
  EXPECT_EQ(uciText(pos, findUciMove(pos, WHITE, "e1g1")), "e1g1");
  EXPECT_EQ(movePiece(findUciMove(pos, WHITE, "e1g1")), KING);
  EXPECT_EQ(movePromotion(findUciMove(pos, WHITE, "d7c8n")), KNIGHT);
  EXPECT_EQ(findUciMove(pos, WHITE, "d7c8N"), findUciMove(pos, WHITE, "d7c8n"));
  EXPECT_EQ(findUciMove(pos, WHITE, "d7c8"), 0) << "a promotion needs its letter";
  EXPECT_EQ(findUciMove(pos, WHITE, "d7c8k"), 0);
  EXPECT_EQ(findUciMove(pos, WHITE, "e1h1"), findUciMove(pos, WHITE, "e1g1")) << "king takes rook is read as castling too";
  setFen("8/8/8/3pP3/8/8/8/K6k w - d6 0 1");
  EXPECT_EQ(moveCaptured(findUciMove(pos, WHITE, "e5d6")), ENPASSANT);
  for (const char *text : {"e2e4", "a1h8", "e7e8q", "e7e8Q", "b2b1n"}) EXPECT_TRUE(isUciText(text)) << text;
  for (const char *text : {"", "e2", "e2e", "e2e9", "i2e4", "E2E4", "e2-e4", "e7e8k", "e7e8qq", "0000", "Pe2-e4"})
    EXPECT_FALSE(isUciText(text)) << text;
}

TEST(UciMoveText, PlayedMovesStopAtTheFirstBadOne) {
  setFen(START_FEN);
  // Several blanks or a tab may separate the moves. After four plies white is to move again, and
  // f1b5 is possible because e2e4 has opened the bishop's diagonal.
  EXPECT_EQ(playUciMoves(pos, "e2e4 e7e5  g1f3\tb8c6"), "");
  EXPECT_EQ(pos.sideToMove, WHITE);
  EXPECT_NE(findUciMove(pos, WHITE, "f1b5"), 0);
  setFen(START_FEN);
  // The second e2e4 fails since the pawn has left e2. The first stays played and d2d4 is not
  // tried, so black is to move. A caller that wants the old position back after an error has to
  // restore it.
  std::string why = playUciMoves(pos, "e2e4 e2e4 d2d4");
  EXPECT_EQ(why, "the move \"e2e4\" is not legal in the position it is played from");
  EXPECT_EQ(pos.sideToMove, BLACK) << "the position after the moves before it";
  setFen(START_FEN);
  // Bad form and an illegal move have different messages, so a user can tell a typing error from a
  // wrong position.
  EXPECT_EQ(playUciMoves(pos, "e2-e4"), "the move \"e2-e4\" is not UCI text (e2e4, e7e8q)");
}

}  // namespace

// perft as the engine of the perftree protocol: the counts of the published
// positions at depth 3, from a FEN and from moves, in list order and sorted.
std::string perftAsPerftree(const std::string &options = "") {
  // The options are appended as they are, so they must begin with a blank, as " --sort --threads 2
  // --hash 16" does.
  return shellQuote(PERFT_BINARY) + " --perftree" + options;
}

TEST(Compare, PerftAsPerftreeEngineAgrees) {
  for (const EpdEntry &e : readEpd(REFERENCE_EPD)) {
    ProgramRun run = compare({"--perftree", perftAsPerftree(), "3", e.fen});
    EXPECT_EQ(run.status, 0) << e.fen << run.out << run.err;
    EXPECT_EQ(run.out, "equal: " + std::to_string(e.counts[2]) + " leaves at depth 3 from " + e.fen +
                           " (1 question to the engine)\n");
  }
  // No FEN is given, so e2e4 is played from the start position and 13160 is the count three plies
  // below it. Sorting, threads and a hash table may change the order of the moves or the speed but
  // not the counts.
  ProgramRun run = compare({"--perftree", perftAsPerftree(" --sort --threads 2 --hash 16"), "3", "--moves", "e2e4"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("equal: 13160 leaves at depth 3"), std::string::npos) << run.out;
}

// perft --perftree as the reference of two outside engines, and as the engine
// with another as the reference: the faulty side is found either way.
TEST(Compare, PerftAsPerftreeReferenceFindsTheFaultOnEitherSide) {
  const std::string deep = "r3k2r/p1ppqpb1/Bn2pnp1/3PN3/4P3/2B2Q1p/PPP2PPP/R3K2R b KQkq - 0 2";
  ProgramRun run = compare({"--uci", fake("--uci --fault missing --move e8g8 --at '" + deep + "'"),
                            "--reference-perftree", perftAsPerftree(), "4", KIWIPETE});
  ASSERT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(section(run.out, "the fault is in the position 3 plies down, after e2a6 b4c3 d2c3:"),
            std::vector<std::string>{deep});
  std::vector<std::string> fault = section(run.out, "moves of the reference that the engine lacks (1):");
  ASSERT_EQ(fault.size(), 1u) << run.out;
  EXPECT_TRUE(std::regex_match(fault[0], std::regex("  e8g8 +king, castling king-side +reference 1"))) << fault[0];

  run = compare({"--perftree", perftAsPerftree(), "--reference-uci",
                 fake("--uci --fault extra --move e1f2 --at '" + deep + "'"), "4", KIWIPETE});
  ASSERT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(section(run.out, "the fault is in the position 3 plies down, after e2a6 b4c3 d2c3:"),
            std::vector<std::string>{deep});
  EXPECT_NE(run.out.find("the reference's moves here are not the legal ones"), std::string::npos) << run.out;

  run = compare({"--perftree", perftAsPerftree(), "--reference-uci", fake("--uci"), "3", KIWIPETE});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Stockfish and perft --perftree, each as the other's reference.
TEST(Compare, StockfishAndPerftAsPerftreeAgreeBothWays) {
  std::string stockfish = stockfishPath();
  if (stockfish.empty()) GTEST_SKIP() << "stockfish is not installed";
  std::vector<std::vector<std::string>> sides = {{"--uci", stockfish, "--reference-perftree", perftAsPerftree()},
                                                 {"--perftree", perftAsPerftree(), "--reference-uci", stockfish}};
  for (const EpdEntry &e : readEpd(REFERENCE_EPD))
    for (std::vector<std::string> args : sides) {
      // args is a copy made for this round, so the depth and FEN of one position do not pile up in
      // sides for the next.
      args.insert(args.end(), {std::to_string(REFERENCE_DEPTH), e.fen});
      ProgramRun run = compare(args);
      EXPECT_EQ(run.status, 0) << e.fen << run.out << run.err;
      EXPECT_TRUE(startsWith(run.out, "equal: " + std::to_string(e.counts[REFERENCE_DEPTH - 1]) + " leaves"))
          << run.out;
    }
}

// What the engine is sent, and where the report says an engine failed or
// contradicted itself.
namespace {

const std::string AFTER_E2A6 = "r3k2r/p1ppqpb1/Bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPB1PPP/R3K2R b KQkq - 0 1";
const std::string CHESS960_POSITION = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";

// The lines a UCI engine was sent, from the fake engine's log: each must be
// a line of the protocol or the one position line expected.
void expectOnlyProtocolAndPosition(const std::string &logPath, const std::string &position, int depth) {
  std::vector<std::string> sent = lines(readFile(logPath));
  int positions = 0;
  for (const std::string &l : sent) {
    if (l == position) positions++;
    else
      EXPECT_TRUE(l == "uci" || l == "isready" || l == "quit" || l == "go perft " + std::to_string(depth) ||
                  l == "setoption name UCI_Chess960 value true")
          << "sent: " << l;
  }
  EXPECT_EQ(positions, 1) << readFile(logPath);
}

TEST(CompareSends, ThePositionPerftReadWrittenByPerft) {
  struct Case {
    const char *name;
    std::vector<std::string> args;  // the FEN and the options after the depth
    std::string position;           // the one position line the engine gets
  } cases[] = {
      {"fields split by a line end", {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w -\n- 0 1"},
       "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
      {"tabs, the counters kept", {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tb\tKQkq - 3 7"},
       "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 3 7"},
      {"X-FEN as Shredder-FEN, the castling in Chess960's text",
       {"--chess960", "r1k4r/8/8/8/8/8/8/R1K4R w KQkq - 0 1", "--moves", "c1g1"},
       "position fen r1k4r/8/8/8/8/8/8/R1K4R w HAha - 0 1 moves c1h1"},
      // Read with a warning, the words in the counters' place are not sent.
      {"four fields, moves as counters", {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4"},
       "position fen " + std::string(START_FEN)},
      {"a promotion letter in lower case", {POSITION5, "--moves", "d7c8Q"},
       "position fen rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8 moves d7c8q"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempFile log("");
    std::vector<std::string> args = {"--uci", fake("--uci --log " + shellQuote(log.path)), "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = compare(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expectOnlyProtocolAndPosition(log.path, c.position, 1);
  }
}

// Words after a FEN's fields are refused before any engine starts: a correct
// engine is not blamed, and a line end in the argument sends no command.
TEST(CompareSends, NoWordsAfterTheFenFields) {
  for (const char *tail : {" moves e2e4", "\ngo perft 7", "\nquit", "\r\nisready"}) {
    SCOPED_TRACE(tail);
    TempFile log("");
    std::string fen = START_FEN + std::string(tail);
    ProgramRun run = compare({"--uci", fake("--uci --log " + shellQuote(log.path)), "3", fen});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("invalid FEN: words after the six fields"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(log.path), "");
  }
}

// A perftree script knows a Chess960 position by its Shredder-FEN, which
// needs no option: X-FEN, given with --chess960 or read as Chess960 without
// it, reaches it in Shredder-FEN.
TEST(CompareSends, ShredderFenOfAChess960PositionToAPerftreeScript) {
  std::vector<EpdEntry> entries = readEpd(CHESS960_RANDOM);
  entries.resize(6);
  const std::string xfen = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9";
  entries.push_back({xfen, {21, 528, 12189}});
  for (const EpdEntry &e : entries) {
    ProgramRun run = compare({"--chess960", "--perftree", fake(""), "3", e.fen});
    EXPECT_EQ(run.status, 0) << e.fen << run.out << run.err;
    EXPECT_EQ(run.out, "equal: " + std::to_string(e.counts[2]) + " leaves at depth 3 from " + e.fen +
                           " (1 question to the engine)\n");
  }
  ProgramRun run = compare({"--perftree", fake(""), "3", xfen});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "equal: 12189 leaves at depth 3 from " + xfen + " (1 question to the engine)\n");
}

// A game read as Chess960 asks a UCI engine for UCI_Chess960 before its first
// position, a standard one does not.
TEST(CompareSends, UciChess960BeforeTheFirstPosition) {
  struct Case {
    std::vector<std::string> args;
    bool chess960;
  } cases[] = {{{CHESS960_POSITION}, true},
               {{"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"}, true},
               {{"--chess960", START_FEN}, true},
               {{KIWIPETE}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    TempFile log("");
    std::vector<std::string> args = {"--uci", fake("--uci --log " + shellQuote(log.path)), "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = compare(args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> sent = lines(readFile(log.path));
    auto option = std::find(sent.begin(), sent.end(), "setoption name UCI_Chess960 value true");
    auto position =
        std::find_if(sent.begin(), sent.end(), [](const std::string &l) { return startsWith(l, "position "); });
    ASSERT_NE(position, sent.end()) << readFile(log.path);
    if (c.chess960) EXPECT_LT(option, position) << readFile(log.path);
    else EXPECT_EQ(option, sent.end()) << readFile(log.path);
  }
}

// The published counts of a Chess960 position, from stockfish told
// UCI_Chess960 by perft-compare.
TEST(CompareSends, StockfishCountsAChess960PositionInEitherNotation) {
  std::string stockfish = stockfishPath();
  if (stockfish.empty()) GTEST_SKIP() << "stockfish is not installed";
  const std::string xfen = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9";
  std::vector<std::vector<std::string>> runs = {{CHESS960_POSITION}, {"--chess960", xfen}, {xfen}};
  for (std::vector<std::string> args : runs) {
    const std::string fen = args.back();
    args.insert(args.begin(), {"--uci", stockfish, "4"});
    ProgramRun run = compare(args);
    EXPECT_EQ(run.status, 0) << fen << run.out << run.err;
    EXPECT_EQ(run.out, "equal: 326672 leaves at depth 4 from " + fen + " (1 question to the engine)\n");
  }
}

// An engine that ends while it is asked down the tree: the report names the
// question, its position and the moves to it, in text and JSON; on the first
// question the position is the one given.
TEST(CompareWhere, EngineThatEndsDownTheTreeIsNamedWithItsQuestion) {
  const std::string deep = "r3k2r/p1ppqpb1/Bn2pnp1/3PN3/4P3/2B2Q1p/PPP2PPP/R3K2R b KQkq - 0 2";
  const std::string missing = "--fault missing --move e8g8 --at '" + deep + "'";
  struct Case {
    const char *protocol;
    std::string engine, message;
  } cases[] = {
      {"--uci", "--uci " + missing + " --die-at '" + AFTER_E2A6 + "'", "the engine was killed by signal 6"},
      {"--perftree", missing + " --exit-at '" + AFTER_E2A6 + "'", "the engine exited with status 3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.protocol);
    ProgramRun run = compare({c.protocol, fake(c.engine), "4", KIWIPETE});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(startsWith(run.err, "perft-compare: the engine could not be used: " + c.message)) << run.err;
    EXPECT_NE(run.err.find("\nit was asked for depth 3 of the position 1 ply down, after e2a6:\n" + AFTER_E2A6 + "\n"),
              std::string::npos)
        << run.err;
    ProgramRun json = compare({c.protocol, fake(c.engine), "4", KIWIPETE, "--json"});
    EXPECT_EQ(json.status, 2) << json.err;
    EXPECT_TRUE(isJson(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"position\": {\"fen\": \"" + AFTER_E2A6 + "\", \"moves\": [\"e2a6\"], \"depth\": 3}"),
              std::string::npos)
        << json.out;
  }
  ProgramRun first = compare({"--uci", fake("--uci --die-at '" + std::string(KIWIPETE) + "'"), "4", KIWIPETE});
  EXPECT_EQ(first.status, 2) << first.err;
  EXPECT_EQ(first.err.find("it was asked for"), std::string::npos) << first.err;
}

// An engine whose count of a move is not its total after the move: the report
// says it disagrees with itself, names both answers and the position.
TEST(CompareWhere, EngineThatContradictsItselfIsNamed) {
  const std::string engine = fake("--uci --fault count --move e2e4 --at '" + std::string(START_FEN) + "'");
  ProgramRun run = compare({"--uci", engine, "3"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out,
            "different: at depth 3 from " + std::string(START_FEN) +
                "\n\n"
                "  path       depth                perft               engine\n"
                "  (start)        3                 8902                 8903\n"
                "  e2e4           2                  600                  600\n"
                "\n"
                "the engine disagrees with itself in the position 1 ply down, after e2e4:\n"
                "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
                "\n"
                " r n b q k b n r\n"
                " p p p p p p p p\n"
                " . . . . . . . .\n"
                " . . . . . . . .\n"
                " . . . . P . . .\n"
                " . . . . . . . .\n"
                " P P P P . P P P\n"
                " R N B Q K B N R\n"
                "\n\n"
                "the engine counts e2e4 as 601 leaves at depth 3 one ply up, and this position as 600 at depth 2\n"
                "\n"
                "2 questions to the engine\n");
  ProgramRun json = compare({"--uci", engine, "3", "--json"});
  EXPECT_TRUE(isJson(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"self_contradictions\": [\n    {\"side\": \"engine\", \"fen\": "
                          "\"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\", \"moves\": [\"e2e4\"], "
                          "\"move\": \"e2e4\", \"depth_above\": 3, \"count_above\": 601, \"depth\": 2, \"total\": 600"),
            std::string::npos)
      << json.out;

  // The reference that contradicts itself is named, as the engine's fault is
  // found below; where only the reference does, its header says so.
  const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
  ProgramRun both = compare({"--uci", fake("--uci --fault missing --move e7e5 --at '" + afterE4 + "'"), "--reference",
                             engine, "3"});
  EXPECT_EQ(both.status, 1) << both.err;
  EXPECT_EQ(section(both.out, "moves of the reference that the engine lacks (1):"),
            std::vector<std::string>{"  e7e5    pawn                                         reference 29"})
      << both.out;
  EXPECT_NE(both.out.find("\nnote: the reference disagrees with itself 1 ply down, after e2e4: it counts e2e4 as 601 "
                          "leaves at depth 3 one ply up, and the position after it as 600 at depth 2\n"),
            std::string::npos)
      << both.out;
  ProgramRun reference = compare({"--uci", fake("--uci"), "--reference", engine, "3"});
  EXPECT_EQ(reference.status, 1) << reference.err;
  EXPECT_EQ(section(reference.out, "the reference disagrees with itself in the position 1 ply down, after e2e4:"),
            std::vector<std::string>{afterE4})
      << reference.out;
}

}  // namespace

// The engine's process: answers that could fill the memory, deaths and held
// output named as what they are, waits as long as the engine works, and no
// process of the engine left behind.

// A shell script in a folder of its own, removed with it.
struct Script {
  std::string dir, path;
  explicit Script(const std::string &body) {
    char name[] = "/tmp/perft-engine-XXXXXX";
    dir = mkdtemp(name) ? name : "/tmp";
    path = dir + "/engine.sh";
    std::ofstream(path) << body;
  }
  ~Script() {
    for (const char *name : {"/engine.sh", "/daemon"}) unlink((dir + name).c_str());
    rmdir(dir.c_str());
  }
};

TEST(CompareEngine, AnswersThatWouldFillTheMemoryAreRefusedAtOnce) {
  // White's pieces of the start position: the king with its castlings (10),
  // the queen (27), 8 pawns (12 each: three squares of promotion, four
  // pieces), 2 rooks (14), 2 bishops (13) and 2 knights (8).
  const std::string many = "listed more than 203 moves in its answer to go perft 3, more than the position can have";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // after "perft-compare: "
  } cases[] = {
      {{"--uci", fake("--uci --fault repeat"), "3"},
       "the engine could not be used: the engine listed e2e4 a second time in its answer to go perft 3 and was "
       "stopped there"},
      {{"--perftree", fake("--fault repeat"), "3"},
       "the engine could not be used: the engine listed e2e4 a second time in its answer at depth 3"},
      {{"--uci", fake("--uci --fault many"), "3"}, "the engine could not be used: the engine " + many},
      {{"--perftree", fake("--fault many"), "3"},
       "the engine could not be used: the engine listed more than 203 moves in its answer at depth 3"},
      {{"--uci", fake("--uci"), "3", "--reference", fake("--uci --fault many")},
       "the reference engine could not be used: the reference " + many},
      // The side to move's pieces only: black's king.
      {{"--uci", fake("--uci --fault many"), "3", "4k3/8/8/8/8/8/8/RNBQKBNR b KQ - 0 1"},
       "the engine could not be used: the engine listed more than 10 moves in its answer to go perft 3, more than "
       "the position can have"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1]);
    // Under a bound of the address space where the sanitizers, which reserve
    // far more, do not run: an engine that could grow the memory aborts it.
    std::string command = bySanitizers<const char *>("", "ulimit -v 1000000 && ");
    command.append("exec ").append(shellQuote(COMPARE_BINARY));
    for (const std::string &a : c.args) command.append(" ").append(shellQuote(a));
    ProgramRun run = runProgram("/bin/sh", {"-c", command});
    EXPECT_EQ(run.status, 2) << run.err.substr(0, 2000);
    EXPECT_TRUE(startsWith(run.err, "perft-compare: " + c.message)) << run.err.substr(0, 2000);
  }
}

// Each side and each event by its name: a cut total is the engine's end, not
// its answer; a script that ended while its child held its output is said so;
// a reference's total that is not its sum is the reference's.
TEST(CompareEngine, ReportNamesTheSideAndTheEvent) {
  Script holding("sleep 300 &\nexec " + shellQuote(FAKE_ENGINE) + " \"$@\"\n");
  std::string held = "/bin/sh " + shellQuote(holding.path);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--uci", fake("--uci --fault noeol"), "3"},
       "the engine exited with status 0 before its answer to go perft 3 was complete (its last line, \"Nodes "
       "searched: 8902\", has no line end)"},
      {{"--perftree", held, "3"},
       "the engine exited with status 0, and its output was still held open by another process"},
      {{"--uci", held + " --uci --fault crash", "3"},
       "the engine was killed by signal 6 (Aborted) before its answer to go perft 3 was complete, and its output was "
       "still held open by another process"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1]);
    ProgramRun run = compare(c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(startsWith(run.err, "perft-compare: the engine could not be used: " + c.message)) << run.err;
  }
  // 400 leaves at depth 2, printed as 401 by the reference.
  ProgramRun run = compare({"--uci", fake("--uci"), "2", "--reference",
                            fake("--uci --fault total --at '" + std::string(START_FEN) + "'")});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("\nthe reference's total, 401, is not the sum of its moves, 400\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("the engine's total"), std::string::npos) << run.out;
}

// An answer whose moves are in another notation, or that has a total and no
// move lines, cannot be compared move by move: the side that gave it could not
// be used (its correct counts were taken for every legal move missing).
TEST(CompareEngine, AnswerWithoutComparableMovesIsNotTakenAsMissingMoves) {
  const std::string dashed = R"(wrote the move "[a-h][1-8]-[a-h][1-8]", which is not UCI text \(e2e4, e1g1, e7e8q\), )"
                             "the notation its moves are compared in";
  const std::string noMoves = "printed a total, 8902, but no move lines, and the search compares the count of each move";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the first line, a regular expression
  } cases[] = {
      {{"--uci", fake("--uci --style dashed"), "3"}, "the engine could not be used: the engine " + dashed},
      {{"--perftree", fake("--style dashed"), "3"}, "the engine could not be used: the engine " + dashed},
      {{"--uci", fake("--uci --style nomoves"), "3"}, "the engine could not be used: the engine " + noMoves},
      {{"--perftree", fake("--style nomoves"), "3"}, "the engine could not be used: the engine " + noMoves},
      {{"--uci", fake("--uci"), "3", "--reference", fake("--uci --style nomoves")},
       "the reference engine could not be used: the reference " + noMoves},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1]);
    ProgramRun run = compare(c.args);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::regex_match(run.err.substr(0, run.err.find('\n')), std::regex("perft-compare: " + c.message)))
        << run.err;
  }
}

// A slow engine that works is waited for however long it takes; one that does
// nothing is found by --idle; --timeout, off unless given, bounds any wait.
TEST(CompareEngine, EngineIsWaitedForWhileItWorks) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // for status 2
  } cases[] = {
      {{"--uci", fake("--uci --busy 2.5"), "3", "--idle", "1"}, 0, ""},
      {{"--perftree", fake("--busy 2.5"), "3", "--idle", "1"}, 0, ""},
      {{"--uci", fake("--uci --fault hang"), "3", "--idle", "1"}, 2,
       "the engine used no processor time for 1 s while its answer to go perft 3 was awaited, and is taken as hung "
       "(--idle)"},
      {{"--perftree", fake("--fault hang"), "3", "--idle", "1"}, 2,
       "the engine used no processor time for 1 s while its answer was awaited, and is taken as hung (--idle)"},
      {{"--uci", "/bin/cat", "3", "--idle", "1"}, 2,
       "the engine used no processor time for 1 s while its answer to \"uci\" was awaited, and is taken as hung "
       "(--idle) (is it a UCI engine?)"},
      {{"--uci", fake("--uci --busy 60"), "3", "--timeout", "0.5"}, 2,
       "the engine did not finish its answer to go perft 3 within 0.5 s (--timeout)"},
      {{"--perftree", fake("--busy 60"), "3", "--timeout", "0.5"}, 2, "the engine did not finish within 0.5 s (--timeout)"},
      // Lines are a sign of life, and --timeout bounds the whole answer.
      {{"--uci", fake("--uci --fault trickle"), "3", "--idle", "0.5", "--timeout", "2"}, 2,
       "the engine did not finish its answer to go perft 3 within 2 s (--timeout)"},
      // Its total in a form that is not read: the answer seems unfinished.
      {{"--uci", fake("--uci --style oddtotal"), "3", "--idle", "0.5"}, 2,
       "the engine used no processor time for 0.5 s while its answer to go perft 3 was awaited, and is taken as hung "
       "(--idle); it had listed 20 moves and no total line (\"Nodes searched: N\", \"Total nodes: N\", \"Total: N\" "
       "or \"Total N\")\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    ProgramRun run = compare(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.status == 0) EXPECT_EQ(run.out, "equal: 8902 leaves at depth 3 from " + std::string(START_FEN) +
                                              " (1 question to the engine)\n");
    else EXPECT_TRUE(startsWith(run.err, "perft-compare: the engine could not be used: " + c.message)) << run.err;
  }
}

// On a terminal the wait is shown, what for and for how long, and cleared
// before the report.
TEST(CompareEngine, WaitIsShownOnATerminal) {
  int status = 0;
  std::string err = stderrOnATerminal(COMPARE_BINARY, {"--uci", fake("--uci --busy 2.5"), "3"}, "", 0, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::regex_search(err, std::regex("\rperft-compare: waiting for fake_engine's answer to go perft 3, "
                                                "[12]\\.[0-9] s\033\\[K")))
      << err;
  EXPECT_TRUE(err.size() >= 4 && err.substr(err.size() - 4) == "\r\033[K") << err;
}

// Perft's own count on threads over the shared table, beside the engine's:
// the same counts, the same fault found.
TEST(CompareEngine, OwnCountTakesThreadsAndHash) {
  ProgramRun run = compare({"--uci", fake("--uci"), "4", KIWIPETE, "--threads", "2", "--hash", "16"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "equal: 4085603 leaves at depth 4 from " + std::string(KIWIPETE) + " (1 question to the engine)\n");
  const FaultCase c = faultCases()[1];
  run = compare({c.protocol, fake(c.engine), std::to_string(c.depth), c.fen, "--threads=2", "--hash=16M"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(section(run.out, c.title).size(), 1u) << run.out;
  EXPECT_TRUE(std::regex_match(section(run.out, c.title)[0], std::regex(c.faultLine))) << run.out;
  for (const char *bad : {"--threads", "--hash"}) {
    run = compare({"--uci", fake("--uci"), "3", bad, "x"});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_TRUE(startsWith(run.err, "perft-compare: " + std::string(bad) + " x: not a ")) << run.err;
  }
  run = compare({"--uci", fake("--uci"), "3", "--reference", fake("--uci"), "--threads", "2"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(startsWith(run.err, "perft-compare: --threads and --hash are for perft's own count")) << run.err;
}

// A process of the engine that leaves its group and session, deaf to SIGHUP,
// ends when perft-compare ends the engine.
TEST(CompareEngine, ProcessThatLeftTheEnginesGroupEndsWithIt) {
  for (const char *protocol : {"--uci", "--perftree"}) {
    SCOPED_TRACE(protocol);
    Script place("");
    std::string engine = fake(std::string(protocol) == "--uci" ? "--uci" : "") + " --fault hang --daemon " +
                         shellQuote(place.dir + "/daemon");
    ProgramRun run = compare({protocol, engine, "3", "--timeout", "0.5"});
    EXPECT_EQ(run.status, 2) << run.err;
    pid_t daemon = pidIn(place.dir + "/daemon");
    ASSERT_GT(daemon, 0);
    EXPECT_TRUE(ends(daemon)) << "the process that left the engine's group runs on";
    if (running(daemon)) kill(daemon, SIGKILL);
  }
}
