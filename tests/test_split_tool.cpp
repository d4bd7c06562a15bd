// perft-split: the jobs of a split, run by workers and summed, give the
// published counts; equal positions are merged; --sum refuses incomplete,
// duplicated and malformed results.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>

#include "common/jobline.h"
#include "helpers.h"
#include "perft/counter.h"
#include "tools.h"

using namespace perft;

namespace {

ProgramRun split(const std::vector<std::string> &args) { return runProgram(SPLIT_BINARY, args); }

struct PrintedJob {
  std::string id, fen, digest;
  uint64_t multiplicity;
  int depth;
};

// Reads the job lines, checking the four tab-separated fields, the ids
// 1..N of N and the split's digest, eight hexadecimal digits, the same on
// every line.
std::vector<PrintedJob> jobLines(const std::string &out) {
  std::vector<PrintedJob> jobs;
  std::vector<std::string> text = lines(out);
  for (size_t i = 0; i < text.size(); i++) {
    std::vector<std::string> f;
    std::stringstream fields(text[i]);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    unsigned long long id = 0, of = 0, multiplicity = 0;
    int depth = 0;
    char end, digest[9] = "";
    bool ok = f.size() == 4 && std::sscanf(f[0].c_str(), "%llu/%llu@%8[0-9a-f]%c", &id, &of, digest, &end) == 3 &&
              std::strlen(digest) == 8 && std::sscanf(f[1].c_str(), "%llu%c", &multiplicity, &end) == 1 &&
              std::sscanf(f[2].c_str(), "%d%c", &depth, &end) == 1 && !f[3].empty();
    EXPECT_TRUE(ok) << text[i];
    if (!ok) return {};
    EXPECT_EQ(id, i + 1);
    EXPECT_EQ(of, text.size());
    if (i > 0) {
      EXPECT_EQ(digest, jobs[0].digest) << text[i];
    }
    jobs.push_back({f[0], f[3], digest, multiplicity, depth});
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
  uint64_t count;      // published runPerft(depth)
  uint64_t sequences;  // published runPerft(split): the move sequences
};

}  // namespace

// The job line and the result line as written by hand, and the job line read
// back into the fields it was written from.
TEST(Split, JobAndResultLinesHaveTheirFormat) {
  JobLine job;
  job.id.number = 17, job.id.jobs = 400, job.id.digest = "3f9a2c1e";
  job.multiplicity = 2, job.depth = 5, job.fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
  std::string line = jobLineText(job);
  EXPECT_EQ(line, "17/400@3f9a2c1e\t2\t5\t4k3/8/8/8/8/8/8/4K3 w - - 0 1\n");
  JobLine back;
  std::string why;
  ASSERT_TRUE(readJobLine(line, back, why)) << why;
  EXPECT_EQ(jobLineText(back), line);
  EXPECT_EQ(resultLineText("17/400@3f9a2c1e", 2, 18446744073709551615ULL, 5),
            "17/400@3f9a2c1e 2 18446744073709551615 depth 5\n");
}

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
    std::vector<PrintedJob> jobs = jobLines(run.out);
    ASSERT_FALSE(jobs.empty());
    uint64_t multiplicities = 0;
    std::string results;
    for (auto job = jobs.rbegin(); job != jobs.rend(); job++) {
      EXPECT_EQ(job->depth, c.depth - c.split);
      multiplicities += job->multiplicity;
      setFen(job->fen);
      uint64_t leaves = testCounter().count(pos, job->depth).leaves;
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
    std::vector<PrintedJob> jobs = jobLines(run.out);
    auto found = std::find_if(jobs.begin(), jobs.end(), [&](const PrintedJob &j) { return j.fen == c.job; });
    ASSERT_NE(found, jobs.end()) << c.job << "\n" << run.out;
    EXPECT_EQ(found->multiplicity, c.multiplicity) << c.job;
    EXPECT_EQ(found->depth, c.depth - c.split);
    EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(), [&](const PrintedJob &j) { return j.fen == c.job; }), 1);
  }
}

