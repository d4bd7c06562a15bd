// perft-compare against engines with one fault put in on purpose: each fault
// is found at its position and move; engines that crash, hang or print
// garbage are reported as unusable; stockfish, when installed, agrees.
#include <gtest/gtest.h>

#include <regex>

#include "common/ucimove.h"
#include "compare/process.h"
#include "helpers.h"
#include "position/position.h"
#include "tools.h"

namespace {

constexpr int REFERENCE_DEPTH = bySanitizers<int>(3, 4);

const char *POSITION3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
const char *POSITION5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";

ProgramRun compare(const std::vector<std::string> &args) { return runProgram(COMPARE_BINARY, args); }

std::string fake(const std::string &options) { return shellQuote(FAKE_ENGINE) + " " + options; }

// The part of the text report between a title line and the next empty line.
std::vector<std::string> section(const std::string &out, const std::string &title) {
  std::vector<std::string> all = lines(out), part;
  size_t i = 0;
  while (i < all.size() && !startsWith(all[i], title)) i++;
  for (i++; i < all.size() && !all[i].empty(); i++) part.push_back(all[i]);
  return part;
}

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
  const std::string deep = "r3k2r/p1ppqpb1/Bn2pnp1/3PN3/4P3/2B2Q1p/PPP2PPP/R3K2R b KQkq - 0 1";
  const std::string afterE4 = "8/2p5/3p4/KP5r/1R2Pp1k/8/6P1/8 b - e3 0 1";
  const char *lacks = "legal moves the engine lacks (1):";
  const char *extra = "moves of the engine that perft does not list (1):";
  return {
      // Start position, perft 3 below Ng1-f3 is 440.
      {"root missing", "--uci", "--uci --fault missing --move g1f3 --at '" + std::string(START_FEN) + "'", 3,
       START_FEN, "", {}, START_FEN, lacks, R"(  g1f3 +knight +perft 440)"},
      {"deep missing", "--uci", "--uci --fault missing --move e8g8 --at '" + deep + "'", 4, KIWIPETE, "",
       {"e2a6", "b4c3", "d2c3"}, deep, lacks, R"(  e8g8 +king, castling king-side +perft 1)"},
      {"deep missing, perftree, from moves", "--perftree", "--fault missing --move e8g8 --at '" + deep + "'", 3,
       KIWIPETE, "e2a6", {"b4c3", "d2c3"}, deep, lacks, R"(  e8g8 +king, castling king-side +perft 1)"},
      // The en-passant capture that would open the rank between rook and king.
      {"extra en passant, perftree", "--perftree", "--fault extra --move f4e3 --at '" + afterE4 + "'", 3,
       POSITION3, "", {"e2e4"}, afterE4, extra, R"(  f4e3 +pawn, not legal, en passant +engine [0-9]+)"},
      {"extra en passant, plain lines", "--uci", "--uci --style plain --fault extra --move f4e3 --at '" + afterE4 + "'",
       3, POSITION3, "", {"e2e4"}, afterE4, extra, R"(  f4e3 +pawn, not legal, en passant +engine [0-9]+)"},
      {"missing under-promotion, engine's manners", "--uci",
       "--uci --style shuffle,upper,crlf,info --fault missing --move d7c8n --at '" + std::string(POSITION5) + "'", 3,
       POSITION5, "", {}, "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 0 1", lacks,
       R"(  d7c8n +pawn, capture of a bishop, promotion to a knight +perft [0-9]+)"},
      {"extra move that is not UCI text", "--perftree", "--fault extra --move Ng1-f3 --at '" + std::string(START_FEN) + "'",
       2, START_FEN, "", {}, START_FEN, extra, R"(  Ng1-f3 +not UCI text +engine 20)"},
      {"extra move of the side not to move", "--uci", "--uci --fault extra --move e1f2 --at '" + deep + "'", 4, KIWIPETE, "",
       {"e2a6", "b4c3", "d2c3"}, deep, extra, R"(  e1f2 +not legal: no piece of the side to move \(black\) on e1 +engine [0-9]+)"},
  };
}

TEST(Compare, FindsEachFaultAtItsPositionAndMove) {
  for (const FaultCase &c : faultCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {c.protocol, fake(c.engine), std::to_string(c.depth), c.fen};
    if (!c.moves.empty()) args.insert(args.end(), {"--moves", c.moves});
    ProgramRun run = compare(args);
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    std::vector<std::string> path = section(run.out, "  path ");
    ASSERT_EQ(path.size(), c.path.size() + 1) << run.out;
    EXPECT_TRUE(startsWith(path[0], "  (start)  " + std::string(c.depth < 10 ? "      " : "     ") + std::to_string(c.depth))) << path[0];
    for (size_t i = 0; i < c.path.size(); i++) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(path[i + 1], m, std::regex(" +([a-h1-8]+) +([0-9]+) +([0-9]+) +([0-9]+)")))
          << path[i + 1];
      EXPECT_EQ(m[1].str(), c.path[i]);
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
    ASSERT_TRUE(std::regex_search(run.out, q, std::regex("\n([0-9]+) questions? to the engine\n")));
    EXPECT_LE(std::stoi(q[1]), c.depth);
    EXPECT_EQ(std::stoi(q[1]), (int)c.path.size() + 1);
  }
}

