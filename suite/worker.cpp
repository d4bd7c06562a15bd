// The worker's counting and the reading of its lines.
#include "suite/worker.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "common/startup.h"
#include "common/toolargs.h"
#include "common/ucimove.h"
#include "common/printers.h"
#include "compare/engine.h"
#include "compare/process.h"
#include "compare/report.h"
#include "compare/search.h"
#include "common/countoptions.h"
#include "perft/counter.h"
#include "position/fen.h"
#include "position/fenwriter.h"
#include "position/position.h"

namespace perft {

namespace {

CountOptions counting;
bool progressLines;
// The worker's counts: on the threads of counting, set for each position it
// counts; on one thread for perft-compare's descent beside an engine.
Counter counter;

// With an engine to check: its command, kept for every position, and the
// form of the reports.
const EngineCommand *engineCommand;
bool jsonFindings;
std::unique_ptr<Engine> engine;

bool readFull(int fd, void *data, size_t size) {
  char *p = (char *)data;
  while (size) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

void printDivide(const Position &pos, int depth) {
  std::printf("V %d\n", depth);
  counter.divide(pos, depth, [&pos](const RootCount &root) {
    std::printf("M ");
    printMove(pos, root.move);
    std::printf(" %s %llu %d\n", uciText(pos, root.move).c_str(), (unsigned long long)root.count, root.overflowed ? 1 : 0);
    return true;
  });
}

void countEntry(const Entry &e, const FenReading &read) {
  uint64_t start = tickCount();
  Position pos = read.position;
  // A position outside the rules is counted on one thread (Counter::threadsFor).
  configureCounter(counter, counting);
  bool threaded = counter.threadsFor(pos) != 0, ready = counter.prepareNewPosition(pos, e.depths.back());
  if (!ready)
    std::printf("X the table of %llu MiB cannot be allocated\n", (unsigned long long)(counter.tableBytes() >> 20));
  int firstBad = 0;
  for (int d : e.depths) {
    if (!ready) break;
    CountRequest request;
    uint64_t depthStart = tickCount();
    if (progressLines && threaded)
      request.progress = [d, depthStart](const ParallelProgress &p) {
        std::printf("P %d %llu %llu %llu %llu\n", d, (unsigned long long)p.jobsDone, (unsigned long long)p.jobs,
                    (unsigned long long)p.leavesDone, (unsigned long long)(tickCount() - depthStart));
        std::fflush(stdout);
      };
    CountResult counted;
    try {
      counted = counter.count(pos, d, request);
    } catch (const ThreadsUnavailable &unavailable) {
      std::printf("X %s\n", unavailable.what());
      break;
    }
    std::printf("C %d %llu %llu %d\n", d, (unsigned long long)e.expected[d], (unsigned long long)counted.leaves,
                counted.overflowed ? 1 : 0);
    // The progress line names the depth under way.
    if (progressLines) std::fflush(stdout);
    if ((counted.overflowed || counted.leaves != e.expected[d]) && !firstBad) firstBad = d;
  }
  std::printf("T %llu\n", (unsigned long long)(tickCount() - start));
  if (firstBad) printDivide(pos, firstBad);
  std::printf("E\n");
  std::fflush(stdout);
}

// What print writes to standard output, kept in memory instead: perft-compare's
// report is printed, and here it becomes lines of the result pipe.
std::string captured(const std::function<void()> &print) {
  std::fflush(stdout);
  int file = memfd_create("perft-suite-report", 0), saved = dup(1);
  if (file < 0 || saved < 0 || dup2(file, 1) < 0) {
    for (int fd : {file, saved})
      if (fd >= 0) close(fd);
    return "the report could not be kept: " + std::string(std::strerror(errno)) + "\n";
  }
  print();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  char chunk[4096];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  close(file);
  return text;
}

// Each line of text as a line of the result pipe, after kind and a blank.
void printLines(char kind, const std::string &text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::printf("%c %s\n", kind, text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

// The engine could not be used: why and its last lines; the next position
// starts another.
void engineFailed(const std::string &failure, const std::vector<std::string> &last) {
  std::string why = "the engine could not be used: " + failure;
  std::replace(why.begin(), why.end(), '\n', ' ');
  std::printf("X %s\n", why.c_str());
  for (const std::string &line : last) printLines('L', line);
  engine.reset();
}

std::unique_ptr<Engine> startEngine() {
  // Each answer is waited for as perft-compare waits by default.
  WaitRules rules;
  return engineCommand->perftree ? perftreeEngine(engineCommand->command, rules)
                                 : uciEngine(engineCommand->command, rules);
}

// The engine's count of every depth of the entry, as the C lines of perft's
// own; at the shallowest that differs from the file, perft-compare's descent
// to the position and move where the engine goes wrong, and its report.
void askEngine(const Entry &e, const FenReading &read) {
  uint64_t start = tickCount();
  Position pos = read.position;
  // The engine is sent the position perft read, written out by perft: no text
  // of the file reaches it as it was typed.
  char fen[FEN_TEXT_SIZE];
  writeFen(pos, fen, sizeof fen);
  if (!engine) engine = startEngine();
  // A file may mix standard and Chess960 positions: each is asked, and its
  // descent made, in its own game.
  engine->playChess960(pos.castling->chess960);
  int firstBad = 0;
  uint64_t firstAnswer = 0;
  for (int d : e.depths) {
    EngineDivide answer;
    std::string failure;
    if (!engine->divide(fen, {}, pos, d, answer, failure)) {
      engineFailed(failure, engine->lastLines());
      break;
    }
    std::printf("C %d %llu %llu 0\n", d, (unsigned long long)e.expected[d], (unsigned long long)answer.total);
    if (answer.total != e.expected[d] && !firstBad) firstBad = d, firstAnswer = answer.total;
  }
  std::printf("T %llu\n", (unsigned long long)(tickCount() - start));
  if (firstBad && engine) {
    counter.prepareNewPosition(pos, firstBad);
    // The positions of the report keep the file's move counters.
    Finding f = findFault(*engine, pos, read.form, {}, firstBad, counter);
    f.stray = engine->strayLines();
    // The descent's first answer is perft's count: either the file differs
    // from both, or the engine answered the same question otherwise before.
    if (f.result == Finding::EQUAL) {
      std::string counted = std::to_string(f.path[0].ours);
      f.note = firstAnswer == f.path[0].ours
                   ? "perft counts " + counted + " too: the file's count, " + std::to_string(e.expected[firstBad]) +
                         ", is the one that differs"
                   : "asked again, the engine counted " + counted + ", as perft does, after " +
                         std::to_string(firstAnswer) + ": its answers to one question differ";
    }
    if (f.result == Finding::ENGINE_FAILED) {
      engineFailed(f.failure, f.lastLines);
    } else {
      CompareOptions report;
      report.perftree = engineCommand->perftree;
      report.commandText = engineCommand->text;
      report.depth = firstBad;
      report.fen = fen;
      report.json = jsonFindings;
      printLines('F', captured([&] { printReport(report, f); }));
    }
  }
  std::printf("E\n");
  std::fflush(stdout);
}

}  // namespace

void checkEngine(const EngineCommand &command, bool json) {
  engineCommand = &command;
  jsonFindings = json;
}

void countWithThreads(const CountOptions &options) { counting = options; }

void reportProgress(bool on) { progressLines = on; }

void workerLoop(int commands, const Entries &entries) {
  // The engine's process group ends with the worker (a stop signal, which is
  // how the suite ends its workers with an engine, or the parent's death).
  if (engineCommand) endChildrenOnStopSignals();
  std::set_new_handler(nullptr);
  int index;
  while (readFull(commands, &index, sizeof index)) {
    try {
      Entry e = entries[index];
      // Read again, quietly: its notes were said when the file was read.
      FenReading read = readFen(e.fen.c_str(), entries.reading);
      if (engineCommand) askEngine(e, read);
      else countEntry(e, read);
    } catch (const std::bad_alloc &) {
      // The position fails, and the worker is replaced: its memory is not to
      // be trusted further.
      std::printf("X not enough memory to count this position\n");
      std::fflush(stdout);
      _exit(1);
    }
  }
  engine.reset();
  std::fflush(stdout);
  _exit(0);
}

bool takeWorkerLine(const std::string &line, Outcome &o) {
  unsigned long long a, b, c, d;
  int depth, flag;
  char move[16], uci[16];
  if (line == "E") return true;
  if (std::sscanf(line.c_str(), "C %d %llu %llu %d", &depth, &a, &b, &flag) == 4) {
    o.checks.push_back({depth, a, b, flag != 0});
  } else if (line.rfind("X ", 0) == 0) {
    if (o.error.empty()) o.error = line.substr(2);
  } else if (line.rfind("L ", 0) == 0) {
    o.lastLines.push_back(line.substr(2));
  } else if (line.rfind("F ", 0) == 0) {
    o.finding.append(line, 2).push_back('\n');
  } else if (std::sscanf(line.c_str(), "P %d %llu %llu %llu %llu", &depth, &a, &b, &c, &d) == 5) {
    o.countingDepth = depth;
    o.counting = {a, b, c};
    o.countingMs = d;
  } else if (std::sscanf(line.c_str(), "T %llu", &a) == 1) {
    o.ms = a;
  } else if (std::sscanf(line.c_str(), "V %d", &depth) == 1) {
    o.divideDepth = depth;
  } else if (std::sscanf(line.c_str(), "M %15s %15s %llu %d", move, uci, &c, &flag) == 4) {
    o.divide.push_back({move, uci, c, flag != 0});
  } else if (o.error.empty()) {
    o.error = "unreadable worker output: " + clip(line);
  }
  return false;
}

}  // namespace perft