TEST(Split, SumRefusesIncompleteDuplicatedAndMalformedResults) {
  struct Case {
    std::string results, message;
  } cases[] = {
      {"1/2 1 5\n2/2 1 5\n1/2 1 6\n", ":3: job 1 counted 6, but 5 at "},
      {"1/2 1 5\n2/2 1 5\n1/2 2 5\n", ":3: job 1 has multiplicity 2, but 1 at "},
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
      // A line cut short: its count may have lost digits.
      {"1/2 1 400 depth 2\n2/2 1 4", ":2: the last line has no line end (the file was cut short)"},
      {"1/2 1 5 depth 2\n2/2 1 5\n", ":2: a result without \"depth D\", but "},
      {"1/2 1 5\n2/2 1 5 depth 2\n", ":2: a result that names its depth, but "},
      {"1/2@0123abcd 1 5\n2/2 1 5\n", ":2: a result that names no split, but "},
      {"1/2 1 5\n2/2@0123abcd 1 5\n", ":2: a result of split @0123abcd, but "},
      {"1/2@0123abcd 1 5\n2/2@0123abce 1 5\n", ":2: a result of split @0123abce, but "},
      {"1/2@0123abcd 1 5\n1/2@0123abcd 1 5\n2/2 1 5\n", ":3: a result that names no split"},
      // A worker's line without a count names the split all the same.
      {"1/1 1\n1/33 1 5\n", ":2: result of a split into 33 jobs, but "},
      {"1/2@0123abcd 1\n2/2@0123abce 1 5 depth 3\n", ":2: a result of split @0123abce, but "},
      {"1/2@0123abc 1 5\n", "\"1/2@0123abc\" is not ID/JOBS@DIGEST"},
      {"1/2@0123ABCD 1 5\n", "\"1/2@0123ABCD\" is not ID/JOBS@DIGEST"},
      // Missing results beside a malformed line: the malformed line decides.
      {"1/3 1 5\n2/3 1 x\n", "2 of 3 results are missing: jobs 2 3"},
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
      {{"# results\n\n2/2 3 10 depth 4\n1/2 1 5 depth 4\n"}, "35"},
      {{"2/2@0123abcd 3 10\n1/2@0123abcd 1 5\n"}, "35"},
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
    std::vector<PrintedJob> jobs = jobLines(run.out);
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
    for (const PrintedJob &job : jobLines(run.out)) {
      setFen(job.fen);
      uint64_t leaves = testCounter().count(pos, job.depth).leaves;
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

namespace {

// The job lines of a split, in a file, with the start position's depth 5
// (4 under the sanitizers) as jobs two plies down: 400 jobs.
struct StartJobs {
  int depth = bySanitizers<int>(4, 5);
  uint64_t count = depth == 4 ? 197281 : 4865609;  // published runPerft(depth)
  ProgramRun run = split({std::to_string(depth), "2", START_FEN});
  TempFile file{run.out};
  std::vector<std::string> text = lines(run.out);
};

// The result lines of the jobs given, counted by perft --job workers.
std::string resultsOf(const std::string &jobLinesText) {
  TempFile jobs(jobLinesText);
  ProgramRun run = runShell("cat " + jobs.path + " | " + XARGS_WORKERS);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The lines of text whose first field (up to a blank or a tab) is not one of ids.
std::string withoutJobs(const std::string &text, const std::set<std::string> &ids) {
  std::string kept;
  for (const std::string &line : lines(text))
    if (!ids.count(line.substr(0, line.find_first_of(" \t")))) kept += line + "\n";
  return kept;
}

}  // namespace

// Every job line and result names its split: the digest is FNV-1a of the root
// position as read, the depth, the split size and the castling rules (the
// start position's 7 2 worked out by hand from that definition), and it
// differs whenever any of them does.
TEST(Split, JobLinesAndTheirResultsNameTheirSplit) {
  std::vector<std::vector<std::string>> splits = {
      {"7", "2", START_FEN},
      {"6", "2", START_FEN},
      {"7", "3", START_FEN},
      {"7", "2", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"--chess960", "7", "2", START_FEN},
  };
  std::set<std::string> digests;
  for (const auto &args : splits) {
    std::vector<PrintedJob> jobs = jobLines(split(args).out);
    ASSERT_FALSE(jobs.empty());
    digests.insert(jobs[0].digest);
  }
  EXPECT_EQ(digests.size(), splits.size());
  std::vector<PrintedJob> jobs = jobLines(split({"7", "2", START_FEN}).out);
  ASSERT_EQ(jobs.size(), 400u);
  EXPECT_EQ(jobs[0].id, "1/400@a926a1c1");
  // The position as read: the same position in other words is the same split.
  EXPECT_EQ(jobLines(split({"7", "2", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-"}).out)[0].digest,
            "a926a1c1");
  ProgramRun job = runProgram(PERFT_BINARY, {"--job", "1/400@a926a1c1", "1", "3", START_FEN});
  EXPECT_EQ(job.out, "1/400@a926a1c1 1 8902 depth 3\n") << job.err;
  ProgramRun bad = runProgram(PERFT_BINARY, {"--job", "1/400@a926a1c", "1", "3", START_FEN});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("\"1/400@a926a1c\" is not ID/JOBS@DIGEST"), std::string::npos) << bad.err;
}

// The issue's two ways to a wrong total: a result file cut short, and the
// first ten jobs of one split beside the last ten of another of as many jobs.
TEST(Split, SumRefusesAFileCutShortAndResultsOfAnotherSplit) {
  const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  ProgramRun start = split({"3", "1", START_FEN}), other = split({"3", "1", afterE4});
  ASSERT_EQ(jobLines(start.out).size(), 20u);
  ASSERT_EQ(jobLines(other.out).size(), 20u);
  TempFile startResults(resultsOf(start.out)), otherResults(resultsOf(other.out));
  // perft 3 of the start position; perft 4 below 1.e4.
  EXPECT_EQ(split({"--sum", startResults.path}).out, "8902\n");
  EXPECT_EQ(split({"--sum", otherResults.path}).out, "13160\n");
  std::vector<std::string> a = lines(start.out), b = lines(other.out);
  std::string firstTen, lastTen;
  for (int i = 0; i < 10; i++) firstTen += a[i] + "\n";
  for (int i = 10; i < 20; i++) lastTen += b[i] + "\n";
  TempFile mixedResults(resultsOf(firstTen) + resultsOf(lastTen));
  ProgramRun sum = split({"--sum", mixedResults.path});
  EXPECT_EQ(sum.status, 1);
  EXPECT_EQ(sum.out, "");
  EXPECT_NE(sum.err.find(mixedResults.path + ":11: a result of split @" + jobLines(other.out)[0].digest +
                         ", but " + mixedResults.path + ":1 is of split @" + jobLines(start.out)[0].digest),
            std::string::npos)
      << sum.err;
  EXPECT_NE(sum.err.find("9 more result line(s) of other splits"), std::string::npos) << sum.err;

  std::string results = readFile(startResults.path);
  for (size_t cut : {1, 13}) {
    TempFile cutShort(results.substr(0, results.size() - cut));
    ProgramRun refused = split({"--sum", cutShort.path});
    EXPECT_EQ(refused.status, 1) << cut;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(":20: the last line has no line end (the file was cut short)"), std::string::npos)
        << refused.err;
  }
}

TEST(Split, SumExitsWithThreeWhenAllThatIsWrongIsResultsMissing) {
  std::string many;
  for (int i = 1; i <= 30; i++) many += std::to_string(i) + "/31 1 5\n";
  struct Case {
    std::string results;
    std::vector<std::string> messages;
  } cases[] = {
      {"1/3 1 5\n3/3 2 7\n", {"1 of 3 results are missing: job 2\n"}},
      {"1/2@0123abcd 1\n2/2@0123abcd 1 5\n",
       {":1: job 1's result has no count (did the worker fail?)", "1 of 2 results are missing: job 1\n"}},
      {"1/21 1 5\n", {"20 of 21 results are missing: jobs 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n"}},
      {many.substr(many.find('\n') + 1),
       {"2 of 31 results are missing: jobs 1 31\n"}},
      {"1/40 1 5\n", {"39 of 40 results are missing; perft-split --missing JOBS RESULTS... prints their job lines"}},
      {"# nothing but a comment\n\n", {"no result lines"}},
  };
  for (const Case &c : cases) {
    TempFile file(c.results);
    ProgramRun run = split({"--sum", file.path});
    EXPECT_EQ(run.status, 3) << c.results << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("results missing, no total printed"), std::string::npos) << run.err;
    for (const std::string &m : c.messages) EXPECT_NE(run.err.find(m), std::string::npos) << m << "\n" << run.err;
  }
}

// The rerun of what --missing lists completes the sum: jobs whose results
// are absent, whose worker failed, or whose line was cut short.
TEST(Split, MissingListsTheJobsToRunAgainAndTheirRerunCompletesTheSum) {
  StartJobs jobs;
  ASSERT_EQ(jobs.text.size(), 400u) << jobs.run.err;
  std::string all = resultsOf(jobs.run.out);
  auto idOf = [&](int n) { return jobs.text[n - 1].substr(0, jobs.text[n - 1].find('\t')); };
  std::string kept = withoutJobs(all, {idOf(5), idOf(17), idOf(33), idOf(250), idOf(400)});
  TempFile results(kept + idOf(250) + " 1\n"), cut(idOf(5) + " 1 4"), none("");
  ProgramRun missing = split({"--missing", jobs.file.path, results.path, cut.path});
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_EQ(missing.out, jobs.text[4] + "\n" + jobs.text[16] + "\n" + jobs.text[32] + "\n" + jobs.text[249] + "\n" +
                             jobs.text[399] + "\n");
  EXPECT_NE(missing.err.find("warning: " + cut.path + ":1: the last line has no line end"), std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("5 of 400 jobs without a usable result"), std::string::npos) << missing.err;
  EXPECT_EQ(split({"--sum", results.path}).status, 3);
  TempFile rerun(resultsOf(missing.out));
  ProgramRun sum = split({"--sum", results.path, rerun.path});
  EXPECT_EQ(sum.status, 0) << sum.err;
  EXPECT_EQ(sum.out, std::to_string(jobs.count) + "\n");
  // Nothing left to run; with no result at all, every job.
  EXPECT_EQ(split({"--missing", jobs.file.path, results.path, rerun.path}).out, "");
  EXPECT_EQ(split({"--missing", jobs.file.path, none.path}).out, jobs.run.out);
  // Job lines and results without the split's name, as older versions wrote them.
  std::regex digest("@[0-9a-f]{8}");
  TempFile oldJobs(std::regex_replace(jobs.run.out, digest, "")), oldResults(std::regex_replace(kept, digest, ""));
  ProgramRun old = split({"--missing", oldJobs.path, oldResults.path});
  EXPECT_EQ(old.status, 0) << old.err;
  EXPECT_EQ(lines(old.out).size(), 5u);
  EXPECT_EQ(lines(old.out)[0], std::regex_replace(jobs.text[4], digest, ""));
}

TEST(Split, MissingRefusesResultsThatContradictTheJobsOrEachOther) {
  StartJobs jobs;
  std::string first = lines(resultsOf(jobs.text[0] + "\n"))[0];  // "1/400@D 1 COUNT depth D"
  std::string id = first.substr(0, first.find(' '));
  std::string tail = first.substr(first.find(' ', first.find(' ') + 1));  // " COUNT depth D"
  TempFile other("1/400@0123abcd 1 5 depth 3\n"), noDigest("1/400" + first.substr(first.find(' ')) + "\n"),
      differ(first + "\n" + id + " 1 5 depth " + std::to_string(jobs.depth - 2) + "\n"),
      multiplicity(id + " 2" + tail + "\n"), depth(id + " 1 5 depth 9\n"), fewer("1/399@" + jobs.run.out.substr(6, 8) +
      " 1 5 depth 3\n"), badJobs("1/2\t1\t3\n"), jobsCut(jobs.text[0]);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{other.path}, 1, "the results (" + other.path + ":1) are of split @0123abcd, but the jobs ("},
      {{noDigest.path}, 1, "the results (" + noDigest.path + ":1) name no split, but the jobs ("},
      {{differ.path}, 1, ":2: job 1 counted 5, but "},
      {{multiplicity.path}, 1, "job 1 has multiplicity 1 at " + jobs.file.path + ":1, but 2 in the results"},
      {{depth.path}, 1, "the results (" + depth.path + ":1) are of depth 9, but the jobs ("},
      {{fewer.path}, 1, "are of a split into 399 jobs, but the jobs"},
      {{"/nonexistent/results"}, 2, "cannot read /nonexistent/results"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"--missing", jobs.file.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = split(args);
    EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
  }
  struct JobsCase {
    std::vector<std::string> args;
    int status;
    std::string message;
  } jobsCases[] = {
      {{"--missing", badJobs.path, other.path}, 1, badJobs.path + ":1: not a job line"},
      {{"--missing", jobsCut.path, other.path}, 1, jobsCut.path + ":1: the last line has no line end"},
      {{"--missing", "/nonexistent/jobs"}, 2, "cannot read /nonexistent/jobs"},
      {{"--missing"}, 2, "--missing needs JOBS"},
  };
  for (const JobsCase &c : jobsCases) {
    ProgramRun run = split(c.args);
    EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
  }
}

// --jobs N: the shallowest cut with at least N jobs, the distinct positions
// of each ply being known (from the start position 1, 20, 400 and 5362,
// OEIS A083276; Kiwipete's 48 moves, then 2038 positions).
TEST(Split, JobsOptionChoosesTheShallowestSplitWithThatManyJobs) {
  struct Case {
    std::vector<std::string> args;
    int depth, split;
    size_t jobs;
    std::string message;
  } cases[] = {
      {{"--jobs", "1", "5", START_FEN}, 5, 0, 1, "--jobs 1: the split is 0 plies, the shallowest with at least 1 job\n"},
      {{"--jobs", "20", "5", START_FEN}, 5, 1, 20, "the split is 1 plies, the shallowest with at least 20 jobs"},
      {{"--jobs=21", "5", START_FEN}, 5, 2, 400, "the split is 2 plies"},
      {{"5", "--jobs", "401", START_FEN}, 5, 3, 5362, "the split is 3 plies"},
      {{"--jobs", "6000", "4", START_FEN}, 4, 3, 5362, "the split is 3 plies, DEPTH - 1, which gives only 5362 jobs"},
      {{"--jobs", "49", "4", KIWIPETE}, 4, 2, 2038, "the split is 2 plies"},
      {{"--jobs", "5", "3", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"}, 3, 0, 1, "no move sequence is 1 plies long"},
  };
  for (const Case &c : cases) {
    ProgramRun run = split(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<PrintedJob> jobs = jobLines(run.out);
    EXPECT_EQ(jobs.size(), c.jobs) << c.message;
    if (!jobs.empty()) {
      EXPECT_EQ(jobs[0].depth, c.depth - c.split) << c.message;
    }
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  int depth = bySanitizers<int>(4, 5);
  ProgramRun summed = runShell("perft-split --jobs 21 " + std::to_string(depth) + " " + shellQuote(START_FEN) +
                               " | " + XARGS_WORKERS + " | perft-split --sum");
  EXPECT_EQ(summed.status, 0) << summed.err;
  EXPECT_EQ(summed.out, depth == 4 ? "197281\n" : "4865609\n");
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"--jobs", "0", "5", START_FEN}, {"--jobs", "x", "5", START_FEN}, {"5", START_FEN, "--jobs"},
           {"--jobs", "10", "5"}}) {
    ProgramRun refused = split(args);
    EXPECT_EQ(refused.status, 2) << args[1];
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("--jobs"), std::string::npos) << refused.err;
  }
}

// The start position's 96 million positions seven plies down need tens of
// GiB: foreseen from the plies before and refused at once, with the figures.
TEST(Split, ASplitBeyondTheMemoryIsRefusedBeforeItIsMade) {
  std::ifstream info("/proc/meminfo");
  std::string key;
  unsigned long long kib = 0;
  while (info >> key >> kib && key != "MemAvailable:") info.ignore(256, '\n');
  if (kib > (48ULL << 20)) GTEST_SKIP() << "more than 48 GiB available: the split would be made";
  ProgramRun run = split({"10", "7", START_FEN});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.err, m,
                                std::regex("a split 7 plies deep would have about ([0-9]+) jobs \\(72078 at 4 plies, "
                                           "13.4 times as many each ply further\\), which need about [0-9.]+ GiB, "
                                           "more than the [0-9.]+ [GM]iB of memory available; split fewer plies, "
                                           "or let --jobs N choose the split \\(")))
      << run.err;
  // Above the 96,400,068 distinct positions, and not by far.
  EXPECT_GT(std::stoull(m[1]), 96400068u);
  EXPECT_LT(std::stoull(m[1]), 2 * 96400068u);
#ifndef PERFT_SANITIZED
  // Under an address-space limit the foresight takes it into account, and
  // what it does not foresee (the results' table of --sum) is an error, not
  // an abort. The sanitizers reserve more address space than any such limit.
  ProgramRun limited = runShell("ulimit -v 250000; perft-split 8 5 " + shellQuote(START_FEN));
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("a split 5 plies deep would have about"), std::string::npos) << limited.err;
  ProgramRun sum = runShell("awk 'BEGIN { for (i = 1; i <= 3000000; i++) printf \"%d/3000000 1 5\\n\", i }' | "
                            "(ulimit -v 150000; perft-split --sum)");
  EXPECT_EQ(sum.status, 1);
  EXPECT_EQ(sum.out, "");
  EXPECT_NE(sum.err.find("perft-split: out of memory"), std::string::npos) << sum.err;
#endif
}

