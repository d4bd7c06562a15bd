// perft-suite FILE: checks the counts listed in an EPD file ("FEN ;D1 20 ;D2
// 400 ...") in worker processes, and fails loudly, with the divide of the
// mismatching depth, when one differs.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/report.h"
#include "driver/startup.h"
#include "driver/toolargs.h"
#include "perft/divide.h"
#include "perft/perft.h"
#include "position/fen.h"
#include "position/position.h"

namespace {

// Checks the whole input first, then counts the positions in forked processes and compares the
// results with the listed values. The parent sends an entry's index down a worker's command pipe;
// the child, which inherited entries and tables through the fork, runs countEntry and answers in
// text lines, which takeLine gathers into the outcome of the same index. The poll loop in main
// hands each worker one position at a time, the next when "E" arrives, and replaces a worker that
// ended while positions wait. The entries must therefore be complete before the first fork and
// keep their order afterwards.
const char *USAGE =
    "usage: perft-suite FILE [--depth N] [--max-nodes N] [--jobs N] [--json]\n"
    "\n"
    "Checks the perft counts listed in FILE, one position per line:\n"
    "  FEN ;D1 20 ;D2 400 ;D3 8902\n"
    "(blank lines and lines starting with # are skipped; the FEN has 4 to 6\n"
    "fields). Every listed count is checked unless limited:\n"
    "  --depth N      only the counts of depths 1..N\n"
    "  --max-nodes N  only up to the deepest listed count that is at most N\n"
    "  --jobs N       worker processes (default: the number of cores)\n"
    "  --json         one JSON report on standard output instead of the text\n"
    "One line per position as it finishes (ok / FAIL, depths checked, time);\n"
    "a mismatch shows the depth, the expected and the counted value, and the\n"
    "count below each root move at the shallowest mismatching depth. A\n"
    "progress line goes to standard error when it is a terminal.\n"
    "\n"
    "Exit status: 0 every count matches; 1 a count differs or a position could\n"
    "not be counted; 2 unusable arguments or input (nothing is counted).\n";

// ---- input --------------------------------------------------------------

struct Entry {
  int line;
  std::string fen;
  // Indexed by depth and meaningful only where listed is true: 0 is a possible count, so it cannot
  // stand for a missing one.
  uint64_t expected[MAX_DEPTH + 1];
  bool listed[MAX_DEPTH + 1];
  std::vector<int> depths;  // the depths to check, ascending
  uint64_t cost;            // the expected leaves of those depths, to start big positions first
};

struct Options {
  const char *path = nullptr;
  int depth = MAX_DEPTH;
  // The largest value stands for no limit, and chooseDepths tests for it.
  uint64_t maxNodes = UINT64_MAX;
  // 0 means not given, as --jobs itself accepts nothing below 1; main then puts in defaultJobs().
  int jobs = 0;
  bool json = false;
};

// The index of an entry is also its task number in the pipes and its place in outcomes.
std::vector<Entry> entries;

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r\n\v\f");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(a, b - a + 1);
}

std::string clip(const std::string &s) { return s.size() > 40 ? s.substr(0, 40) + "..." : s; }

