// Whole-program tests of the limits: refused arguments (message, exit status,
// nothing counted), lenient readings that count as their well-formed texts,
// positions outside the rules (a warning, the normal report), and deep counts
// checked against an independent count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

namespace {

ProgramRun runPerft(std::vector<std::string> args) { return runProgram(PERFT_BINARY, args); }

const char *BARE_KINGS = "8/8/8/8/8/8/8/K6k w - - 0 1";

std::string depthRefusal(const std::string &shown) {
  std::string text = "perft: depth ";
  text.append(shown).append(" is out of range: it must lie between -32 and 32\n");
  return text;
}

std::string fenRefusal(const std::string &what) {
  std::string text = "invalid FEN: ";
  text.append(what).append("\n");
  return text;
}

// Leaf counts, depths 0..depth, of the position holding the two kings alone,
// by dynamic programming over (white king, black king, side to move): a king
// steps to any of its neighbour squares that is not next to the other king.
std::vector<uint64_t> bareKingCounts(int whiteKing, int blackKing, int side, int depth) {
  auto near = [](int a, int b) { return std::abs(a / 8 - b / 8) <= 1 && std::abs(a % 8 - b % 8) <= 1; };
  auto index = [](int s, int w, int b) { return (s * 64 + w) * 64 + b; };
  // paths[index(s, w, b)]: move sequences of the current length from there.
  std::vector<uint64_t> paths(2 * 64 * 64, 1), next(2 * 64 * 64);
  std::vector<uint64_t> counts{1};
  for (int d = 1; d <= depth; d++) {
    for (int s = 0; s < 2; s++)
      for (int w = 0; w < 64; w++)
        for (int b = 0; b < 64; b++) {
          uint64_t sum = 0;
          int mover = s == 0 ? w : b, other = s == 0 ? b : w;
          if (!near(w, b))
            for (int t = 0; t < 64; t++)
              if (t != mover && near(t, mover) && !near(t, other))
                sum += paths[index(s ^ 1, s == 0 ? t : w, s == 0 ? b : t)];
          next[index(s, w, b)] = sum;
        }
    paths.swap(next);
    counts.push_back(paths[index(side, whiteKing, blackKing)]);
  }
  return counts;
}

// The count lines of a well-formed report, after checking that nothing went
// to standard error.
std::vector<uint64_t> reportedCounts(const ProgramRun &run, const std::string &err = "") {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, err);
  unsigned long long total = 0, sum = 0;
  std::vector<uint64_t> counts;
  auto lines = modeLines(run, &total);
  for (size_t d = 1; d <= lines.size(); d++) counts.push_back(depthLineCount(lines[d - 1], (int)d));
  for (uint64_t c : counts) sum += c;
  EXPECT_EQ(total, sum);
  return counts;
}

}  // namespace

