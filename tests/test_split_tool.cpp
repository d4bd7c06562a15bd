// perft-split: the jobs of a split, run by workers and summed, give the
// published counts; equal positions are merged; --sum refuses incomplete,
// duplicated and malformed results.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "helpers.h"
#include "perft/divide.h"
#include "tools.h"

namespace {

ProgramRun split(const std::vector<std::string> &args) { return runProgram(SPLIT_BINARY, args); }

struct JobLine {
  std::string id, fen;
  uint64_t multiplicity;
  int depth;
};

// Reads the job lines, checking the four tab-separated fields and the ids
// 1..N of N.
std::vector<JobLine> jobLines(const std::string &out) {
  std::vector<JobLine> jobs;
  std::vector<std::string> text = lines(out);
  for (size_t i = 0; i < text.size(); i++) {
    std::vector<std::string> f;
    std::stringstream fields(text[i]);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    unsigned long long id = 0, of = 0, multiplicity = 0;
    int depth = 0;
    char end;
    bool ok = f.size() == 4 && std::sscanf(f[0].c_str(), "%llu/%llu%c", &id, &of, &end) == 2 &&
              std::sscanf(f[1].c_str(), "%llu%c", &multiplicity, &end) == 1 &&
              std::sscanf(f[2].c_str(), "%d%c", &depth, &end) == 1 && !f[3].empty();
    EXPECT_TRUE(ok) << text[i];
    if (!ok) return {};
    EXPECT_EQ(id, i + 1);
    EXPECT_EQ(of, text.size());
    jobs.push_back({f[0], f[3], multiplicity, depth});
  }
  return jobs;
}

// "perft-split: N jobs from M move sequences, ..." on standard error.
void expectSplitSummary(const std::string &err, uint64_t jobs, uint64_t sequences) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, std::regex("perft-split: ([0-9]+) jobs from ([0-9]+) move sequences")))
      << err;
  EXPECT_EQ(std::stoull(m[1]), jobs);
  EXPECT_EQ(std::stoull(m[2]), sequences);
}

// The README's worker pool with xargs: each job line becomes the result line
// of perft --job.
const char *XARGS_WORKERS = R"sh(tr '\t' '\n' | xargs -d '\n' -n 4 -P "$(nproc)" perft --job)sh";

struct SplitCase {
  const char *fen;
  int depth, split;
  uint64_t count;      // published perft(depth)
  uint64_t sequences;  // published perft(split): the move sequences
};

}  // namespace

TEST(Split, PerftWorkersUnderXargsSumToThePublishedCounts) {
  // One perft process per job costs tens of milliseconds of start-up (more
  // under the sanitizers), so Kiwipete's 2038 jobs run in the optimised build
  // only; the in-process test below covers every split.
  SplitCase cases[] = {
#ifdef PERFT_SANITIZED
      {START_FEN, 4, 2, 197281, 400},
#else
      {START_FEN, 6, 2, 119060324, 400},
      {KIWIPETE, 5, 2, 193690690, 2039},
#endif
  };
  for (const SplitCase &c : cases) {
    std::string command = "perft-split " + std::to_string(c.depth) + " " + std::to_string(c.split) + " " +
                          shellQuote(c.fen) + " | " + XARGS_WORKERS + " | perft-split --sum";
    ProgramRun run = runShell(command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::to_string(c.count) + "\n") << c.fen << "\n" << run.err;
    // Two plies from the start never meet; in Kiwipete a2-a3 b4xa3 and a2-a4
    // b4xa3 (en passant) do.
    expectSplitSummary(run.err, c.sequences - (std::string(c.fen) == KIWIPETE ? 1 : 0), c.sequences);
    EXPECT_NE(run.err.find("move sequences\n"), std::string::npos) << run.err;
  }
}