TEST(Compare, JsonReportHoldsThePathAndTheFault) {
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

TEST(Compare, EngineTotalThatIsNotTheSumOfItsMoves) {
  ProgramRun run = compare({"--uci", fake("--uci --fault total --at '" + std::string(START_FEN) + "'"), "2"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("every move has the same count, but the engine's total, 401, is not their sum, 400"),
            std::string::npos)
      << run.out;
}

TEST(Compare, FaultFreeEngineAgreesOnTheReferencePositions) {
  for (const EpdEntry &e : readEpd(REFERENCE_EPD))
    for (const char *protocol : {"--uci", "--perftree"}) {
      std::string engine = fake(protocol == std::string("--uci") ? "--uci --style shuffle,info" : "");
      ProgramRun run = compare({protocol, engine, "3", e.fen});
      EXPECT_EQ(run.status, 0) << e.fen << run.out << run.err;
      EXPECT_EQ(run.out, "equal: " + std::to_string(e.counts[2]) + " leaves at depth 3 from " + e.fen +
                             " (1 question to the engine)\n");
    }
}

TEST(Compare, OwnUciFrontEndAgrees) {
  ProgramRun run = compare({"--uci", shellQuote(PERFT_BINARY) + " --uci", "4", KIWIPETE, "--moves", "e1g1"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

struct BrokenCase {
  const char *name;
  const char *protocol;
  std::string engine;
  std::string message;  // on standard error
};

TEST(Compare, UnusableEnginesAreNamedWithTheirLastLines) {
  std::vector<BrokenCase> cases = {
      {"crash, uci", "--uci", fake("--uci --fault crash"), "before its answer to go perft 3 was complete"},
      {"crash, perftree", "--perftree", fake("--fault crash"), "the engine was killed by signal 6"},
      {"hang, uci", "--uci", fake("--uci --fault hang"), "did not finish its answer to go perft 3 within 0.3 s"},
      {"hang, perftree", "--perftree", fake("--fault hang"), "did not finish within 0.3 s"},
      {"garbage, perftree", "--perftree", fake("--fault garbage"), "printed nothing that can be read"},
      {"garbage, uci", "--uci", fake("--uci --fault garbage"), "did not finish its answer"},
      {"not an engine", "--uci", "/bin/true", "the engine exited with status 0"},
      {"not a program", "--perftree", "/nonexistent/engine", "cannot start \"/nonexistent/engine\""},
      {"failing script", "--perftree", "/bin/false", "the engine exited with status 1"},
  };
  for (const BrokenCase &c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = compare({c.protocol, c.engine, "3", "--timeout", "0.3"});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(startsWith(run.err, "perft-compare: the engine could not be used: ")) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (std::string(c.name).find("garbage") != std::string::npos) {
      EXPECT_NE(run.err.find("  | %$#@!"), std::string::npos) << run.err;
    }
  }
  ProgramRun json = compare({"--perftree", fake("--fault crash"), "3", "--json"});
  EXPECT_EQ(json.status, 2);
  EXPECT_TRUE(isJson(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"last_lines\": [\"a2a3: 1\"]"), std::string::npos) << json.out;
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

struct SplitCase {
  const char *text;
  std::vector<std::string> words;
};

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
  for (const char *bad : {"", "   ", "'open", "\"open", "end\\"}) {
    std::vector<std::string> words;
    std::string why;
    EXPECT_FALSE(splitCommand(bad, words, why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

TEST(UciMoveText, CastlingPromotionAndEnPassant) {
  setFen(POSITION5);
  EXPECT_EQ(uciText(findUciMove(pos, WHITE, "e1g1")), "e1g1");
  EXPECT_EQ(movePiece(findUciMove(pos, WHITE, "e1g1")), KING);
  EXPECT_EQ(movePromotion(findUciMove(pos, WHITE, "d7c8n")), KNIGHT);
  EXPECT_EQ(findUciMove(pos, WHITE, "d7c8N"), findUciMove(pos, WHITE, "d7c8n"));
  EXPECT_EQ(findUciMove(pos, WHITE, "d7c8"), 0) << "a promotion needs its letter";
  EXPECT_EQ(findUciMove(pos, WHITE, "d7c8k"), 0);
  EXPECT_EQ(findUciMove(pos, WHITE, "e1h1"), 0) << "castling is the king's move, not king takes rook";
  setFen("8/8/8/3pP3/8/8/8/K6k w - d6 0 1");
  EXPECT_EQ(moveCaptured(findUciMove(pos, WHITE, "e5d6")), ENPASSANT);
  for (const char *text : {"e2e4", "a1h8", "e7e8q", "e7e8Q", "b2b1n"}) EXPECT_TRUE(isUciText(text)) << text;
  for (const char *text : {"", "e2", "e2e", "e2e9", "i2e4", "E2E4", "e2-e4", "e7e8k", "e7e8qq", "0000", "Pe2-e4"})
    EXPECT_FALSE(isUciText(text)) << text;
}

TEST(UciMoveText, PlayedMovesStopAtTheFirstBadOne) {
  setFen(START_FEN);
  EXPECT_EQ(playUciMoves(pos, "e2e4 e7e5  g1f3\tb8c6"), "");
  EXPECT_EQ(pos.sideToMove, WHITE);
  EXPECT_NE(findUciMove(pos, WHITE, "f1b5"), 0);
  setFen(START_FEN);
  std::string why = playUciMoves(pos, "e2e4 e2e4 d2d4");
  EXPECT_EQ(why, "the move \"e2e4\" is not legal in the position it is played from");
  EXPECT_EQ(pos.sideToMove, BLACK) << "the position after the moves before it";
  setFen(START_FEN);
  EXPECT_EQ(playUciMoves(pos, "e2-e4"), "the move \"e2-e4\" is not UCI text (e2e4, e7e8q)");
}

}  // namespace