TEST(Limits, BadInputsAreRefusedWithoutCounting) {
  const std::string ninthRank = "8/8/8/8/8/8/8/8/8 w - - 0 1";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"33"}, depthRefusal("33")},
      {{"-33"}, depthRefusal("-33")},
      {{"99999999999"}, depthRefusal("99999999999")},
      {{"-99999999999"}, depthRefusal("-99999999999")},
      {{"2147483648"}, depthRefusal("2147483648")},
      {{"-2147483648"}, depthRefusal("-2147483648")},
      {{"4294967302"}, depthRefusal("4294967302")},  // 2^32 + 6: no wrap to 6
      {{"40plies", BARE_KINGS}, depthRefusal("40plies")},
      {{std::string(60, '9')}, depthRefusal(std::string(40, '9'))},  // the text is cut, not the line
      {{"33", ninthRank}, depthRefusal("33")},                        // the depth is read first
      {{"1", ninthRank}, fenRefusal("the board field has more than eight ranks")},
      {{"-1", "8/8/8/8/8/8/8/8/K w - - 0 1"}, fenRefusal("the board field has more than eight ranks")},
      {{"1", "rnbqkbnrp/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
       fenRefusal("rank 8 of the board field has more than eight squares")},
      {{"1", "4k3/8/8/8/8/8/8/4K4 w - - 0 1"}, fenRefusal("rank 1 of the board field has more than eight squares")},
      {{"1", "4k3/8/8/8/8/8/8/4K3 w - z9 0 1"}, fenRefusal("the en-passant field \"z9\" is not a square a1..h8")},
      {{"-1", "4k3/8/8/8/8/8/8/4K3 w - e9 0 1"}, fenRefusal("the en-passant field \"e9\" is not a square a1..h8")},
      {{"1", "4k3/8/8/8/8/8/8/4K3 w - e3e3 0 1"}, fenRefusal("the en-passant field is longer than 3 characters")},
      {{"1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkqKQkqKQkqKQkq - 0 1"},
       fenRefusal("the castling field is longer than 15 characters")},
      {{"1", std::string(100000, '1')}, fenRefusal("the board field is longer than 127 characters")},
      {{"1", std::string(99990, '/') + " w - - 0 1"}, fenRefusal("the board field is longer than 127 characters")},
      // Nothing may follow the six fields, in any mode that reads a FEN.
      {{"1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e2e4"}, fenRefusal("words after the six fields: \"moves e2e4\"")},
      {{"--stats", "1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 x"}, fenRefusal("words after the six fields: \"x\"")},
      {{"--job", "1/1", "1", "1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 x"}, fenRefusal("words after the six fields: \"x\"")},
      {{"--perftree", "1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 x"}, fenRefusal("words after the six fields: \"x\"")},
      // A move taken for the FEN is named, with the advice when --moves took the one before.
      {{"1", "--moves", "e2e4", "e7e5"},
       fenRefusal("rank 8 of the board field has more than eight squares, in \"e7e5\", the argument read as the FEN; "
                  "quote the moves of --moves as one argument")},
      {{"1", "h7h5"}, fenRefusal("rank 8 of the board field has more than eight squares, in \"h7h5\", the argument "
                                 "read as the FEN")},
      // Control characters are echoed escaped.
      {{"1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 \x1b[2J\x7f\xc2\x9b"},
       fenRefusal("words after the six fields: \"\\x1b[2J\\x7f\\xc2\\x9b\"")},
      {{"99\x1b[2J", BARE_KINGS}, depthRefusal("99\\x1b[2J")},
  };
  for (const Case &c : cases) {
    ProgramRun run = runPerft(c.args);
    std::string shown = c.args[0];
    if (c.args.size() > 1) shown.append(" ").append(c.args[1], 0, 60);
    EXPECT_EQ(run.status, 1) << shown;
    EXPECT_EQ(run.err, c.message) << shown;
    EXPECT_EQ(run.out, "") << shown;  // no diagram, no count, no summary
  }
}

// A depth and a FEN in each other's place are plain mistakes, refused with
// the order of usage, exit status 2; the lenient reading of a depth stays for
// the rest ("6x" is 6).
TEST(Limits, DepthAndFenInEachOthersPlaceAreRefused) {
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const std::string order = "the depth comes first, then the FEN (usage: perft [DEPTH] [FEN])\n"
                            "(perft --help shows the usage)\n";
  const std::string fenFirst = "perft: the depth argument \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK...\" is a FEN: ";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{start, "5"}, fenFirst + order},
      {{start}, fenFirst + order},
      {{"-d", "5"}, "perft: the FEN argument \"5\" is a number, after \"-d\" in the depth's place: " + order},
      {{"3", "-4"}, "perft: the FEN argument \"-4\" is a number: " + order},
      {{"--stats", start, "2"},
       fenFirst + "the depth comes first, then the FEN (usage: perft --stats [--json] [DEPTH] [FEN])\n"
                  "(perft --help shows the usage)\n"},
      {{"--stats", "-d", "2"},
       "perft: the FEN argument \"2\" is a number, after \"-d\" in the depth's place: the depth comes first, then "
       "the FEN (usage: perft --stats [--json] [DEPTH] [FEN])\n(perft --help shows the usage)\n"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runPerft(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.err, c.message) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
  }
  // The right order, and a depth read leniently, still count.
  EXPECT_EQ(reportedCounts(runPerft({"2", start})), (std::vector<uint64_t>{20, 400}));
  EXPECT_EQ(reportedCounts(runPerft({"2x", BARE_KINGS}),
                           "perft: warning: the depth argument \"2x\" is read as 2: \"x\" after it is ignored\n"),
            (std::vector<uint64_t>{3, 9}));
}

// perft-split and perft-compare read their FEN argument with the same reader:
// "FEN moves e2e4" is refused before any job is listed or engine asked.
TEST(Limits, OtherToolsRefuseWordsAfterTheSixFields) {
  const std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2";
  for (auto [binary, args] : {std::pair{SPLIT_BINARY, std::vector<std::string>{"3", "1", fen}},
                              std::pair{COMPARE_BINARY, std::vector<std::string>{"--uci", "/bin/true", "2", fen}}}) {
    ProgramRun run = runProgram(binary, args);
    std::string tool = std::string(binary).substr(std::string(binary).rfind('/') + 1);
    EXPECT_EQ(run.status, 2) << tool;
    EXPECT_EQ(run.err, tool + ": invalid FEN: words after the six fields: \"moves e1e2\"\n");
    EXPECT_EQ(run.out, "") << tool;
  }
}