TEST(Split, JobsCountedInProcessAndSummedGiveThePublishedCounts) {
  // The test's own worker: the core's perft on each job's FEN, the results fed
  // to --sum in reverse order.
  SplitCase cases[] = {
#ifdef PERFT_SANITIZED
      {START_FEN, 4, 2, 197281, 400},       {START_FEN, 4, 3, 197281, 8902},
      {KIWIPETE, 3, 2, 97862, 2039},        {KIWIPETE, 4, 3, 4085603, 97862},
#else
      {START_FEN, 6, 2, 119060324, 400},    {START_FEN, 6, 3, 119060324, 8902},
      {KIWIPETE, 5, 2, 193690690, 2039},    {KIWIPETE, 5, 3, 193690690, 97862},
#endif
  };
  for (const SplitCase &c : cases) {
    ProgramRun run = split({std::to_string(c.depth), std::to_string(c.split), c.fen});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JobLine> jobs = jobLines(run.out);
    ASSERT_FALSE(jobs.empty());
    uint64_t multiplicities = 0;
    std::string results;
    for (auto job = jobs.rbegin(); job != jobs.rend(); job++) {
      EXPECT_EQ(job->depth, c.depth - c.split);
      multiplicities += job->multiplicity;
      setFen(job->fen);
      uint64_t leaves = countDepth(pos, pos.sideToMove, job->depth).leaves;
      results += job->id + " " + std::to_string(job->multiplicity) + " " + std::to_string(leaves) + "\n";
    }
    EXPECT_EQ(multiplicities, c.sequences);
    expectSplitSummary(run.err, jobs.size(), c.sequences);
    if (c.split == 3) {
      EXPECT_LT(jobs.size(), c.sequences);
    }
    // Distinct positions three plies after the start (OEIS A083276).
    if (c.split == 3 && std::string(c.fen) == START_FEN) {
      EXPECT_EQ(jobs.size(), 5362u);
    }
    TempFile file(results);
    ProgramRun sum = split({"--sum", file.path});
    EXPECT_EQ(sum.status, 0) << sum.err;
    EXPECT_EQ(sum.out, std::to_string(c.count) + "\n") << c.fen << " split " << c.split;
  }
}

TEST(Split, EqualPositionsMergeAndUnusableEnPassantSquaresAreDropped) {
  struct Case {
    const char *fen;
    int depth, split;
    const char *job;  // the FEN of one job
    uint64_t multiplicity;
  } cases[] = {
      // d4 Kd8 e4 and e4 Kd8 d4 meet; neither double step can be answered.
      {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", 4, 3, "3k4/8/8/8/3PP3/8/8/4K3 b - - 0 1", 2},
      // With a black pawn on c4 only d2-d4 last leaves a capture (c4xd3).
      {"4k3/8/8/8/2p5/8/3PP3/4K3 w - - 0 1", 4, 3, "3k4/8/8/8/2pPP3/8/8/4K3 b - d3 0 1", 1},
      {"4k3/8/8/8/2p5/8/3PP3/4K3 w - - 0 1", 4, 3, "3k4/8/8/8/2pPP3/8/8/4K3 b - - 0 1", 1},
      // b5xc6 would open the fifth rank between Ka5 and Rh5.
      {"8/2p5/8/KP5r/8/8/8/7k b - - 0 1", 2, 1, "8/8/8/KPp4r/8/8/8/7k w - - 0 1", 1},
      {"8/2p5/8/KP5r/8/8/8/7k b - - 0 1", 2, 1, "8/8/2p5/KP5r/8/8/8/7k w - - 0 1", 1},
      // With the king on a4 the capture is legal and the square stays.
      {"8/2p5/8/1P5r/K7/8/8/7k b - - 0 1", 2, 1, "8/8/8/1Pp4r/K7/8/8/7k w - c6 0 1", 1},
      // a2-a3 b4xa3 and a2-a4 b4xa3 en passant.
      {KIWIPETE, 3, 2, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/4P3/p1N2Q1p/1PPBBPPP/R3K2R w KQkq - 0 1", 2},
      // A split of 0 plies is the position itself.
      {KIWIPETE, 3, 0, KIWIPETE, 1},
  };
  for (const Case &c : cases) {
    ProgramRun run = split({std::to_string(c.depth), std::to_string(c.split), c.fen});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<JobLine> jobs = jobLines(run.out);
    auto found = std::find_if(jobs.begin(), jobs.end(), [&](const JobLine &j) { return j.fen == c.job; });
    ASSERT_NE(found, jobs.end()) << c.job << "\n" << run.out;
    EXPECT_EQ(found->multiplicity, c.multiplicity) << c.job;
    EXPECT_EQ(found->depth, c.depth - c.split);
    EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(), [&](const JobLine &j) { return j.fen == c.job; }), 1);
  }
}

