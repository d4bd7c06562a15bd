// The statistics reports: one row per depth, or per root move, of all columns,
// as aligned text under a header line or as one JSON document.
#include "driver/statsmode.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/countoptions.h"
#include "common/json.h"
#include "common/output.h"
#include "common/printers.h"
#include "common/progress.h"
#include "common/startup.h"
#include "driver/modes.h"
#include "driver/options.h"
#include "movegen/generate.h"
#include "position/fen.h"
#include "perft/counter.h"

namespace perft {

namespace {

struct Row {
  std::string label;  // the depth, or the root move's text
  Stats stats;
  Move move = 0;  // in divide mode
};

int width(int column) { return std::max(12, (int)std::strlen(statsColumnNames[column])); }

// On a terminal the fifteen columns, 270 characters wide, would wrap: each row
// is a block of three lines of five columns, the moves', the checks' and the
// mates', in 98 characters.
constexpr int BLOCK_COLUMNS = 5, BLOCK_WIDTH = 17;
const char *const blockNames[2][BLOCK_COLUMNS] = {
    {"nodes", "captures", "en passant", "castles", "promotions"},
    {"direct", "discovered", "direct+discovered", "double discovered", "total"}};

void printHeader(bool divide, bool blocks) {
  if (blocks) {
    std::printf("%-8s", divide ? "move" : "depth");
    for (const char *name : blockNames[0]) std::printf(" %*s", BLOCK_WIDTH, name);
    std::printf("\n%-8s", "");
    for (const char *name : blockNames[1]) std::printf(" %*s", BLOCK_WIDTH, name);
    std::printf("\n");
    return;
  }
  std::printf(divide ? "%-7s" : "%5s", divide ? "move" : "depth");
  for (int c = 0; c < STATS_COLUMNS; c++) std::printf(" %*s", width(c), statsColumnNames[c]);
  std::printf("\n");
}

// Each row is written as soon as it is counted; false when it could not be.
bool printRow(const Row &row, bool divide, bool blocks) {
  uint64_t values[STATS_COLUMNS];
  statsColumns(row.stats, values);
  if (blocks) {
    const char *labels[3] = {row.label.c_str(), "  checks", "  mates"};
    std::printf("\n");
    for (int line = 0; line < 3; line++) {
      std::printf("%-8s", labels[line]);
      for (int c = 0; c < BLOCK_COLUMNS; c++)
        std::printf(" %*llu", BLOCK_WIDTH, (unsigned long long)values[line * BLOCK_COLUMNS + c]);
      std::printf("\n");
    }
    return flushOutput("perft");
  }
  std::printf(divide ? "%-7s" : "%5s", row.label.c_str());
  for (int c = 0; c < STATS_COLUMNS; c++) std::printf(" %*llu", width(c), (unsigned long long)values[c]);
  std::printf("\n");
  return flushOutput("perft");
}

// A void total is left out of the document, whose rows all stand.
void printJson(const char *fen, int depth, bool divide, const std::vector<Row> &rows, const Total &total,
               uint64_t ms) {
  JsonWriter json;
  json.beginObject().key("fen").value(fen).key("depth").value(depth);
  json.key("mode").value(divide ? "divide" : "depths");
  json.newline(2).key(divide ? "moves" : "depths").beginArray();
  for (const Row &row : rows) {
    json.newline(4).beginObject();
    if (divide)
      json.key("move").value(row.label);
    else
      json.key("depth").value(std::stoi(row.label));
    uint64_t values[STATS_COLUMNS];
    statsColumns(row.stats, values);
    for (int c = 0; c < STATS_COLUMNS; c++) json.key(statsColumnNames[c]).value(values[c]);
    json.endObject();
  }
  json.newline(2).endArray();
  json.newline(2);
  if (!total.overflowed) json.key("nodes").value(total.nodes);
  json.key("milliseconds").value(ms);
  json.newline(0).endObject();
  std::printf("%s\n", json.text().c_str());
}

// Adds a row's leaves to total; false, with the message, when its count
// overflowed.
bool addRow(Total &total, const StatsResult &r) { return total.add(r.stats.nodes, r.overflowed); }

struct StatsArguments {
  int depth = 6;  // negative for a divide
  const char *fen = START_FEN;
  DriverOptions options;
};

// The command line read into a; the exit status when the run ends here, or -1.
int readStatsArguments(int argc, char **argv, StatsArguments &a) {
  int positional = 0;
  std::vector<char *> ignored;
  const char *depthText = nullptr;
  auto readPositional = [&](char *arg) {
    if (positional++ == 0) depthText = arg;
    else if (positional == 2) a.fen = arg;
    else ignored.push_back(arg);
  };
  if (auto refused = readDriverOptions(argc, argv, 0, OptionMode::STATS, a.options, readPositional))
    return refuseOption(refused->message);
  const char *usage = "perft --stats [--json] [DEPTH] [FEN]";
  if (int status = checkArgumentOrder(depthText, positional > 1 ? a.fen : nullptr, usage); status >= 0)
    return status;
  if (depthText)
    if (int status = readDepthArgument(depthText, a.depth); status >= 0) return status;
  warnIgnoredArguments(ignored, "after the FEN", QUOTE_THE_FEN);
  return -1;
}

// The table of the count: the shared one on threads, else the statistics'
// own; false, with the message, when it cannot be had.
bool prepareStatsTable(Counter &counter, const Position &pos, const CountOptions &count) {
  if (counter.threadsFor(pos)) return prepareSharedTable(counter, count, "perft");
  if (counter.prepareStats(pos)) return true;
  std::fprintf(stderr, "perft: out of memory: the statistics' table of %llu MiB cannot be allocated\n",
               (unsigned long long)(Counter::STATS_TABLE_BYTES >> 20));
  return false;
}

// One report's rows, counted, printed and kept for the JSON document; the
// counts show their progress as the plain count's do.
class StatsReport {
 public:
  StatsReport(Counter &statsCounter, const Position &position, bool divideRows, bool jsonOut)
      : counter(statsCounter), pos(position), threads(statsCounter.threadsFor(position)), divide(divideRows),
        json(jsonOut), blocks(!jsonOut && isatty(1)) {}