// X-FEN that only Chess960 can give is read so by every tool and mode, each
// saying it once: the published counts of the position (21, 528, 12189 in
// Shredder-FEN HFhf), perft-split's jobs summed through perft --job, and
// perft-compare against perft as a perftree script.
TEST(Limits, EveryToolReadsAFieldThatOnlyChess960GivesAsChess960) {
  const std::string xfen = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9";
  const std::string note = "note: the castling field \"KQkq\" is read as Chess960 (X-FEN: K and Q name the outermost "
                           "rooks), the only reading that gives its right K: white's king on g1 and rook on h1\n";
  ProgramRun run = runPerft({"--perftree", "3", xfen});
  EXPECT_EQ(run.err, note);
  EXPECT_TRUE(run.out.size() > 7 && run.out.compare(run.out.size() - 7, 7, "\n12189\n") == 0) << run.out;
  run = runPerft({"--stats", "--json", "2", xfen});
  EXPECT_EQ(run.err, note);
  EXPECT_NE(run.out.find("\"nodes\": 528,"), std::string::npos) << run.out;
  run = runPerft({"--job", "1/1", "1", "3", xfen});
  EXPECT_EQ(run.err, "perft --job: " + note);
  EXPECT_EQ(run.out, "1/1 1 12189 depth 3\n");

  run = runProgram(SPLIT_BINARY, {"3", "1", xfen});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "perft-split: " + note);
  std::istringstream jobs(run.out);
  std::string line;
  uint64_t sum = 0;
  int lines = 0;
  while (std::getline(jobs, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u) << line;
    std::istringstream fen(fields[3]);
    std::string board, side, castling;
    fen >> board >> side >> castling;
    EXPECT_EQ(castling.find_first_of("KQkq"), std::string::npos) << "a job's rights in Shredder-FEN: " << line;
    ProgramRun job = runPerft({"--job", fields[0], fields[1], fields[2], fields[3]});
    EXPECT_EQ(job.err, "") << line;  // Shredder-FEN is Chess960 without a note
    unsigned long long count = 0;
    ASSERT_EQ(std::sscanf(job.out.c_str(), "%*s %*s %llu", &count), 1) << job.out;
    sum += count * std::stoull(fields[1]);
    lines++;
  }
  EXPECT_EQ(lines, 21);
  EXPECT_EQ(sum, 12189u);

  run = runProgram(COMPARE_BINARY, {"--perftree", std::string(PERFT_BINARY) + " --perftree", "3", xfen});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("equal: 12189 leaves at depth 3 from ", 0), 0u) << run.out;
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "perft-compare: " + note);
}