TEST(Split, SumRefusesIncompleteDuplicatedAndMalformedResults) {
  struct Case {
    std::string results, message;
  } cases[] = {
      {"1/3 1 5\n3/3 2 7\n", "1 of 3 results are missing, among them job 2"},
      {"1/2 1 5\n2/2 1 5\n1/2 1 6\n", ":3: job 1 counted 6, but 5 at "},
      {"1/2 1 5\n2/2 1 5\n1/2 2 5\n", ":3: job 1 has multiplicity 2, but 1 at "},
      {"1/2 1\n2/2 1 5\n", ":1: malformed result line (no count (did the worker fail?))"},
      {"1/1 1 Pe2-e4: 5\n", "malformed result line (the fields after the multiplicity"},
      {"1/1 1 Nodes: 5 ms: 1 knps: 1\n", "perft's summary line does not say which depth and mode it counted"},
      {"1/1 1 abc depth 3\n", "the count \"abc\" is not a whole number"},
      {"1/1 1 5 depth 33\n", "the depth \"33\" is not a depth from 1 to 32"},
      {"1/1 1 -5\n", "the count \"-5\" is not"},
      {"1/1 1 18446744073709551616\n", "the count \"18446744073709551616\" is not"},
      {"1/1 0 5\n", "the multiplicity \"0\" is not a positive whole number"},
      {"3/2 1 5\n", "the first field \"3/2\" is not ID/JOBS"},
      {"0/2 1 5\n", "the first field \"0/2\" is not ID/JOBS"},
      {"1-2 1 5\n", "the first field \"1-2\" is not ID/JOBS"},
      {"1/2 1 5\n2/3 1 5\n3/3 1 5\n", ":2: result of a split into 3 jobs, but "},
      // (2^64 - 1)^2 + 2 (2^64 - 1) + 1 = 2^128
      {"1/3 18446744073709551615 18446744073709551615\n2/3 2 18446744073709551615\n3/3 1 1\n",
       "the total exceeds 340282366920938463463374607431768211455"},
      {"# nothing but a comment\n\n", "no result lines"},
  };
  for (const Case &c : cases) {
    TempFile file(c.results);
    ProgramRun run = split({"--sum", file.path});
    EXPECT_EQ(run.status, 1) << c.results;
    EXPECT_EQ(run.out, "") << c.results;
    EXPECT_NE(run.err.find("results refused, no total printed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.results << "\n" << run.err;
  }
}

TEST(Split, SumAddsMultiplicityTimesCountFromAnyOrderAndFiles) {
  struct Case {
    std::vector<std::string> files;
    std::string total;
  } cases[] = {
      // 3 x 10 + 1 x 5; perft --job's result line and the bare count both read.
      {{"# results\n\n2/2 3 10 depth 4\n1/2 1 5\n"}, "35"},
      {{"1/3 2 4\n", "3/3 1 1\n2/3 5 0\n"}, "9"},
      {{"1/2 1 18446744073709551614\n2/2 1 1\n"}, "18446744073709551615"},
      // Past 2^64 - 1 the sum stays exact: 2^64; 2 (2^64 - 1); perft 14 of the
      // start position as 4 x 15471255380396382309 + 1; 2^128 - 1.
      {{"1/2 1 18446744073709551615\n2/2 1 1\n"}, "18446744073709551616"},
      {{"1/1 2 18446744073709551615\n"}, "36893488147419103230"},
      {{"1/2 4 15471255380396382309\n2/2 1 1\n"}, "61885021521585529237"},
      {{"1/2 18446744073709551615 18446744073709551615\n2/2 2 18446744073709551615\n"},
       "340282366920938463463374607431768211455"},
  };
  for (const Case &c : cases) {
    std::vector<TempFile *> files;
    std::vector<std::string> args = {"--sum"};
    for (const std::string &text : c.files) {
      files.push_back(new TempFile(text));
      args.push_back(files.back()->path);
    }
    ProgramRun run = split(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.total + "\n");
    for (TempFile *f : files) delete f;
  }
  ProgramRun piped = runShell("printf '1/1 7 6\\n' | perft-split --sum");
  EXPECT_EQ(piped.out, "42\n");
  ProgramRun missing = split({"--sum", "/nonexistent/results"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read /nonexistent/results"), std::string::npos) << missing.err;
}

TEST(Split, ArgumentsAreCheckedAndAnUnquotedFenIsJoined) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"5", "5", START_FEN}, "SPLIT \"5\" is not a whole number from 0 to DEPTH - 1"},
      {{"0", "0", START_FEN}, "DEPTH \"0\" is not a whole number from 1 to 32"},
      {{"33", "1", START_FEN}, "DEPTH \"33\" is not"},
      {{"5x", "1", START_FEN}, "DEPTH \"5x\" is not"},
      {{"5", "-1", START_FEN}, "SPLIT \"-1\" is not"},
      {{"5", "2"}, "DEPTH, SPLIT and FEN are needed"},
      {{"5", "2", "8/8/8/8/8/8/8/ppppppppp w - - 0 1"}, "invalid FEN: rank 1 of the board field has more than eight"},
      {{"--total"}, "unknown option \"--total\""},
  };
  for (const Case &c : cases) {
    ProgramRun run = split(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  ProgramRun quoted = split({"3", "1", KIWIPETE});
  ProgramRun unquoted = split({"3", "1", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq", "-",
                               "0", "1"});
  EXPECT_EQ(jobLines(quoted.out).size(), 48u);
  EXPECT_EQ(unquoted.out, quoted.out);
  ProgramRun help = split({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(startsWith(help.out, "usage: perft-split DEPTH SPLIT FEN")) << help.out;
}

TEST(Split, APositionWithoutContinuationIsOneJobThatSumsToZero) {
  // Back-rank mate: black has no move; stalemate: the same; and a position
  // whose every line ends in mate before the split.
  for (const char *fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
    ProgramRun run = split({"2", "1", fen});
    EXPECT_EQ(run.status, 0);
    std::vector<JobLine> jobs = jobLines(run.out);
    ASSERT_EQ(jobs.size(), 1u) << run.out;
    EXPECT_EQ(jobs[0].depth, 2);
    expectSplitSummary(run.err, 1, 1);
    EXPECT_NE(run.err.find("the one job is the position itself"), std::string::npos) << run.err;
    ProgramRun summed =
        runShell("perft-split 2 1 " + shellQuote(fen) + " 2>/dev/null | " + XARGS_WORKERS + " | perft-split --sum");
    EXPECT_EQ(summed.status, 0) << summed.err;
    EXPECT_EQ(summed.out, "0\n") << summed.err;
  }
}

// A Chess960 position's jobs carry its castling rooks in their Shredder-FEN,
// so that perft --job, given no option, counts the same game: every position
// of the random file in process, a few through the worker pool.
TEST(Split, Chess960JobsSumToThePublishedCounts) {
  constexpr int depth = bySanitizers<int>(3, 4);
  std::vector<EpdEntry> entries = readEpd(CHESS960_RANDOM);
  ASSERT_EQ(entries.size(), 150u);
  for (size_t n = 0; n < entries.size(); n++) {
    const EpdEntry &e = entries[n];
    ProgramRun run = split({"--chess960", std::to_string(depth), "1", e.fen});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string results;
    for (const JobLine &job : jobLines(run.out)) {
      setFen(job.fen);
      uint64_t leaves = countDepth(pos, pos.sideToMove, job.depth).leaves;
      results += job.id + " " + std::to_string(job.multiplicity) + " " + std::to_string(leaves) + "\n";
    }
    TempFile file(results);
    ProgramRun sum = split({"--sum", file.path});
    EXPECT_EQ(sum.out, std::to_string(e.counts[depth - 1]) + "\n") << e.fen;
    if (n % 50 == 1) {
      std::string command = "perft-split --chess960 " + std::to_string(depth) + " 1 " + shellQuote(e.fen) + " | " +
                            XARGS_WORKERS + " | perft-split --sum";
      ProgramRun piped = runShell(command);
      EXPECT_EQ(piped.status, 0) << piped.err;
      EXPECT_EQ(piped.out, std::to_string(e.counts[depth - 1]) + "\n") << e.fen << "\n" << piped.err;
    }
  }
}