// perft --job on threads prints the line of the run on one thread.
TEST(Split, JobCountsOnThreadsWithTheSameResultLine) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--job", "3/7@0123abcd", "2", "5", START_FEN, "--threads", "2", "--hash", "16"},
       "3/7@0123abcd 2 4865609 depth 5\n"},
      {{"--job", "--threads=all", "1/1", "1", "4", KIWIPETE}, "1/1 1 4085603 depth 4\n"},
      {{"--job", "1/1", "1", "--hash=8", "4", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "--threads", "3"},
       "1/1 1 43238 depth 4\n"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runProgram(PERFT_BINARY, c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << run.err;
  }
}

namespace {

ProgramRun runPerft(const std::vector<std::string> &args) { return runProgram(PERFT_BINARY, args); }

// The names in a folder, "." and ".." left out.
std::set<std::string> folderNames(const std::string &path) {
  std::set<std::string> names;
  if (DIR *dir = opendir(path.c_str())) {
    while (dirent *e = readdir(dir))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
    closedir(dir);
  }
  return names;
}

// A folder removed, with what it holds, when the test ends.
struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/perft-folder-XXXXXX";
    path = mkdtemp(name) ? name : "";
  }
  ~TempFolder() {
    for (const std::string &n : folderNames(path)) unlink((path + "/" + n).c_str());
    rmdir(path.c_str());
  }
};

}  // namespace