// The UCI front end reads the FEN of position up to "moves": words after its
// six fields are refused there too, what it echoes is made printable, and a
// misspelt option name gets the nearest.
TEST(Limits, UciFrontEndRefusesWordsAfterTheFieldsAndEscapesItsEcho) {
  const std::string commands =
      "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 x moves e1e2\\n"
      "setoption name \\033[2J value 1\\n"
      "setoption name Thread value 2\\n"
      "d\\n";
  ProgramRun run = runProgram("/bin/sh", {"-c", "printf '" + commands + "' | " + PERFT_BINARY + " --uci"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("info string error: invalid FEN: words after the six fields: \"x\"; the position is "
                         "unchanged\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("info string error: no option \"\\x1b[2j\"\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("info string error: no option \"thread\"; did you mean Threads?\n"), std::string::npos)
      << run.out;
  // The refused command left the start position.
  EXPECT_NE(run.out.find("Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"), std::string::npos)
      << run.out;
}

// Lenient readings count as the well-formed text does, here positions with
// published counts (the start position, "Kiwipete", the rook-and-pawn ending)
// and bare kings, whose counts the dynamic program gives.
TEST(Limits, LenientReadingsGiveTheCountsOfTheWellFormedText) {
  std::vector<uint64_t> start = {20, 400, 8902}, kiwipete = {48, 2039, 97862}, ending = {14, 191, 2812, 43238};
  std::vector<uint64_t> eFileKings = bareKingCounts(4, 60, 0, 4), lowKings = bareKingCounts(32, 60, 0, 4);
  std::vector<uint64_t> raisedKing = bareKingCounts(12, 60, 0, 4);
  eFileKings.erase(eFileKings.begin());
  lowKings.erase(lowKings.begin());
  raisedKing.erase(raisedKing.begin());
  struct Case {
    const char *depth, *fen;
    const std::vector<uint64_t> &counts;
    const char *warning = "";
  } cases[] = {
      {"3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", start},                // missing trailing fields
      {"3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", start},              // no rights: no castling by ply 3
      {"3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR B KQkq - 0 1", start,     // "B" is white
       "warning: the side field \"B\" is not w or b: read as white to move, with \"KQkq\" as the castling field\n"},
      {"3", "rnbqkbnr/pppppppp/1111.1111/8/44/71/PPPPPPPP/RNBQKBNR w KQkq", start,  // split runs, "."
       "warning: the board field holds characters that are not pieces, digits or /: \".\", which are skipped\n"},
      {"3", "rnbxqkbnr/pp0pppppp/8/8/8/8/PPPPPPPP/RN9BQKBNR w KQkq - 0 1", start,  // skipped characters
       "warning: the board field holds characters that are not pieces, digits or /: \"x09\", which are skipped\n"},
      {"3", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w qkQKKqq - 0 1", kiwipete},
      {"3", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R wKQkq -", kiwipete},  // glued side
      {"4", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1", ending},                             // fewer than eight ranks
      {"4", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - seven eight", ending,          // unread counters
       "warning: the move counters \"seven eight\" are not numbers: they are not read\n"},
      {"4", "4k3/8/8/8/8/8/8/4K3 w KQkq e6 0 1", eFileKings,  // rights and en passant without pieces
       "warning: the castling right K is dropped: white has no king on e1 with a rook on h1\n"
       "warning: the castling right Q is dropped: white has no king on e1 with a rook on a1\n"
       "warning: the castling right k is dropped: black has no king on e8 with a rook on h8\n"
       "warning: the castling right q is dropped: black has no king on e8 with a rook on a8\n"},
      {"4", "4k3/8/8/K", lowKings},
      // A file letter makes it Chess960; each of the five rights is dropped.
      {"4", "4k3/8/8/8/8/8/4K3/8 w KQkqA - 0 1", raisedKing,
       "warning: the castling right K is dropped: white's king is not on its first rank\n"
       "warning: the castling right Q is dropped: white's king is not on its first rank\n"
       "warning: the castling right k is dropped: black has no rook on the king side of its king on its first rank\n"
       "warning: the castling right q is dropped: black has no rook on the queen side of its king on its first "
       "rank\n"
       "warning: the castling right A is dropped: white's king is not on its first rank\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(reportedCounts(runPerft({c.depth, c.fen}), c.warning), c.counts) << c.fen;
}

// Positions outside the rules are counted, with one line on standard error.
TEST(Limits, PositionsOutsideTheRulesAreCountedWithAWarning) {
  struct Case {
    const char *fen, *problems;
  } cases[] = {
      {"8/8/8/8/8/8/8/4K3 w - - 0 1", "black has no king"},
      {"8/8/8/8/8/8/8/8 b - - 0 1", "white has no king; black has no king"},
      {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", "white has 2 kings"},
      {"kkk5/8/8/8/8/8/8/4K3 b - - 0 1", "black has 3 kings"},
      {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check"},
      {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "a pawn stands on the first or last rank"},
      {"3pk3/8/8/8/8/8/8/4K3 b - - 0 1", "a pawn stands on the first or last rank"},
      {"4k3/4R3/8/8/8/8/8/K3K2p w - - 0 1",
       "white has 2 kings; the side not to move is in check; a pawn stands on the first or last rank"},
      // The queen gave check before the double step as after it.
      {"8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1",
       "the en-passant square d3 follows a double step d2-d4 of white, played while black's king was attacked "
       "(black is in check with the pawn back on d2)"},
      {"rnbqk1nr/bb3p1p/1q2r3/2pPp3/3P4/7P/1PP1NpPP/R1BQKBNR w KQkq c6 0 1",
       "the en-passant square c6 follows a double step c7-c5 of black, played while white's king was attacked "
       "(white is in check with the pawn back on c7)"},
      {"4k3/8/8/8/2pP4/8/8/K3R2K b - d3 0 1",
       "white has 2 kings; the en-passant square d3 follows a double step d2-d4 of white, played while black's king "
       "was attacked (black is in check with the pawn back on d2)"},
  };
  for (const Case &c : cases) {
    for (const char *depth : {"2", "-2"}) {
      ProgramRun run = runPerft({depth, c.fen});
      EXPECT_EQ(run.status, 0) << c.fen;
      EXPECT_EQ(run.err, std::string("warning: position outside the rules of chess: ") + c.problems + "\n") << c.fen;
      unsigned long long total = 0, sum = 0;
      auto lines = modeLines(run, &total);
      for (size_t i = 0; i < lines.size(); i++) {
        if (depth[0] == '-') {
          std::smatch m;
          ASSERT_TRUE(std::regex_match(lines[i], m, std::regex(R"([PNKBRQ][a-h][1-8][-x][a-h][1-8][qnrb]?: ([0-9]+))")))
              << lines[i];
          sum += std::stoull(m[1].str());
        } else {
          sum += depthLineCount(lines[i], (int)i + 1);
        }
      }
      if (depth[0] != '-') {
        EXPECT_EQ(lines.size(), 2u) << c.fen;
      }
      EXPECT_EQ(total, sum) << c.fen;
    }
  }
}

// Divide mode takes each root move back by applying it again. With two kings of
// one colour the king that castles is not the one kingSquare tracks, and the
// king square must still be as before for the moves that follow.
TEST(Limits, DivideAgreesWithPerDepthOutsideTheRules) {
  for (const char *fen : {"4k2r/2k5/8/q7/8/8/8/4K3 b k - 0 1", "r3k3/1k6/8/8/8/8/8/b6K b q - 0 1"}) {
    ProgramRun perDepth = runPerft({"3", fen}), divide = runPerft({"-3", fen});
    unsigned long long total = 0, divided = 0;
    auto lines = modeLines(perDepth, &total);
    ASSERT_EQ(lines.size(), 3u) << fen;
    modeLines(divide, &divided);
    EXPECT_EQ(divided, depthLineCount(lines[2], 3)) << fen;
  }
}

// The dynamic program agrees with counts that Debian's stockfish gave for the
// same position, so that it can stand as the reference at depths no other
// program reaches quickly.
TEST(DeepCounts, DynamicProgramAgreesWithStockfish) {
  std::vector<uint64_t> counts = bareKingCounts(0, 7, 0, 12);
  EXPECT_EQ(counts[1], 3u);
  EXPECT_EQ(counts[2], 9u);
  EXPECT_EQ(counts[8], 441258u);
  EXPECT_EQ(counts[10], 18036498u);
  EXPECT_EQ(counts[12], 774197184u);
}

// Depths past 15 use the extended key table; every depth up to the deepest one
// run here must equal the dynamic program's count.
TEST(DeepCounts, BareKingsAgreeWithTheDynamicProgram) {
#ifdef PERFT_SANITIZED
  constexpr int depth = 16, divideDepth = 15;  // still past 15, into the extended keys
#else
  constexpr int depth = 18, divideDepth = 16;
#endif
  std::vector<uint64_t> expected = bareKingCounts(0, 7, 0, depth);
  expected.erase(expected.begin());
  EXPECT_EQ(reportedCounts(runPerft({std::to_string(depth), BARE_KINGS})), expected);

  // Divide mode: below each root move, the count of the position it leads to.
  ProgramRun run = runPerft({std::to_string(-divideDepth), BARE_KINGS});
  EXPECT_EQ(run.status, 0);
  unsigned long long total = 0;
  auto lines = modeLines(run, &total);
  auto below = [&](int whiteKing) { return std::to_string(bareKingCounts(whiteKing, 7, 1, divideDepth - 1).back()); };
  std::vector<std::string> moves = {"Ka1-b1: " + below(1), "Ka1-a2: " + below(8), "Ka1-b2: " + below(9)};
  EXPECT_EQ(lines, moves);
  EXPECT_EQ(total, bareKingCounts(0, 7, 0, divideDepth).back());
}

// The 218-move position: the counts agree with Debian's stockfish at depths 1
// to 4 (and move by move at depth 3).
TEST(DeepCounts, TheMostMovesOfAKnownPosition) {
  ProgramRun run = runPerft({"4", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"});
  EXPECT_EQ(reportedCounts(run), (std::vector<uint64_t>{218, 99, 19073, 85043}));
  run = runPerft({"-1", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"});
  unsigned long long total = 0;
  EXPECT_EQ(modeLines(run, &total).size(), 218u);
  EXPECT_EQ(total, 218u);
}