  void printHead() const {
    if (json) return;
    printBoard(pos);
    printHeader(divide, blocks);
  }

  // Counts the rows; false when one could not be counted or printed.
  bool count(int depth) {
    bool ok = divide ? countDivide(depth) : countDepths(depth);
    shown.reset();
    progress.reset();
    return ok;
  }

  Total total;
  std::vector<Row> rows;

 private:
  bool add(const Row &row, const StatsResult &r) {
    if (shown) shown->rootDone(r.stats.nodes);
    std::unique_lock<std::mutex> quiet = shown ? shown->hold() : std::unique_lock<std::mutex>();
    if (progress) progress->clear();
    if (!addRow(total, r)) return false;
    if (!json && !printRow(row, divide, blocks)) return false;
    rows.push_back(row);
    return true;
  }

  // A new progress line for the count of depth d; on threads, the request's
  // progress.
  CountRequest startProgress(int d) {
    progress = std::make_unique<CountProgress>();
    progress->depth = d;
    progress->divide = divide;
    CountRequest request;
    if (threads) request.progress = progress->sink();
    return request;
  }

  bool countDivide(int depth) {
    CountRequest request = startProgress(depth);
    if (threads) {
      progress->foresee = [this, depth] { return foreseeLeaves(counter, pos, depth); };
    } else {
      MoveList moves;
      generateMoves(pos, pos.sideToMove, moves);
      shown.emplace(*progress, (uint64_t)moves.size());
    }
    return counter.divideStats(pos, depth, [&](const RootStats &root) {
      char text[8];
      formatMove(pos, root.move, text);
      return add(Row{text, root.result.stats, root.move}, root.result);
    }, request);
  }

  bool countDepths(int depth) {
    bool ok = true;
    std::vector<uint64_t> counts;
    for (int d = 1; d <= depth && ok; d++) {
      CountRequest request = startProgress(d);
      progress->left.expectedLeaves = foreseenLeaves(counts, d);
      // On one thread, on a terminal, the line shows the root moves done.
      std::optional<RootMovesProgress> rootsShown;
      if (!threads && progress->line.onTerminal()) {
        rootsShown.emplace(*progress, 0);
        request.progress = [&rootsShown](const ParallelProgress &p) { rootsShown->partsDone(p); };
      }
      StatsResult r = counter.countStats(pos, d, request);
      rootsShown.reset();
      counts.push_back(r.stats.nodes);
      ok = add(Row{std::to_string(d), r.stats}, r);
    }
    return ok;
  }

  Counter &counter;
  const Position &pos;
  int threads;
  bool divide, json, blocks;
  std::unique_ptr<CountProgress> progress;
  std::optional<RootMovesProgress> shown;  // a divide's on one thread
};

}  // namespace

int runStats(int argc, char **argv, FenOptions reading) {
  StatsArguments a;
  if (int status = readStatsArguments(argc, argv, a); status >= 0) return status;
  bool divide = a.depth < 0;
  int depth = divide ? -a.depth : a.depth;

  buildTables();
  FenReading read = loadFenArgument(a.fen, reading, false);
  if (!read.ok()) return 1;
  Position pos = read.position;
  // As in the plain count, a position outside the rules is counted on one
  // thread with the table of its own, and so is a divide of depth 1, which
  // only classifies the root moves.
  Counter counter;
  if (!(divide && depth == 1)) configureCounter(counter, a.options.count);
  if (!prepareStatsTable(counter, pos, a.options.count)) return 1;

  StatsReport report(counter, pos, divide, a.options.json);
  report.printHead();
  uint64_t start = tickCount();
  if (!report.count(depth)) return finishOutput("perft", 1);
  uint64_t ms = tickCount() - start + 1;
  if (a.options.json) {
    printJson(a.fen, depth, divide, report.rows, report.total, ms);
    if (!report.total.printable()) return finishOutput("perft", 1);
  } else if (!printSummary(report.total, start)) {
    return finishOutput("perft", 1);
  }
  return finishOutput("perft", 0);
}

}  // namespace perft