// --job-file FILE INDEX [COUNT]: tasks of 150 lines each sum to the
// published count, the last one shorter; one line is the job of that line.
TEST(Split, JobFileCountsItsLinesAndTheirResultsSumToThePublishedCount) {
  StartJobs jobs;
  ASSERT_EQ(jobs.text.size(), 400u);
  std::string results;
  for (int first : {1, 151, 301}) {
    ProgramRun task = runPerft({"--job-file", jobs.file.path, std::to_string(first), "150", "--threads", "2"});
    EXPECT_EQ(task.status, 0) << task.err;
    std::vector<std::string> out = lines(task.out);
    ASSERT_EQ(out.size(), first == 301 ? 100u : 150u);
    for (size_t i = 0; i < out.size(); i++)
      EXPECT_EQ(out[i].substr(0, out[i].find(' ')), jobs.text[first - 1 + i].substr(0, jobs.text[first - 1 + i].find('\t')));
    results += task.out;
  }
  TempFile file(results);
  EXPECT_EQ(split({"--sum", file.path}).out, std::to_string(jobs.count) + "\n");
  ProgramRun one = runPerft({"--job-file", jobs.file.path, "17"});
  PrintedJob job = jobLines(jobs.run.out)[16];
  setFen(job.fen);
  EXPECT_EQ(one.out, job.id + " 1 " + std::to_string(testCounter().count(pos, job.depth).leaves) + " depth " +
                         std::to_string(job.depth) + "\n");
}

