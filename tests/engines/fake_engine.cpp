// An engine for the tests of perft-compare: it answers perft questions from a
// correct count with at most one fault put in on purpose, and in the manners
// of real engines (their order, upper-case promotions, \r, info lines).
//
//   fake_engine [OPTIONS] --uci                  a UCI engine on standard input
//   fake_engine [OPTIONS] DEPTH FEN ["m1 m2 ..."]  one perftree answer
//
// --fault missing|extra|total --at FEN --move M: in the position FEN (wherever
// it is reached), M is left out, or M is added (counted as the first legal
// move's subtree), or the printed total is one too many.
// --fault crash|hang|garbage|flood|huge: on a perft question, dies of SIGABRT
// after a line, waits forever, prints lines that are no answer, prints
// without a line end until it is killed, or prints a total of 2^64.
// --fault repeat|many|noeol|trickle: on a perft question, prints "e2e4: 1"
// until it is killed, or move lines of every from, to and promotion until it
// is killed, or its answer with the total's line cut before its line end and
// then exits with status 0, or an info line every 0.1 s (and nothing else)
// until it is killed.
// --busy S: works S seconds (of the clock, on the processor) before each
// perft answer, as a slow engine does.
// --daemon FILE: at its start, starts a process that leaves its process
// group and session (setsid), ignores SIGHUP, lets go of the engine's output,
// writes its pid into FILE and waits forever.
// --style shuffle,upper,crlf,info,plain,stray,rookcastle: reversed move order,
// upper-case promotion letters, \r\n line ends, info lines around the answer,
// "e2e4 20" and "Total nodes: N" instead of stockfish's "e2e4: 20" and "Nodes
// searched: N", an extra "Nodes searched: 999" after each UCI answer, castling
// as king takes rook ("e1h1") in standard chess too.
// --style dashed,nomoves,oddtotal,heading: moves written "e2-e4", no move
// lines (the total alone), the UCI total as "Leaf nodes = N", a line
// "Depth: N" before the moves.
// --log FILE: each line read on standard input is added to FILE, so that a
// test sees what the engine was sent and in which order.
// setoption name UCI_Chess960 value true reads the positions as Chess960;
// without it, castling is written as the king's step in Chess960 positions too.
// --fault firsttotal: the first answer's total is one too many, as an engine
// whose answers change from one question to the next.
// --fault count --at FEN --move M: in the position FEN, M is counted one
// leaf more than its subtree, which the answer about that subtree denies.
// --die-at FEN, --exit-at FEN: a question about the position FEN is not
// answered: the engine dies of SIGABRT, or exits with status 3.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/startup.h"
#include "common/toolargs.h"
#include "common/ucimove.h"
#include "position/fen.h"
#include "movegen/count.h"
#include "movegen/generate.h"
#include "position/castling.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/position.h"
#include "position/position.h"

using namespace perft;

