// The UCI front end: one command a line, answered on standard output, each
// answer flushed, since the other side waits for it.
#include "uci/frontend.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/countoptions.h"
#include "common/lines.h"
#include "common/output.h"
#include "common/printable.h"
#include "common/printers.h"
#include "common/startup.h"
#include "common/suggest.h"
#include "common/toolargs.h"
#include "common/ucimove.h"
#include "perft/counter.h"
#include "position/castling.h"
#include "position/fen.h"
#include "position/fenwriter.h"
#include "position/position.h"

namespace perft {

namespace {

// The position of the session, which "position" sets.
Position pos;

// How the next position command reads its FEN: UCI_Chess960 sets it.
FenOptions reading;

// The options: Threads and Hash (MiB). Until one of them asks for more than
// the default, the count is the single-thread one with the classic table.
constexpr int HASH_DEFAULT_MIB = 32;
const int HASH_MAX_MIB = (int)(Counter::largestTable() >> 20);
int threadsOption = 1;
int hashMiB = HASH_DEFAULT_MIB;
bool hashGiven = false;

// Every count of the session, over the tables the options ask for.
Counter counter;

void configure() { counter.configure(threadsOption, Counter::tableSize((uint64_t)hashMiB << 20), hashGiven); }

// What it says often quotes its input, which may hold control characters.
void tell(const std::string &text) { std::printf("info string %s\n", printable(text).c_str()); }

// Set when a position command could not be read whole: counting the position
// before it would answer another question than the one asked.
bool positionUnusable = false;

bool refuseUnusable() {
  if (positionUnusable)
    tell("error: the last position command was longer than " + std::to_string(MAX_COMMAND_BYTES) +
         " bytes and was not read; no position is set until the next position or ucinewgame");
  return positionUnusable;
}

// "position startpos|fen FEN [moves m1 m2 ...]": all or nothing, so that a
// refused command leaves the position of the command before.
void position(const std::vector<std::string> &w) {
  Position before = pos;
  size_t i = 1;
  std::string fen;
  if (i < w.size() && w[i] == "startpos") {
    fen = START_FEN;
    i++;
  } else if (i < w.size() && w[i] == "fen") {
    for (i++; i < w.size() && w[i] != "moves"; i++) fen += (fen.empty() ? "" : " ") + w[i];
    if (fen.empty()) return tell("error: position fen without a FEN; the position is unchanged");
  } else {
    return tell("error: position needs startpos or fen FEN; the position is unchanged");
  }
  std::string moves;
  if (i < w.size() && w[i] == "moves")
    for (i++; i < w.size(); i++) moves += w[i] + " ";
  else if (i < w.size())
    return tell("error: \"" + clip(w[i]) + "\" where moves was expected; the position is unchanged");
  FenReading read = readFen(fen.c_str(), reading);
  if (!read.ok()) {
    return tell("error: invalid FEN: " + read.error + "; the position is unchanged");
  }
  pos = read.position;
  if (const char *note = read.chess960Note()) tell(std::string("note: ") + note);
  for (std::string note : positionNotes(read)) {
    if (size_t at = note.find("--chess960"); at != std::string::npos)
      note.replace(at, 10, "setoption name UCI_Chess960 value true");
    tell("warning: " + note);
  }
  if (std::string why = playUciMoves(pos, moves); !why.empty()) {
    pos = before;
    return tell("error: " + why + "; the position is unchanged");
  }
  positionUnusable = false;
}

// The shared table of the options, fresh; false, with the error told, when
// it cannot be had.
bool makeTable() {
  configure();
  if (counter.allocateTable()) return true;
  tell("error: a table of " + std::to_string(counter.tableBytes() >> 20) + " MiB cannot be allocated");
  return false;
}

// Everything written to standard output, by the reading thread and by the
// count's, is written and flushed under this lock, so that answers never mix.
std::mutex outputLock;

// The count of the last "go perft", on a thread of its own so that commands
// are read while it runs, and its stop.
std::thread counting;
std::unique_ptr<CountStop> countStop;

// Counts depth plies below the position on the counting thread and writes the
// result, or that the count was stopped.
void countAndTell(Position start, int depth, const CountStop *stop) {
  uint64_t total = 0;
  bool overflowed = false, stopped = false;
  std::string lines;
  std::string unavailable;
  CountRequest request;
  request.stop = stop;
  try {
    // A root count the stop cut short is not reported: the divide ends there.
    stopped = !counter.divide(
                  start, depth,
                  [&](const RootCount &root) {
                    overflowed = root.overflowed || __builtin_add_overflow(total, root.count, &total);
                    if (!overflowed) lines += uciText(start, root.move) + ": " + std::to_string(root.count) + "\n";
                    return !overflowed;
                  },
                  request) &&
              stop->stopped();
  } catch (const ThreadsUnavailable &e) {
    unavailable = e.what();
  } catch (const std::bad_alloc &) {
    unavailable = "out of memory: an allocation of the count failed";
  }
  std::lock_guard<std::mutex> guard(outputLock);
  if (!unavailable.empty()) tell("error: " + unavailable);
  else if (stopped) tell("go perft " + std::to_string(depth) + " was stopped before its end; no count is given");
  else if (overflowed) tell(std::string("error: ") + COUNT_TOO_LARGE);
  else std::printf("%s\nNodes searched: %llu\n\n", lines.c_str(), (unsigned long long)total);
  flushOutput("perft");
}

// Waits for the running count, if any, to end; with stop, ends it first.
void endCount(bool stop) {
  if (!counting.joinable()) return;
  if (stop) countStop->stop();
  counting.join();
}

// "go perft N": stockfish's format, a line "move: count" per legal move, an
// empty line, "Nodes searched: N" and an empty line, written when the count
// ends.
void goPerft(const std::vector<std::string> &w) {
  int depth = 0;
  if (w.size() < 2 || w[1] != "perft") {
    // A GUI waits for the bestmove of any search it starts; the null move
    // tells it there is none.
    tell("error: only \"go perft N\" is supported");
    std::printf("bestmove 0000\n");
    return;
  }
  if (w.size() < 3) return tell("error: only \"go perft N\" is supported");
  if (!readDepthValue(w[2].c_str(), 1, &depth))
    return tell("error: go perft needs a depth from 1 to " + std::to_string(MAX_DEPTH) + ", not \"" + clip(w[2]) +
                "\"");
  if (refuseUnusable()) return;
  // A position outside the rules is counted on one thread, as perft does.
  configure();
  if (counter.threadsFor(pos) && !counter.hasTable() && !makeTable()) return;
  counter.prepare(pos, depth);
  countStop = std::make_unique<CountStop>();
  try {
    counting = std::thread(countAndTell, pos, depth, countStop.get());
  } catch (const std::system_error &e) {
    tell(std::string("error: no thread can be started for the count: ") + e.what());
  }
}

void setOption(const std::vector<std::string> &w) {
  // "setoption name NAME value VALUE"; names are matched without regard to case.
  std::string name, value;
  size_t i = 1;
  if (i < w.size() && w[i] == "name") i++;
  for (; i < w.size() && w[i] != "value"; i++) name += (name.empty() ? "" : " ") + w[i];
  for (i++; i < w.size(); i++) value += (value.empty() ? "" : " ") + w[i];
  for (char &c : name) c = (char)std::tolower((unsigned char)c);
  if (name == "threads") {
    if (!readBounded(value.c_str(), 1, MAX_THREADS, &threadsOption))
      tell("error: Threads must lie between 1 and " + std::to_string(MAX_THREADS) + ", not \"" + clip(value) + "\"");
    return;
  }
  // Read by the next position command: KQkq as X-FEN, castling texts as
  // king takes rook.
  if (name == "uci_chess960") {
    for (char &c : value) c = (char)std::tolower((unsigned char)c);
    if (value != "true" && value != "false")
      return tell("error: UCI_Chess960 must be true or false, not \"" + clip(value) + "\"");
    reading.chess960 = value == "true";
    return;
  }
  if (name == "hash") {
    int v = 0;
    if (!readBounded(value.c_str(), 1, HASH_MAX_MIB, &v))
      return tell("error: Hash must lie between 1 and " + std::to_string(HASH_MAX_MIB) + " MiB, not \"" +
                  clip(value) + "\"");
    // Made now, so that a size the machine cannot give is told at once; a
    // size refused leaves the option and the table as they were.
    int oldMiB = hashMiB;
    bool hadTable = counter.hasTable(), oldGiven = hashGiven;
    hashMiB = v;
    hashGiven = true;
    if (makeTable()) return;
    hashMiB = oldMiB;
    hashGiven = oldGiven;
    tell("Hash stays " + std::to_string(hashMiB) + " MiB");
    if (hadTable) makeTable();
    configure();
    return;
  }
  std::string near = nearestOption(name, {"threads", "hash", "uci_chess960"});
  const char *proper = near == "threads" ? "Threads" : near == "hash" ? "Hash" : "UCI_Chess960";
  tell("error: no option \"" + clip(name) + "\"" + (near.empty() ? "" : std::string("; did you mean ") + proper + "?"));
}

// "d": the diagram and the FEN of the position, as engines print them.
void show() {
  if (refuseUnusable()) return;
  char fen[FEN_TEXT_SIZE];
  writeFen(pos, fen, sizeof fen);
  std::printf("\n");
  printBoard(pos);
  std::printf("Fen: %s\n\n", fen);
}

// A line too long to be read: said, and when it set a position, the position
// is marked unusable rather than left as the one before.
void refuseLongLine(const std::string &start) {
  std::vector<std::string> w = words(trim(start));
  bool setsPosition = !w.empty() && w[0] == "position";
  if (setsPosition) positionUnusable = true;
  tell("error: a command line longer than " + std::to_string(MAX_COMMAND_BYTES) + " bytes (\"" + clip(trim(start)) +
       "\") is not read" + (setsPosition ? "; no position is set until the next position or ucinewgame" : ""));
}

// Answers one line; false after "quit".
bool answer(const std::string &line) {
  std::vector<std::string> w = words(trim(line));
  if (w.empty()) return true;
  const std::string &command = w[0];
  if (command == "quit") return false;
  if (command == "uci") {
    std::printf("id name perft\nid author the perft developers\n");
    std::printf("option name Threads type spin default 1 min 1 max %d\n", MAX_THREADS);
    std::printf("option name Hash type spin default %d min 1 max %d\n", HASH_DEFAULT_MIB, HASH_MAX_MIB);
    std::printf("option name UCI_Chess960 type check default false\n");
    std::printf("uciok\n");
  } else if (command == "isready") {
    std::printf("readyok\n");
  } else if (command == "ucinewgame") {
    counter.clearTables(std::max(threadsOption, coresAvailable()));
    pos = readFen(START_FEN, reading).position;
    positionUnusable = false;
  } else if (command == "position") {
    position(w);
  } else if (command == "go") {
    goPerft(w);
  } else if (command == "setoption") {
    setOption(w);
  } else if (command == "d") {
    show();
  }
  // Anything else is ignored, as the protocol asks.
  return true;
}

}  // namespace

int runUciFrontEnd(FenOptions startReading) {
  buildTables();
  reading = startReading;
  pos = readFen(START_FEN, reading).position;
  std::string why;
  bool outputLost = false;
  auto flushed = [&outputLost] { return flushOutput("perft") || (outputLost = true, false); };
  bool read = forEachCommand(
      stdin,
      [&flushed](const std::string &line, bool tooLong) {
        // While a count runs, isready and stop are answered at once; any
        // other command, quit included, waits for the count's end, as it may
        // change what the count reads, and a script that pipes "go perft N"
        // then "quit" wants the count, as stockfish gives it.
        if (counting.joinable() && !tooLong) {
          std::vector<std::string> w = words(trim(line));
          std::string command = w.empty() ? "" : w[0];
          if (command == "stop") {
            endCount(true);
            std::lock_guard<std::mutex> guard(outputLock);
            return flushed();
          }
          if (command == "isready") {
            std::lock_guard<std::mutex> guard(outputLock);
            std::printf("readyok\n");
            return flushed();
          }
          if (!w.empty()) endCount(false);
        }
        std::lock_guard<std::mutex> guard(outputLock);
        if (tooLong) refuseLongLine(line);
        return (tooLong || answer(line)) && flushed();
      },
      why);
  // The end of the input, like quit, lets the count finish and print; a
  // count whose answer can no longer be written is stopped.
  endCount(outputLost);
  if (!read) {
    std::fprintf(stderr, "perft: cannot read standard input: %s\n", why.c_str());
    return finishOutput("perft", 1);
  }
  return finishOutput("perft", 0);
}

}  // namespace perft
