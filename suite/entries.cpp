// The suite's file: EPD lines or .perft blocks, each checked before anything
// is counted.
#include "suite/entries.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/lines.h"
#include "common/printable.h"
#include "common/startup.h"
#include "position/fen.h"
#include "suite/report.h"

namespace perft {

namespace {

// Without --max-nodes the limit is --depth alone. With it, the limit drops to the deepest listed
// depth whose expected count fits: for D1 20, D2 400, D3 8902 and --max-nodes 1000 the limit
// becomes 2, so depths is {1, 2} and cost 420. When nothing fits, depths stays empty and
// countingOrder leaves the entry out.
void chooseDepths(Entry &e, const Options &o) {
  int limit = o.depth;
  if (o.maxNodes != UINT64_MAX) {
    int deepest = 0;
    for (int d = 1; d <= MAX_DEPTH; d++)
      if (e.listed[d] && e.expected[d] <= o.maxNodes) deepest = d;
    limit = std::min(limit, deepest);
  }
  e.cost = 0;
  for (int d = 1; d <= limit; d++) {
    if (!e.listed[d]) continue;
    e.depths.push_back(d);
    // The builtin stores the wrapped sum, so the cost is pinned to the maximum instead; a huge
    // position then still sorts first rather than last.
    if (__builtin_add_overflow(e.cost, e.expected[d], &e.cost)) e.cost = UINT64_MAX;
  }
}

// Opens the suite's file, or standard input for "-"; the exit status when it
// cannot be read, or -1.
int openSuite(const Options &o, FILE *&in) {
  in = std::string(o.path) == "-" ? stdin : std::fopen(o.path, "r");
  if (in) return -1;
  std::string why = std::strerror(errno);
  // A bare name may have been meant as an installed suite.
  if (errno == ENOENT && !std::strchr(o.path, '/')) why += ", nor is it an installed suite (perft-suite --list)";
  return unusable(o, {std::string("cannot read ") + o.path + ": " + why});
}

// The first position's Chess960 note, and how many more were read so.
void printChess960Note(const std::string &first, int read, const std::string &name) {
  std::fprintf(stderr, "perft-suite: %s\n", printable(first).c_str());
  if (read > 1)
    std::fprintf(stderr, "perft-suite: note: %d more positions of %s are read as Chess960 in the same way\n",
                 read - 1, printable(name).c_str());
}

// The run refused for its malformed lines, the first `named` of them named.
int refuseMalformed(const Options &o, std::vector<std::string> &problems, size_t malformed, size_t named) {
  problems.push_back(std::to_string(malformed) + " malformed line" + (malformed > 1 ? "s" : "") +
                     (malformed > named ? " (the first " + std::to_string(named) + " named)" : "") +
                     ", nothing counted");
  return unusable(o, problems);
}

}  // namespace

int readEntries(const Options &o, Entries &entries) {
  bool isStdin = std::string(o.path) == "-";
  FILE *in = nullptr;
  if (int status = openSuite(o, in); status >= 0) return status;
  std::string name = isStdin ? "<stdin>" : o.path;
  std::vector<std::string> problems;
  // A file of nothing but malformed lines names the first ones only.
  constexpr size_t NAMED_PROBLEMS = 100;
  size_t malformed = 0;
  auto problem = [&](const std::string &message) {
    if (malformed++ < NAMED_PROBLEMS) problems.push_back(message);
  };
  entries.reading = o.reading;
  std::string readError;
  int lastLine = 0;
  // Said once for the file, with the first position's note: a file of
  // Chess960 positions in X-FEN would otherwise say it for every line.
  std::string firstChess960;
  int chess960Read = 0;
  // An entry's messages name the line of its FEN.
  SuiteReader reader(
      [&](int number, EpdLine &epd) {
        std::string where = name + ":" + std::to_string(number);
        Entry e;
        static_cast<EpdLine &>(e) = epd;
        e.line = number;
        FenReading read = loadPosition(e.fen.c_str(), o.reading, "perft-suite: " + where + ": ", false);
        if (!read.ok()) {
          problem(where + ": malformed line: invalid FEN: " + read.error);
          return;
        }
        if (const char *note = read.chess960Note(); note && !chess960Read++)
          firstChess960 = where + ": note: " + note;
        chooseDepths(e, o);
        entries.add(e);
      },
      [&](int number, const std::string &why) {
        problem(name + ":" + std::to_string(number) + ": malformed line: " + why);
      });
  bool read;
  try {
    read = forEachLine(
        in,
        [&](int number, const std::string &line) {
          lastLine = number;
          reader.take(number, line);
        },
        readError);
    if (read) reader.finish();
  } catch (const std::bad_alloc &) {
    if (!isStdin) std::fclose(in);
    // Nothing here may allocate: what was read is given back first.
    entries.clear();
    problems.clear();
    problems.shrink_to_fit();
    std::fprintf(stderr,
                 "perft-suite: %s: not enough memory to hold its positions (line %d was being read), nothing "
                 "counted; split the file\n",
                 name.c_str(), lastLine);
    return 1;
  }
  if (!isStdin) std::fclose(in);
  // A read that failed is never taken for the end of the file.
  if (!read) return unusable(o, {"cannot read " + name + ": " + readError + ", nothing counted"});
  if (chess960Read) printChess960Note(firstChess960, chess960Read, name);
  if (malformed) return refuseMalformed(o, problems, malformed, NAMED_PROBLEMS);
  if (!entries.size()) return unusable(o, {"no positions in " + name});
  return -1;
}

std::vector<int> countingOrder(const Entries &entries) {
  std::vector<int> order;
  for (size_t i = 0; i < entries.size(); i++)
    if (entries.hasDepths(i)) order.push_back((int)i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return entries.cost(a) > entries.cost(b); });
  return order;
}

}  // namespace perft