namespace {

std::string fault, faultMove, target, style, logPath;
double busySeconds = 0;
// The faulty position as the search meets it: placement key, flags, side.
uint64_t targetKey;
int targetFlags, targetSide;
Position pos;  // the position asked about
FenOptions reading;  // UCI_Chess960
// The position of --die-at or --exit-at, as the target's.
uint64_t endKey;
int endFlags = -1, endSide;
bool exitAtEnd;
bool uciMode;

bool hasStyle(const char *s) { return style.find(s) != std::string::npos; }

struct Line {
  std::string move;
  uint64_t count;
};

uint64_t count(int depth);

bool atTarget() { return pos.hashKey == targetKey && pos.stateFlags == targetFlags && pos.sideToMove == targetSide; }

// The divide of the position, the fault put in where it belongs.
std::vector<Line> divideHere(int depth) {
  bool here = (fault == "missing" || fault == "extra" || fault == "count") && atTarget();
  MoveList list;
  generateMoves(pos, pos.sideToMove, list);
  std::vector<Line> lines;
  Position saved = pos;
  for (int i = 0; i < list.size(); i++) {
    std::string text = uciText(pos, list[i]);
    if (hasStyle("rookcastle") && isCastling(list[i])) {
      Square rook = castlingRightTo(*pos.castling, moveTo(list[i])).rook;
      text = text.substr(0, 2) + char('a' + (rook & 7)) + char('1' + (rook >> 3));
    } else if (uciMode && !reading.chess960 && isCastling(list[i])) {
      // Not told UCI_Chess960, a UCI engine writes every castling as the
      // king's step, as stockfish does: in Chess960 "b1c1" may then be two
      // moves.
      Square to = moveTo(list[i]);
      text = text.substr(0, 2) + char('a' + (to & 7)) + char('1' + (to >> 3));
    }
    if (here && fault == "missing" && text == faultMove) continue;
    uint64_t n = 1;
    if (depth > 1) {
      makeMove(pos, list[i]);
      n = count(depth - 1);
      pos = saved;
    }
    lines.push_back({text, n + (here && fault == "count" && text == faultMove)});
  }
  if (here && fault == "extra") lines.push_back({faultMove, lines.empty() ? 1 : lines[0].count});
  return lines;
}

uint64_t count(int depth) {
  // Away from the fault, the last ply is the legal move counter's.
  if (depth == 1 && !atTarget()) {
    return countMoves(pos, pos.sideToMove);
  }
  uint64_t n = 0;
  for (const Line &l : divideHere(depth)) n += l.count;
  return n;
}

void say(const std::string &text) {
  std::string end = hasStyle("crlf") ? "\r\n" : "\n";
  std::fputs((text + end).c_str(), stdout);
}

// One answer: move lines, an empty line, the total (and a last empty line
// for UCI).
void answer(int depth, bool uci) {
  if (pos.hashKey == endKey && pos.stateFlags == endFlags && pos.sideToMove == endSide) {
    std::fflush(stdout);
    if (exitAtEnd) std::exit(3);
    std::abort();
  }
  for (uint64_t until = tickCount() + uint64_t(busySeconds * 1000); tickCount() < until;) {
  }
  if (fault == "repeat")
    for (;;) say("e2e4: 1");
  if (fault == "trickle")
    for (;;) {
      say("info string still counting");
      std::fflush(stdout);
      usleep(100000);
    }
  if (fault == "many")
    for (;;)
      for (int from = 0; from < 64; from++)
        for (int to = 0; to < 64; to++)
          for (const char *promotion : {"", "q", "r", "b", "n"})
            say(std::string{char('a' + from % 8), char('1' + from / 8), char('a' + to % 8), char('1' + to / 8)} +
                promotion + ": 1");
  if (fault == "crash") {
    say("a2a3: 1");
    std::fflush(stdout);
    std::abort();
  }
  if (fault == "hang") {
    std::fflush(stdout);
    for (;;) pause();
  }
  if (fault == "flood") {
    std::string text(65536, 'x');
    for (;;) std::fwrite(text.data(), 1, text.size(), stdout);
  }
  if (fault == "garbage") {
    say("Segmentation fault (core dumped)?");
    say("%$#@!");
    say("e2e4 e7e5 d2d4");
    std::fflush(stdout);
    return;
  }
  static bool answered;
  bool here = (fault == "total" && atTarget()) || (fault == "firsttotal" && !answered);
  answered = true;
  std::vector<Line> lines = divideHere(depth);
  if (hasStyle("shuffle")) std::reverse(lines.begin(), lines.end());
  if (hasStyle("info")) say("info string counting to depth " + std::to_string(depth));
  if (hasStyle("heading")) say("Depth: " + std::to_string(depth));
  uint64_t total = here;
  if (fault == "huge") {
    say("");
    say(uci ? "Nodes searched: 18446744073709551616" : "18446744073709551616");
    std::fflush(stdout);
    return;
  }
  for (Line &l : lines) {
    total += l.count;
    if (hasStyle("upper") && l.move.size() == 5) l.move[4] = char(l.move[4] - 32);
    if (hasStyle("nomoves")) continue;
    if (hasStyle("dashed")) l.move = l.move.substr(0, 2) + "-" + l.move.substr(2);
    say(l.move + (hasStyle("plain") ? " " : ": ") + std::to_string(l.count));
    if (hasStyle("info") && &l == &lines[lines.size() / 2]) say("info depth 1 nodes 12 nps 1000");
  }
  say("");
  if (fault == "noeol") {
    std::fputs(((uci ? "Nodes searched: " : "") + std::to_string(total)).c_str(), stdout);
    std::fflush(stdout);
    std::exit(0);
  }
  if (!uci) say(std::to_string(total));
  else if (hasStyle("oddtotal")) say("Leaf nodes = " + std::to_string(total));
  else say((hasStyle("plain") ? "Total nodes: " : "Nodes searched: ") + std::to_string(total));
  if (uci) say("");
  if (uci && hasStyle("stray")) say("Nodes searched: 999");
  std::fflush(stdout);
}

void setPosition(const std::string &fen, const std::string &moves) {
  pos = readFen(fen.c_str(), reading).position;
  playUciMoves(pos, moves);
}

int uciLoop() {
  std::string line;
  setPosition(START_FEN, "");
  FILE *log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
  while (std::getline(std::cin, line)) {
    if (log) std::fprintf(log, "%s\n", line.c_str()), std::fflush(log);
    std::vector<std::string> w = words(trim(line));
    if (w.empty()) continue;
    if (w[0] == "quit") break;
    if (w[0] == "uci") {
      if (hasStyle("info")) say("info string a fake engine for tests");
      say("id name fake");
      say("uciok");
    } else if (w[0] == "setoption" && w.size() == 5 && w[2] == "UCI_Chess960") {
      reading.chess960 = w[4] == "true";
    } else if (w[0] == "isready") {
      say("readyok");
    } else if (w[0] == "position" && w.size() > 2 && w[1] == "fen") {
      std::string fen, moves;
      size_t i = 2;
      for (; i < w.size() && w[i] != "moves"; i++) fen += w[i] + " ";
      for (i++; i < w.size(); i++) moves += w[i] + " ";
      setPosition(fen, moves);
    } else if (w[0] == "go" && w.size() == 3 && w[1] == "perft") {
      answer(std::stoi(w[2]), true);
    }
    std::fflush(stdout);
  }
  if (log) std::fclose(log);
  return 0;
}

}  // namespace