// One task over the jobs of two Chess960 positions, one after the other:
// each job is counted under its own castling rules, not the last line's.
TEST(Split, JobFileCountsEachLineUnderItsOwnCastlingRules) {
  std::vector<EpdEntry> entries = readEpd(CHESS960_RANDOM);
  ASSERT_GE(entries.size(), 2u);
  std::string jobs[2];
  for (int i = 0; i < 2; i++) jobs[i] = split({"--chess960", "3", "1", entries[i].fen}).out;
  TempFile file(jobs[0] + jobs[1]);
  ProgramRun task = runPerft({"--job-file", file.path, "1", "1000"});
  EXPECT_EQ(task.status, 0) << task.err;
  std::vector<std::string> out = lines(task.out);
  size_t first = lines(jobs[0]).size();
  ASSERT_EQ(out.size(), first + lines(jobs[1]).size());
  for (int i = 0; i < 2; i++) {
    std::string part;
    for (size_t k = i ? first : 0; k < (i ? out.size() : first); k++) part += out[k] + "\n";
    TempFile results(part);
    EXPECT_EQ(split({"--sum", results.path}).out, std::to_string(entries[i].counts[2]) + "\n") << entries[i].fen;
  }
}

TEST(Split, JobFileRefusesLinesAndArgumentsItCannotCount) {
  StartJobs jobs;
  TempFile damaged(jobs.text[0] + "\n17/400 1 3\n"), cutShort(jobs.text[0] + "\n" + jobs.text[1]),
      badFen(jobs.text[0].substr(0, jobs.text[0].rfind('\t')) + "\t8/8/8/8/8/8/8/ppppppppp w - - 0 1\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{jobs.file.path, "401"}, "INDEX 401 is past the end of " + jobs.file.path + ", which has 400 lines"},
      {{jobs.file.path, "0"}, "INDEX \"0\" is not a line number"},
      {{jobs.file.path, "1", "0"}, "COUNT \"0\" is not a positive whole number"},
      {{jobs.file.path, "1", "2", "3"}, "FILE and INDEX are needed, and at most a COUNT after them"},
      {{jobs.file.path}, "FILE and INDEX are needed"},
      {{"/nonexistent/jobs", "1"}, "cannot read /nonexistent/jobs"},
      {{damaged.path, "1", "2"}, damaged.path + ":2: not a job line"},
      {{cutShort.path, "2"}, cutShort.path + ":2: the last line has no line end: the file was cut short"},
      {{badFen.path, "1"}, badFen.path + ":1: invalid FEN"},
      {{jobs.file.path, "1", "--frobnicate"}, "unknown option --frobnicate"},
      {{jobs.file.path, "1", "--output"}, "--output needs a value"},
      {{jobs.file.path, "1", "--threads", "many"}, "--threads many: not a thread count"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"--job-file"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runPerft(args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("perft --job-file: " + c.message), std::string::npos) << c.message << "\n" << run.err;
  }
  // The damaged line outside the range is not read as a job.
  EXPECT_EQ(runPerft({"--job-file", damaged.path, "1"}).status, 0);
}

// --output FILE: the file appears, with the lines standard output would
// have had, only when every line is counted; a task stopped before leaves
// nothing in the folder.
TEST(Split, OutputFileAppearsOnlyWhenEveryLineIsCounted) {
  StartJobs jobs;
  TempFolder folder;
  std::string target = folder.path + "/results.txt";
  ProgramRun plain = runPerft({"--job-file", jobs.file.path, "3", "4"});
  ProgramRun written = runShell("umask 022; perft --job-file " + jobs.file.path + " 3 4 --output " + target);
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(lines(plain.out).size(), 4u);
  EXPECT_EQ(readFile(target), plain.out);
  EXPECT_EQ(folderNames(folder.path), std::set<std::string>{"results.txt"});
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // perft --job too, replacing the file.
  ProgramRun job = runPerft({"--job", "1/1", "1", "3", START_FEN, "--output", target});
  EXPECT_EQ(job.status, 0) << job.err;
  EXPECT_EQ(readFile(target), "1/1 1 8902 depth 3\n");
  EXPECT_EQ(folderNames(folder.path).size(), 1u);
  ProgramRun nowhere = runPerft({"--job", "1/1", "1", "3", START_FEN, "--output", "/nonexistent/folder/results.txt"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("cannot create a file in /nonexistent/folder/"), std::string::npos) << nowhere.err;
  ProgramRun folderTarget = runPerft({"--job", "1/1", "1", "3", START_FEN, "--output", folder.path});
  EXPECT_EQ(folderTarget.status, 1);
  EXPECT_NE(folderTarget.err.find("is a folder, not a file name"), std::string::npos) << folderTarget.err;
  // A pipe (as /dev/null or /dev/stdout would be a device) is not replaced.
  std::string pipe = folder.path + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  ProgramRun pipeTarget = runPerft({"--job", "1/1", "1", "3", START_FEN, "--output", pipe});
  EXPECT_EQ(pipeTarget.status, 1);
  EXPECT_EQ(pipeTarget.err, "perft --job: " + pipe + " is not a regular file, and the results are renamed onto their file\n");
  ASSERT_EQ(stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  unlink(pipe.c_str());

  // Twenty jobs of seven plies: seconds of counting, stopped by SIGTERM once
  // the file aside exists.
  unlink(target.c_str());
  TempFile deep(split({"8", "1", START_FEN}).out);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(PERFT_BINARY, PERFT_BINARY, "--job-file", deep.path.c_str(), "1", "20", "--output", target.c_str(),
          (char *)nullptr);
    _exit(127);
  }
  bool aside = false;
  for (int i = 0; i < 1000 && !aside; i++) {
    for (const std::string &n : folderNames(folder.path)) aside = aside || startsWith(n, ".results.txt.");
    if (!aside) usleep(10000);
  }
  EXPECT_TRUE(aside);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(folderNames(folder.path), std::set<std::string>{});
}