// Fills e from one line; on failure says why.
bool parseLine(const std::string &text, Entry &e, std::string &why) {
  // The FEN and the numbers are passed on as C strings, which would end at the NUL and hide
  // whatever follows it.
  if (text.find('\0') != std::string::npos) {
    why = "it contains a NUL byte";
    return false;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // "FEN ;D1 20 ;D2 400" gives three parts, the first of them the FEN. A semicolon at the end of
  // the line leaves an empty last part, which is refused below as a field.
  for (size_t semi; (semi = text.find(';', start)) != std::string::npos; start = semi + 1)
    parts.push_back(text.substr(start, semi - start));
  parts.push_back(text.substr(start));

  e.fen = trim(parts[0]);
  // Entry gives these arrays no initial values, so every depth is reset before the fields are
  // read.
  for (int d = 0; d <= MAX_DEPTH; d++) e.listed[d] = false, e.expected[d] = 0;
  size_t fields = words(e.fen).size();
  if (fields == 0) {
    why = "no FEN before the first \";\"";
    return false;
  }
  // Fewer fields is a damaged FEN, more a missing ";" before a count.
  if (fields < 4 || fields > 6) {
    why = "the FEN \"" + clip(e.fen) + "\" has " + std::to_string(fields) + " fields, not 4 to 6";
    return false;
  }
  if (parts.size() == 1) {
    why = "no \";Dn count\" field";
    return false;
  }
  for (size_t i = 1; i < parts.size(); i++) {
    std::string field = trim(parts[i]);
    std::vector<std::string> w = words(field);
    int depth;
    uint64_t count;
    // The tests run from left to right, so w[0] and w[1] are touched only when both exist. "D3
    // 8902" sets depth to 3 and count to 8902.
    if (w.size() != 2 || w[0].size() < 2 || w[0][0] != 'D' || !readBounded(w[0].c_str() + 1, 1, MAX_DEPTH, &depth) ||
        !readUnsigned(w[1].c_str(), &count)) {
      why = "the field \"" + clip(field) + "\" is not \"Dn count\" with n from 1 to 32 and a count below 2^64";
      return false;
    }
    if (e.listed[depth]) {
      why = "depth " + std::to_string(depth) + " is listed twice";
      return false;
    }
    e.listed[depth] = true;
    e.expected[depth] = count;
  }
  // Besides checking the FEN, this leaves its position in the globals, where main has
  // describeIllegalPosition look at it right after this function returns.
  if (const char *error = parseFen(e.fen.c_str())) {
    why = std::string("invalid FEN: ") + error;
    return false;
  }
  return true;
}

void chooseDepths(Entry &e, const Options &o) {
  int limit = o.depth;
  if (o.maxNodes != UINT64_MAX) {
    int deepest = 0;
    // The deepest fitting depth counts, not the first that fails. With 20, 400 and 8902 listed and
    // a limit of 500, deepest becomes 2. A shallower count above the limit is still checked when a
    // deeper one fits, as counts need not grow with depth.
    for (int d = 1; d <= MAX_DEPTH; d++)
      if (e.listed[d] && e.expected[d] <= o.maxNodes) deepest = d;
    // When no listed count fits, deepest is 0, the entry gets no depths, and it is later reported
    // as skipped.
    limit = std::min(limit, deepest);
  }
  e.cost = 0;
  for (int d = 1; d <= limit; d++) {
    if (!e.listed[d]) continue;
    e.depths.push_back(d);
    // A cost that overflows stays at the maximum. It only decides the starting order, so its exact
    // value does not matter there.
    if (__builtin_add_overflow(e.cost, e.expected[d], &e.cost)) e.cost = UINT64_MAX;
  }
}

// ---- the worker ---------------------------------------------------------
//
// A worker reads position indices from its command pipe and writes, for each,
// lines on its standard output (the result pipe): "C depth expected counted
// overflowed" per depth, "T ms", then on a mismatch "V depth" and one
// "M move count overflowed" per root move, and "E" at the end.

bool readFull(int fd, void *data, size_t size) {
  char *p = (char *)data;
  while (size) {
    // read may deliver fewer bytes than asked for, so the loop goes on until size bytes are there.
    // An interrupted call is repeated; end of file or an error gives false, which ends the worker.
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

void printDivide(int side, int depth) {
  std::printf("V %d\n", depth);
  // The counter may still hold what countEntry counted at this depth.
  plyCount[depth - 1] = 0;
  divide(side, depth, [](const RootCount &root) {
    std::printf("M ");
    printMove(root.move);
    std::printf(" %llu %d\n", (unsigned long long)root.count, root.overflowed ? 1 : 0);
    return true;
  });
}

void countEntry(const Entry &e) {
  uint64_t start = tickCount();
  // A fresh table per position: its counts then do not depend on which
  // positions this worker counted before, so a failure reproduces with perft.
  clearHashTable();
  // The reader sets no king square for a side without a king; zeroing them
  // counts such a position as a fresh perft process would.
  kingSquare[WHITE] = kingSquare[BLACK] = 0;
  parseFen(e.fen.c_str());
  int side = sideToMove;
  int firstBad = 0;
  for (int d : e.depths) {
    // Both globals keep their values between calls, so each depth clears them before perft and
    // reads them straight after.
    countOverflowed = false;
    plyCount[d - 1] = 0;
    perft(side, d, 0);
    bool overflowed = countOverflowed;
    uint64_t counted = plyCount[d - 1];
    std::printf("C %d %llu %llu %d\n", d, (unsigned long long)e.expected[d], (unsigned long long)counted,
                overflowed ? 1 : 0);
    // The depths ascend, so the first one that fails is the shallowest, and only that one gets a
    // divide.
    if ((overflowed || counted != e.expected[d]) && !firstBad) firstBad = d;
  }
  std::printf("T %llu\n", (unsigned long long)(tickCount() - start));
  if (firstBad) printDivide(side, firstBad);
  std::printf("E\n");
  // Standard output is a pipe here and therefore fully buffered. Without the flush the parent
  // could wait for the "E" while this worker waits for its next index.
  std::fflush(stdout);
}

// Serves indices until the parent closes the command pipe. entries is the child's own copy from
// the time of the fork.
[[noreturn]] void workerLoop(int commands) {
  int index;
  while (readFull(commands, &index, sizeof index)) countEntry(entries[index]);
  std::fflush(stdout);
  // _exit skips the exit handlers and static destructors that the child inherited, so the buffered
  // output has to be flushed beforehand.
  _exit(0);
}

// ---- results ------------------------------------------------------------

struct Check {
  int depth;
  uint64_t expected, counted;
  bool overflowed;
  // A count that overflowed fails even if the value left in the counter happens to equal the
  // expected one.
  bool ok() const { return !overflowed && counted == expected; }
};

struct DivideLine {
  std::string move;
  uint64_t count;
  bool overflowed;
};

struct Outcome {
  // Set by finish. An entry still without it when the poll loop has ended is reported as not
  // counted.
  bool done = false;
  std::string error;  // set when the position could not be counted
  uint64_t ms = 0;
  std::vector<Check> checks;
  // 0 while no divide has arrived, as real depths start at 1.
  int divideDepth = 0;
  std::vector<DivideLine> divide;
  int mismatches() const {
    int n = 0;
    for (const Check &c : checks) n += !c.ok();
    return n;
  }
  // An error fails the position even when the checks that did arrive all match, because the worker
  // may have ended half way through. An entry with no depths has neither checks nor an error and
  // so passes.
  bool ok() const { return error.empty() && mismatches() == 0; }
};

std::vector<Outcome> outcomes;

// Reads one line of a worker; returns true on "E".
bool takeLine(const std::string &line, Outcome &o) {
  unsigned long long a, b, c;
  int depth, flag;
  char move[16];
  if (line == "E") return true;
  // These formats mirror the printf calls in countEntry and printDivide and must change together
  // with them. sscanf returns the number of values it converted, so a line is accepted only when
  // all of them were read.
  if (std::sscanf(line.c_str(), "C %d %llu %llu %d", &depth, &a, &b, &flag) == 4) {
    o.checks.push_back({depth, a, b, flag != 0});
  } else if (std::sscanf(line.c_str(), "T %llu", &a) == 1) {
    o.ms = a;
  } else if (std::sscanf(line.c_str(), "V %d", &depth) == 1) {
    o.divideDepth = depth;
  } else if (std::sscanf(line.c_str(), "M %15s %llu %d", move, &c, &flag) == 3) {
    o.divide.push_back({move, c, flag != 0});
  } else if (o.error.empty()) {
    // Only the first unreadable line is kept. Reading goes on up to "E", so that the worker's
    // later lines are not charged to the next position.
    o.error = "unreadable worker output: " + clip(line);
  }
  return false;
}

// Joins neighbouring depths into ranges: 1, 2, 3 and 5 become "D1-3,5". An empty list gives
// "none".
std::string depthText(const std::vector<int> &depths) {
  std::string s;
  for (size_t i = 0; i < depths.size();) {
    size_t j = i;
    while (j + 1 < depths.size() && depths[j + 1] == depths[j] + 1) j++;
    s += s.empty() ? 'D' : ',';
    s += std::to_string(depths[i]);
    if (j > i) {
      s += '-';
      s += std::to_string(depths[j]);
    }
    i = j + 1;
  }
  return s.empty() ? "none" : s;
}

void printOutcome(const Entry &e, const Outcome &o) {
  // The empty list is tested first, because ok() is also true for an entry that was never counted.
  const char *word = e.depths.empty() ? "skip" : o.ok() ? "ok" : "FAIL";
  std::printf("%-4s  line %-4d %-8s %8.3f s  %s\n", word, e.line, depthText(e.depths).c_str(), o.ms / 1000.0,
              e.fen.c_str());
  if (!o.error.empty()) std::printf("      %s\n", o.error.c_str());
  for (const Check &c : o.checks) {
    if (c.ok()) continue;
    if (c.overflowed)
      std::printf("      D%d: expected %llu, the count exceeds 18446744073709551615\n", c.depth,
                  (unsigned long long)c.expected);
    else
      std::printf("      D%d: expected %llu, counted %llu\n", c.depth, (unsigned long long)c.expected,
                  (unsigned long long)c.counted);
  }
  if (o.divideDepth) {
    std::printf("      divide at depth %d (%zu root moves):\n", o.divideDepth, o.divide.size());
    for (const DivideLine &d : o.divide) {
      if (d.overflowed) std::printf("        %s: exceeds 18446744073709551615\n", d.move.c_str());
      else std::printf("        %s: %llu\n", d.move.c_str(), (unsigned long long)d.count);
    }
  }
  // Shows the result at once even when standard output is a pipe or a file.
  std::fflush(stdout);
}

std::string jsonString(const std::string &s) {
  std::string out = "\"";
  // The unsigned type matters: as a signed char, a byte of a UTF-8 sequence would be negative,
  // pass the test for control characters and be escaped wrongly.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += (char)c;
    else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else out += (char)c;
  }
  return out + "\"";
}

struct Totals {
  int checked = 0, mismatches = 0, failedPositions = 0;
  uint64_t nodes = 0;
  bool nodesOverflowed = false;
};

Totals totals() {
  Totals t;
  for (const Outcome &o : outcomes) {
    // A position counts once here, however many of its depths differ; those are added up in
    // mismatches.
    t.failedPositions += !o.ok();
    t.mismatches += o.mismatches();
    t.checked += (int)o.checks.size();
    // After an overflow nodes holds a wrapped sum, so the flag stays set and both reports leave
    // the number out.
    for (const Check &c : o.checks)
      if (c.overflowed || __builtin_add_overflow(t.nodes, c.counted, &t.nodes)) t.nodesOverflowed = true;
  }
  return t;
}

void printJson(const Options &opt, double seconds) {
  Totals t = totals();
  std::string s = "{\n  \"file\": " + jsonString(opt.path) + ",\n  \"result\": \"" +
                  (t.failedPositions ? "fail" : "ok") + "\",\n  \"positions\": [";
  // Follows the order of the file, whereas the text lines appear in the order in which positions
  // finish.
  for (size_t i = 0; i < entries.size(); i++) {
    const Entry &e = entries[i];
    const Outcome &o = outcomes[i];
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", o.ms / 1000.0);
    s += std::string(i ? "," : "") + "\n    {\"line\": " + std::to_string(e.line) + ", \"fen\": " + jsonString(e.fen) +
         ", \"status\": \"" + (e.depths.empty() ? "skip" : o.ok() ? "ok" : "fail") + "\", \"seconds\": " + time +
         ",\n     \"checks\": [";
    for (size_t k = 0; k < o.checks.size(); k++) {
      const Check &c = o.checks[k];
      // A count that overflowed has no value to give, so null is written and "ok" is false.
      s += std::string(k ? ", " : "") + "{\"depth\": " + std::to_string(c.depth) +
           ", \"expected\": " + std::to_string(c.expected) +
           ", \"counted\": " + (c.overflowed ? std::string("null") : std::to_string(c.counted)) +
           ", \"ok\": " + (c.ok() ? "true" : "false") + "}";
    }
    s += "]";
    if (!o.error.empty()) s += ",\n     \"error\": " + jsonString(o.error);
    if (o.divideDepth) {
      s += ",\n     \"divide\": {\"depth\": " + std::to_string(o.divideDepth) + ", \"moves\": [";
      for (size_t k = 0; k < o.divide.size(); k++) {
        const DivideLine &d = o.divide[k];
        s += std::string(k ? ", " : "") + "{\"move\": " + jsonString(d.move) +
             ", \"count\": " + (d.overflowed ? std::string("null") : std::to_string(d.count)) + "}";
      }
      s += "]}";
    }
    s += "}";
  }
  char tail[400];
  // The speed divides by at least 0.001 seconds, so a run too short for the clock does not divide
  // by zero.
  std::snprintf(tail, sizeof tail,
                "\n  ],\n  \"summary\": {\"positions\": %zu, \"counts_checked\": %d, \"mismatches\": %d, "
                "\"failed_positions\": %d, \"seconds\": %.3f, \"nodes\": %s, \"nodes_per_second\": %s}\n}\n",
                entries.size(), t.checked, t.mismatches, t.failedPositions, seconds,
                t.nodesOverflowed ? "null" : std::to_string(t.nodes).c_str(),
                t.nodesOverflowed ? "null" : std::to_string((uint64_t)(t.nodes / std::max(seconds, 1e-3))).c_str());
  s += tail;
  std::fputs(s.c_str(), stdout);
}

// ---- the pool -----------------------------------------------------------

struct Worker {
  pid_t pid = -1;
  // -1 marks an end that is closed. commands is closed first, when no work is left, and results
  // only once the worker's end of file was read or at the final clean-up.
  int commands = -1, results = -1;
  // The entry being counted, or -1 when the worker has none. If it is still set at end of file,
  // that position was not completed.
  int task = -1;
  // Holds the bytes after the last newline, since one read can end in the middle of a line.
  std::string buffer;
};

std::vector<Worker> workers;

bool spawn(Worker &w) {
  int command[2], result[2];
  // One pipe for each direction. If the second cannot be made, the first is closed again, so that
  // a failed start leaves no descriptors behind.
  if (pipe(command) != 0) return false;
  if (pipe(result) != 0) {
    close(command[0]);
    close(command[1]);
    return false;
  }
  // Buffered output would otherwise be written again by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {command[0], command[1], result[0], result[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // The other workers' pipe ends must not stay open here, or their
    // end-of-file would never be seen.
    for (Worker &other : workers) {
      if (other.commands >= 0) close(other.commands);
      if (other.results >= 0) close(other.results);
    }
    // Each process closes the ends it does not use. If the child kept the writing end of its own
    // command pipe, its read would never report end of file and it would never stop.
    close(command[1]);
    close(result[0]);
    // From here on, whatever the counting code prints goes to the parent through the result pipe.
    dup2(result[1], 1);
    close(result[1]);
    // This call does not return, which keeps the child out of the parent's code below.
    workerLoop(command[0]);
  }
  close(command[0]);
  close(result[1]);
  w = Worker();
  w.pid = pid;
  w.commands = command[1];
  w.results = result[0];
  return true;
}

int defaultJobs() {
  cpu_set_t set;
  // Counts the cores this process may run on, which can be fewer than the machine has. When the
  // call fails, the number of cores online is used.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// The messages go to standard error in both modes; with --json there is also a document on
// standard output, so that its reader still gets valid JSON.
int unusable(const Options &o, const std::vector<std::string> &messages) {
  for (const std::string &m : messages) std::fprintf(stderr, "perft-suite: %s\n", m.c_str());
  if (o.json) {
    std::string s = "{\n  \"file\": " + jsonString(o.path ? o.path : "") + ",\n  \"result\": \"unusable input\",\n  \"errors\": [";
    for (size_t i = 0; i < messages.size(); i++) s += std::string(i ? ", " : "") + jsonString(messages[i]);
    std::printf("%s]\n}\n", s.c_str());
  }
  return 2;
}

int usageError(const std::string &message) {
  std::fprintf(stderr, "perft-suite: %s\n(perft-suite --help shows the usage)\n", message.c_str());
  return 2;
}

double secondsSince(uint64_t start) { return (tickCount() - start) / 1000.0; }

}  // namespace

int main(int argc, char **argv) {
  Options opt;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (a == "--json") {
      opt.json = true;
      continue;
    }
    std::string name = a, value;
    size_t eq = a.find('=');
    // The comma expression cuts name off at the "=" and yields true. Without an "=", eq is npos
    // and substr keeps the whole text, so "--depth=5" and "--depth 5" both reach the block below
    // with the name "--depth".
    bool valued = a.rfind("--", 0) == 0 && (name = a.substr(0, eq), true) &&
                  (name == "--depth" || name == "--max-nodes" || name == "--jobs");
    if (valued) {
      if (eq != std::string::npos) value = a.substr(eq + 1);
      else if (i + 1 < argc) value = argv[++i];
      else return usageError(name + " needs a value");
      uint64_t v = 0;
      bool ok = name == "--depth"  ? readBounded(value.c_str(), 1, MAX_DEPTH, &opt.depth)
                : name == "--jobs" ? readBounded(value.c_str(), 1, 4096, &opt.jobs)
                                   : readUnsigned(value.c_str(), &v) && v > 0;
      if (name == "--max-nodes" && ok) opt.maxNodes = v;
      if (!ok)
        return usageError(name + " \"" + clip(value) + "\" is not " +
                          (name == "--depth" ? "a depth from 1 to 32"
                           : name == "--jobs" ? "a number of jobs from 1 to 4096"
                                              : "a positive whole number"));
      continue;
    }
    // A lone "-" passes this test and is taken as the name of a file, not as standard input.
    if (a.size() > 1 && a[0] == '-') return usageError("unknown option \"" + clip(a) + "\"");
    if (opt.path) return usageError("only one FILE is read");
    opt.path = argv[i];
  }
  if (!opt.path) return usageError("no FILE given");
  if (!opt.jobs) opt.jobs = defaultJobs();

  // Comes before the first parseFen and before any fork, so that every worker inherits the
  // finished tables.
  buildTables();

  FILE *in = std::fopen(opt.path, "r");
  if (!in) return unusable(opt, {std::string("cannot read ") + opt.path + ": " + std::strerror(errno)});
  std::vector<std::string> problems;
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  int lineNumber = 0;
  errno = 0;
  while ((length = getline(&buffer, &capacity, in)) >= 0) {
    lineNumber++;
    std::string line = trim(std::string(buffer, length));
    if (line.empty() || line[0] == '#') continue;
    Entry e;
    e.line = lineNumber;
    std::string why;
    // A bad line does not stop the reading, so one run reports all of them.
    if (!parseLine(line, e, why)) {
      problems.push_back(std::string(opt.path) + ":" + std::to_string(lineNumber) + ": malformed line: " + why);
      continue;
    }
    char illegal[256];
    describeIllegalPosition(illegal, sizeof illegal);
    if (illegal[0])
      std::fprintf(stderr, "perft-suite: %s:%d: warning: position outside the rules of chess: %s\n", opt.path,
                   lineNumber, illegal);
    chooseDepths(e, opt);
    entries.push_back(e);
  }
  int readErrno = errno;
  bool readFailed = std::ferror(in);
  std::free(buffer);
  std::fclose(in);
  if (readFailed) return unusable(opt, {std::string("cannot read ") + opt.path + ": " + std::strerror(readErrno)});
  if (!problems.empty()) {
    // The size is taken before this text is added, so it is the number of bad lines alone.
    problems.push_back(std::to_string(problems.size()) + " malformed line" + (problems.size() > 1 ? "s" : "") +
                       ", nothing counted");
    return unusable(opt, problems);
  }
  if (entries.empty()) return unusable(opt, {std::string("no positions in ") + opt.path});
  std::vector<int> order;
  // Entries without a depth to check never go to a worker; they are finished as skipped once the
  // pool has started.
  for (size_t i = 0; i < entries.size(); i++)
    if (!entries[i].depths.empty()) order.push_back((int)i);
  if (order.empty()) return unusable(opt, {"no listed count lies within --depth and --max-nodes, nothing to check"});
  // Longest first, so that the last position to start is a short one.
  std::stable_sort(order.begin(), order.end(), [](int a, int b) { return entries[a].cost > entries[b].cost; });

  // Writing to a worker that has died would otherwise end this process. With the signal ignored
  // the write fails instead, and assign deals with that.
  signal(SIGPIPE, SIG_IGN);
  outcomes.assign(entries.size(), Outcome());
  bool progress = isatty(2);
  uint64_t start = tickCount();
  size_t next = 0, finished = 0;
  int failedPositions = 0;

  auto finish = [&](int task) {
    Outcome &o = outcomes[task];
    o.done = true;
    finished++;
    failedPositions += !o.ok();
    // Wipes the progress line, so that the result does not start behind it on a shared terminal.
    if (progress) std::fprintf(stderr, "\r\033[K");
    if (!opt.json) printOutcome(entries[task], o);
  };
  // Gives w the next position in order. When none is left it closes the command pipe, and the
  // worker's loop ends on that end of file.
  auto assign = [&](Worker &w) {
    w.task = -1;
    if (next < order.size()) {
      int task = order[next++];
      if (write(w.commands, &task, sizeof task) == (ssize_t)sizeof task) {
        w.task = task;
        return;
      }
      next--;  // the worker is gone; its end-of-file hands the task on
    }
    close(w.commands);
    w.commands = -1;
  };

  // More workers than positions to count would have nothing to do.
  int poolSize = std::min((int)order.size(), opt.jobs);
  workers.reserve(poolSize);
  for (int i = 0; i < poolSize; i++) {
    Worker w;
    if (!spawn(w)) return unusable(opt, {std::string("cannot start a worker process: ") + std::strerror(errno)});
    workers.push_back(w);
    assign(workers.back());
  }
  // The distance from the first element is the index that finish needs.
  for (const Entry &e : entries)
    if (e.depths.empty()) finish((int)(&e - entries.data()));

  while (finished < entries.size()) {
    std::vector<pollfd> fds;
    // Workers with a closed result pipe are left out of fds, so positions in the two lists can
    // differ; owner leads back from one to the other.
    std::vector<size_t> owner;
    for (size_t i = 0; i < workers.size(); i++) {
      if (workers[i].results < 0) continue;
      fds.push_back({workers[i].results, POLLIN, 0});
      owner.push_back(i);
    }
    // No worker is left although positions are open, which happens when a replacement could not be
    // started. The rest are marked after the loop.
    if (fds.empty()) break;
    // With a progress line the wait ends after 200 ms, so that the time shown moves on; without
    // one it lasts until a worker sends something or ends.
    int ready = poll(fds.data(), fds.size(), progress ? 200 : -1);
    if (ready < 0 && errno != EINTR) break;
    // After an interrupted poll ready is -1 and the revents fields tell nothing, so the loop is
    // skipped and poll is called again.
    for (size_t k = 0; k < fds.size() && ready > 0; k++) {
      if (!fds[k].revents) continue;
      Worker &w = workers[owner[k]];
      char chunk[65536];
      ssize_t n = read(w.results, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        w.buffer.append(chunk, n);
        size_t end;
        while ((end = w.buffer.find('\n')) != std::string::npos) {
          std::string line = w.buffer.substr(0, end);
          w.buffer.erase(0, end + 1);
          // Lines that arrive while the worker has no task belong to no position and are dropped.
          if (w.task >= 0 && takeLine(line, outcomes[w.task])) {
            finish(w.task);
            assign(w);
          }
        }
        continue;
      }
      // End of file: the worker has ended, normally or not.
      close(w.results);
      w.results = -1;
      if (w.commands >= 0) close(w.commands);
      w.commands = -1;
      int status = 0;
      // Fetches the exit status for the message below and lets the system release the ended
      // process.
      waitpid(w.pid, &status, 0);
      // The "E" never came, so this position fails with the cause of the worker's end, and the
      // checks already received stay in its report. It is not given to another worker.
      if (w.task >= 0) {
        Outcome &o = outcomes[w.task];
        char why[96];
        if (WIFSIGNALED(status))
          std::snprintf(why, sizeof why, "the worker was killed by signal %d (%s) while counting this position",
                        WTERMSIG(status), strsignal(WTERMSIG(status)));
        else
          std::snprintf(why, sizeof why, "the worker ended (status %d) while counting this position",
                        WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        o.error = why;
        finish(w.task);
        w.task = -1;
      }
      // Also covers a worker that was gone before it could take a task: assign stepped next back,
      // so that position is still waiting here.
      if (next < order.size()) {
        Worker replacement;
        if (spawn(replacement)) {
          // The slot is reused with an empty buffer, so half a line from the dead worker cannot
          // run into the first line of the new one.
          w = replacement;
          assign(w);
        }
      }
    }
    if (progress && finished < entries.size())
      std::fprintf(stderr, "\r\033[Kperft-suite: %zu of %zu positions done, %d failed, %.1f s", finished,
                   entries.size(), failedPositions, secondsSince(start));
  }
  // The loop can end with the last "E" while workers are still on their way out, so their pipes
  // are closed and their ends awaited here.
  for (Worker &w : workers) {
    if (w.commands >= 0) close(w.commands);
    if (w.results >= 0) {
      close(w.results);
      waitpid(w.pid, nullptr, 0);
    }
  }
  if (progress) std::fprintf(stderr, "\r\033[K");

  double seconds = secondsSince(start);
  for (size_t i = 0; i < entries.size(); i++) {
    // Still open are the positions that no worker finished before the loop gave up. The error set
    // below makes them count as failed in the totals and in the exit status.
    if (outcomes[i].done) continue;
    outcomes[i].error = "not counted: no worker process could be started";
    if (!opt.json) printOutcome(entries[i], outcomes[i]);
  }
  Totals t = totals();
  if (opt.json) {
    printJson(opt, seconds);
  } else {
    std::printf("\n%zu positions, %d counts checked, %d mismatch%s", entries.size(), t.checked, t.mismatches,
                t.mismatches == 1 ? "" : "es");
    if (t.failedPositions) std::printf(", %d position%s failed", t.failedPositions, t.failedPositions == 1 ? "" : "s");
    if (t.nodesOverflowed)
      std::printf("\ntime %.3f s\n", seconds);
    else
      std::printf("\ntime %.3f s, %llu nodes, %llu nodes per second\n", seconds, (unsigned long long)t.nodes,
                  (unsigned long long)(t.nodes / std::max(seconds, 1e-3)));
  }
  std::fflush(stdout);
  return t.failedPositions ? 1 : 0;
}
