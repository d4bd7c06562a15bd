// Fuzz target: arbitrary bytes through the program's own steps. An input that
// starts with "EPD\n" is a file for perft-suite's line, EPD and suite readers
// (EPD lines or .perft blocks), one
// that starts with "SUM\n" a file of results for perft-split --sum (and of job
// lines for their reader); otherwise
// the first line is the depth argument, the rest the FEN argument (no line: the depth alone,
// with the start position). Each input is read, checked, printed and counted
// shallowly, in both modes (per depth, and by the driver's divide mode, which
// must agree); each root move and the position are checked for consistency on
// the way. The tables are built once; the hash table keeps its entries between
// inputs, which cannot change a count since the probe key covers the whole
// position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "../position_state.h"
#include "common/epd.h"
#include "common/jobline.h"
#include "common/json.h"
#include "common/lines.h"
#include "common/startup.h"
#include "driver/modes.h"
#include "common/printers.h"
#include "movegen/count.h"
#include "movegen/generate.h"
#include "perft/counter.h"
#include "perft/perft.h"
#include "perft/walk.h"
#include "position/fen.h"
#include "split/results.h"

using namespace perft;

namespace {

void require(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The position each input is read into.
Position pos;

// The piece boards partition the occupied squares, the colour boards too, and
// the hash is that of the placement.
bool consistent() {
  if (pos.pieceBoards[NO_PIECE] || pos.pieceBoards[EMPTY]) return false;
  if (pos.colourBoards[WHITE] & pos.colourBoards[BLACK]) return false;
  if (pos.occupied != (pos.colourBoards[WHITE] | pos.colourBoards[BLACK])) return false;
  Bitboard all = 0;
  for (int code = 1; code < 8; code++) {
    if (all & pos.pieceBoards[code]) return false;
    all |= pos.pieceBoards[code];
  }
  if (all != pos.occupied) return false;
  return placementHash(pos) == pos.hashKey && pos.stateFlags >= 0 && pos.stateFlags < 1024;
}


// The hash table outlives the input, which a run of the program never sees.
// The counts below a position outside the rules depend on the path (a stale
// king square is not part of the probe key), and such a search can reach a
// placement within the rules with a stale king square: its entries would then
// give later inputs wrong counts. Those searches therefore run in a table
// generation of their own, and the next input in another.

// The bytes as a file, read through the programs' line reader.
void eachLine(const std::string &bytes, const std::function<void(int, const std::string &)> &take) {
  FILE *file = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
  if (!file) return;
  std::string why;
  bool read = forEachLine(file, take, why);
  std::fclose(file);
  require(read || why.find("is longer than") != std::string::npos, "only an overlong line stops the reading");
}

// Well-formed UTF-8 without control bytes: what a JSON string may hold.
bool jsonSafe(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
    if (c < 0x20 || n == 0 || i + n > s.size() || (n == 2 && c < 0xc2)) return false;
    for (size_t k = 1; k < n; k++)
      if (((unsigned char)s[i + k] & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Each line through the EPD reader: a line it takes has a FEN of 4 to 6
// fields and at least one count; any text as a JSON string is safe JSON.
void epdFile(const std::string &bytes) {
  eachLine(bytes, [](int, const std::string &line) {
    require(line.size() <= MAX_LINE_BYTES, "a line is bounded");
    require(jsonSafe(jsonString(line)), "a JSON string is valid JSON");
    std::string text = epdContent(line);
    if (text.empty()) return;
    EpdLine e;
    std::string why;
    if (!parseEpdLine(text, e, why)) {
      require(!why.empty(), "a refusal says why");
      return;
    }
    bool listed = false;
    for (int d = 1; d <= MAX_DEPTH; d++) listed = listed || e.listed[d];
    require(listed && !e.listed[0], "a line taken lists a count of depth 1 to 32");
    require(!e.fen.empty() && e.fen.find('\0') == std::string::npos, "a line taken has a FEN");
  });
}

// The whole text through the suite reader, in whichever form its first line
// gives: every entry it takes lists a count of depth 1 to 32 and names a line
// of the text, and every refusal says why.
void suiteFile(const std::string &bytes) {
  int lines = 0;
  SuiteReader reader(
      [&](int line, EpdLine &e) {
        bool listed = false;
        for (int d = 1; d <= MAX_DEPTH; d++) listed = listed || e.listed[d];
        require(listed && !e.listed[0], "an entry taken lists a count of depth 1 to 32");
        require(line >= 1 && line <= lines, "an entry names a line read");
      },
      [&](int line, const std::string &why) {
        require(!why.empty(), "a refusal says why");
        require(line >= 1 && line <= lines, "a refusal names a line read");
      });
  eachLine(bytes, [&](int number, const std::string &line) {
    lines = number;
    reader.take(number, line);
  });
  reader.finish();
}

// The lines as --sum reads them: a total is given only with no problem, and
// reading the same lines twice over changes nothing (repeats count once).
void sumFile(const std::string &bytes) {
  ResultSet once, twice;
  eachLine(bytes, [&](int number, const std::string &line) {
    once.take("f", number, line);
    twice.take("f", number, line);
    // The same lines as job lines (perft --job-file, --missing): what is read
    // is within bounds, and the id is written back as it reads.
    JobLine job;
    std::string why;
    if (readJobLine(line, job, why)) {
      require(job.id.number >= 1 && job.id.number <= job.id.jobs, "a job's id lies within its split");
      require(job.depth >= 1 && job.depth <= 32 && job.multiplicity >= 1 && !job.fen.empty(), "a job's fields");
      JobId again;
      require(readJobId(jobIdText(job.id), again, why) && jobIdText(again) == jobIdText(job.id),
              "a job's id reads back as written");
    } else {
      require(!why.empty(), "a refused job line says why");
    }
  });
  eachLine(bytes, [&](int number, const std::string &line) { twice.take("g", number, line); });
  Wide sum, sequences, sum2, sequences2;
  bool ok = once.total(sum, sequences);
  require(ok == once.problems().empty(), "a total exactly when nothing is refused");
  require(!ok || once.results() == once.jobs(), "a total has every job");
  bool ok2 = twice.total(sum2, sequences2);
  require(!ok || (ok2 && sum2 == sum && sequences2 == sequences), "repeated results count once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    buildTables();
    // The diagrams are printed, but nobody needs to read them.
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "stdout muted");
    return true;
  }();
  (void)ready;

  std::string bytes(reinterpret_cast<const char *>(data), size);
  if (bytes.rfind("EPD\n", 0) == 0) return epdFile(bytes.substr(4)), suiteFile(bytes.substr(4)), 0;
  if (bytes.rfind("SUM\n", 0) == 0) return sumFile(bytes.substr(4)), 0;
  // A command-line argument ends at its first NUL, whatever follows.
  size_t line = bytes.find('\n');
  std::string depthText = bytes.substr(0, line);
  std::string fen = line == std::string::npos ? START_FEN : bytes.substr(line + 1);

  int depth = 6;
  long long value;
  if (readDepth(depthText.c_str(), &value)) {
    if (value < -MAX_DEPTH || value > MAX_DEPTH) return 0;
    depth = (int)value;
  }
  bool divide = depth < 0;
  if (divide) depth = -depth;

  FenReading read = readFen(fen.c_str());
  if (!read.ok()) {
    require(read.error.size() < 160, "an error has a short text");
    return 0;
  }
  for (const FenNote &note : read.notes) require(!note.text.empty() && note.text.size() < 300, "a note has a short text");
  // A reading is the text's own: read again after another, it says the same.
  readFen("r3k2r/8/8/8/8/8/8/R3K2R x KQkqA - 0 1", {true});
  FenReading again = readFen(fen.c_str());
  require(again.notes.size() == read.notes.size(), "a text's notes are its own");
  for (size_t i = 0; i < read.notes.size(); i++)
    require(again.notes[i].kind == read.notes[i].kind && again.notes[i].text == read.notes[i].text,
            "a text's notes are its own");
  pos = read.position;
  require(consistent(), "the reader builds a consistent position");
  char problems[256];
  describeIllegalPosition(pos, problems, sizeof problems);
  require(std::strlen(problems) < sizeof problems, "the warning fits");
  bool legal = problems[0] == 0;
  // A colour without a king moves a king from its stale king square (a1), which
  // leaves the boards inconsistent by design; everything else must keep them so.
  bool kingsHome = true;
  for (int c = 0; c < 2; c++)
    if (!(pos.pieceBoards[KING] & pos.colourBoards[c] & squareBit[pos.kingSquare[c]])) kingsHome = false;
  printBoard(pos);

  // On one thread: the classic table, a new generation of it for a position
  // outside the rules (clearing it would cost each input 32 MiB).
  static Counter counter;
  if (!legal) newHashGeneration();
  Position before = pos;
  int d = depth < 3 ? depth : 3;
  uint64_t perDepth = 0;
  if (d >= 1) {
    CountResult counted = counter.count(pos, d);
    perDepth = counted.leaves;
    require(!counted.overflowed, "a shallow count cannot overflow");
    require(sameState(before, pos), "perft leaves the position as it was");
  }

  // Every root move keeps the position consistent and, applied a second
  // time, takes itself back as makeMove promises.
  static MoveList rootList;
  generateMoves(pos, pos.sideToMove, rootList);
  walkTree(pos, 1, [&](int, int left) {
    if (left == 0) require(!kingsHome || consistent(), "a root move keeps the position consistent");
  });
  for (int i = 0; i < rootList.size(); i++) {
    require(undoneByRepeating(pos, rootList[i], pos.sideToMove), "a move applied twice is taken back");
    printMove(pos, rootList[i]);
  }
  require(sameState(before, pos), "the root moves leave the position as it was");

  // The driver's divide mode, whose counts must add up to the per-depth count.
  Total divided;
  if (d >= 1) {
    bool ok = runDivide(counter, pos, d, divided);
    require(ok, "a shallow divide cannot overflow");
    require(sameState(before, pos), "divide mode leaves the position as it was");
  }
  if (!legal) newHashGeneration();

  if (legal && d >= 1) {
    require(divided.nodes == perDepth && !divided.overflowed, "divide and per-depth counts agree");
    require(countMoves(pos, pos.sideToMove) == rootList.size(), "the counter and the generator agree");
  }
  return 0;
}