// The process of --daemon: out of the engine's group and session, deaf to
// SIGHUP, and not holding the engine's output open. The engine goes on once
// the pid is written, so that the process is out of the group before the
// engine is asked anything.
void startDaemon(const std::string &path) {
  if (fork() != 0) {
    for (int i = 0; i < 3000 && access(path.c_str(), F_OK) != 0; i++) usleep(10000);
    return;
  }
  setsid();
  signal(SIGHUP, SIG_IGN);
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; fd++) dup2(null, fd);
  std::string temporary = path + ".tmp";
  if (FILE *f = std::fopen(temporary.c_str(), "w")) {
    std::fprintf(f, "%d\n", (int)getpid());
    std::fclose(f);
    std::rename(temporary.c_str(), path.c_str());
  }
  for (;;) pause();
}

int main(int argc, char **argv) {
  buildTables();
  std::vector<std::string> rest;
  bool uci = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--uci") uci = true;
    else if (a == "--fault" && i + 1 < argc) fault = argv[++i];
    else if (a == "--at" && i + 1 < argc) target = argv[++i];
    else if (a == "--move" && i + 1 < argc) faultMove = argv[++i];
    else if (a == "--style" && i + 1 < argc) style = argv[++i];
    else if (a == "--log" && i + 1 < argc) logPath = argv[++i];
    else if (a == "--busy" && i + 1 < argc) busySeconds = std::atof(argv[++i]);
    else if (a == "--daemon" && i + 1 < argc) startDaemon(argv[++i]);
    else if ((a == "--die-at" || a == "--exit-at") && i + 1 < argc) {
      pos = readFen(argv[++i]).position;
      endKey = pos.hashKey, endFlags = pos.stateFlags, endSide = pos.sideToMove, exitAtEnd = a == "--exit-at";
    }
    else rest.push_back(a);
  }
  if (!target.empty()) {
    pos = readFen(target.c_str()).position;
    targetKey = pos.hashKey, targetFlags = pos.stateFlags, targetSide = pos.sideToMove;
  }
  uciMode = uci;
  if (uci) return uciLoop();
  if (rest.size() < 2) return 3;
  setPosition(rest[1], rest.size() > 2 ? rest[2] : "");
  answer(std::stoi(rest[0]), false);
  return 0;
}
