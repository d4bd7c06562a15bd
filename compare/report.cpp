// The report of a comparison.
#include "compare/report.h"

#include <cstdio>

#include "common/json.h"
#include "common/output.h"
#include "common/printable.h"
#include "common/printers.h"
#include "common/startup.h"
#include "position/fen.h"
#include "position/position.h"

namespace {

std::string joined(const std::vector<std::string> &moves) {
  std::string s;
  for (const std::string &m : moves) s += (s.empty() ? "" : " ") + m;
  return s;
}

std::vector<std::string> pathMoves(const Finding &f) {
  std::vector<std::string> moves;
  for (size_t i = 1; i < f.path.size(); i++) moves.push_back(f.path[i].move);
  return moves;
}

// The name of the side whose counts are the measure: perft, or the reference.
const char *base(const CompareOptions &o) { return o.hasReference ? "reference" : "perft"; }

void printDifferences(const CompareOptions &o, const char *title, const std::vector<MoveDifference> &list) {
  if (list.empty()) return;
  std::printf("\n%s (%zu):\n", title, list.size());
  for (const MoveDifference &d : list) {
    std::string counts;
    if (d.hasOurs) counts.append(base(o)).append(" ").append(std::to_string(d.ours));
    if (d.hasEngine) counts += std::string(counts.empty() ? "" : ", ") + "engine " + std::to_string(d.engine);
    std::printf("  %-7s %-44s %s\n", d.move.c_str(), d.what.c_str(), counts.c_str());
  }
}

// The note on lines printed between answers, which were not taken as counts.
std::string strayNote(const StrayLines &stray) {
  if (!stray.count) return "";
  std::string note = "\nnote: the engine printed " + std::to_string(stray.count) +
                     (stray.count == 1 ? " line" : " lines") +
                     " outside its answers, not taken as counts (seen when it was asked \"isready\" before a question):";
  for (const std::string &l : stray.first) note += "\n  | " + l;
  return note + "\n";
}

// Engines need not agree on a position no game reaches, so a difference
// there may be no fault.
std::string outsideNote(const std::string &problems) {
  return "this position is outside the rules of chess, and engines may disagree on its counts: " + problems;
}

// Which command is the engine under test and which the reference.
void printSides(const CompareOptions &o) {
  std::printf("  engine     (%s) %s\n", o.perftree ? "perftree" : "uci", printable(o.commandText).c_str());
  std::printf("  reference  (%s) %s\n", o.reference.perftree ? "perftree" : "uci", printable(o.reference.text).c_str());
}

void printText(const Position &pos, const CompareOptions &o, const Finding &f) {
  std::string start = o.moves.empty() ? "" : " after " + printable(joined(o.moves));
  if (f.result == Finding::EQUAL) {
    std::printf("equal: %llu leaves at depth %d from %s%s (%d question to %s)\n",
                (unsigned long long)f.path[0].ours, o.depth, printable(o.fen).c_str(), start.c_str(), f.queries,
                o.hasReference ? "each engine" : "the engine");
    if (o.hasReference) printSides(o);
    return;
  }
  std::vector<std::string> down = pathMoves(f);
  std::printf("different: at depth %d from %s%s\n", o.depth, printable(o.fen).c_str(), start.c_str());
  if (o.hasReference) printSides(o);
  std::printf("\n  %-10s %5s %20s %20s\n", "path", "depth", base(o), "engine");
  for (const Level &l : f.path)
    std::printf("  %-10s %5d %20llu %20llu\n", l.move.empty() ? "(start)" : l.move.c_str(), l.depth,
                (unsigned long long)l.ours, (unsigned long long)l.engine);
  std::printf("\nthe fault is in the position %s%s:\n%s\n\n",
              down.empty() ? "of the start" : (std::to_string(down.size()) + (down.size() == 1 ? " ply" : " plies") + " down, after ").c_str(),
              joined(down).c_str(), f.fen.c_str());
  printBoard(pos);
  if (!f.missing.empty() || !f.extra.empty())
    std::printf("%s to move\n", pos.sideToMove ? "black" : "white");
  printDifferences(o, o.hasReference ? "moves of the reference that the engine lacks" : "legal moves the engine lacks",
                   f.missing);
  printDifferences(o,
                   o.hasReference ? "moves of the engine that the reference does not list"
                                  : "moves of the engine that perft does not list",
                   f.extra);
  printDifferences(o, "moves whose counts differ", f.differing);
  if (std::string outside = describeOutsideRules(pos); !outside.empty())
    std::printf("\nnote: %s\n", outsideNote(outside).c_str());
  if (!f.note.empty()) std::printf("\n%s\n", f.note.c_str());
  std::printf("\n%d question%s to %s\n", f.queries, f.queries == 1 ? "" : "s",
              o.hasReference ? "each engine" : "the engine");
}

void writeDifferences(const CompareOptions &o, JsonWriter &json, const char *name,
                      const std::vector<MoveDifference> &list) {
  json.newline(2).key(name).beginArray();
  for (const MoveDifference &d : list) {
    json.newline(4).beginObject().key("move").value(d.move).key("what").value(d.what);
    if (d.hasOurs) json.key(base(o)).value(d.ours);
    if (d.hasEngine) json.key("engine").value(d.engine);
    json.endObject();
  }
  if (!list.empty()) json.newline(2);
  json.endArray();
}

void printJson(const Position &pos, const CompareOptions &o, const Finding &f) {
  static const char *const RESULTS[] = {"equal", "different", "engine failure"};
  JsonWriter json;
  json.beginObject();
  json.newline(2).key("result").value(RESULTS[f.result]);
  json.newline(2).key("engine").value(o.commandText).key("protocol").value(o.perftree ? "perftree" : "uci");
  if (o.hasReference)
    json.newline(2).key("reference").value(o.reference.text).key("reference_protocol").value(
        o.reference.perftree ? "perftree" : "uci");
  json.newline(2).key("depth").value(o.depth).key("fen").value(o.fen).key("moves").beginArray();
  for (const std::string &m : o.moves) json.value(m);
  json.endArray();
  json.newline(2).key("queries").value(f.queries);
  json.newline(2).key("stray_line_count").value(f.stray.count).key("stray_lines").beginArray();
  for (const std::string &l : f.stray.first) json.value(l);
  json.endArray();
  if (f.result == Finding::ENGINE_FAILED) {
    json.newline(2).key("error").value(f.failure).key("last_lines").beginArray();
    for (const std::string &l : f.lastLines) json.value(l);
    json.endArray();
  }
  json.newline(2).key("path").beginArray();
  for (const Level &l : f.path) {
    json.newline(4).beginObject().key("move");
    if (l.move.empty()) json.null();
    else json.value(l.move);
    json.key("depth").value(l.depth).key(base(o)).value(l.ours).key("engine").value(l.engine).endObject();
  }
  if (!f.path.empty()) json.newline(2);
  json.endArray();
  if (f.result == Finding::DIFFERENT) {
    json.newline(2).key("position").beginObject().key("fen").value(f.fen).key("moves").beginArray();
    for (const std::string &m : pathMoves(f)) json.value(m);
    json.endArray().endObject();
    writeDifferences(o, json, "missing", f.missing);
    writeDifferences(o, json, "extra", f.extra);
    writeDifferences(o, json, "differing", f.differing);
    if (!f.note.empty()) json.newline(2).key("note").value(f.note);
    if (std::string outside = describeOutsideRules(pos); !outside.empty())
      json.newline(2).key("outside_rules").value(outsideNote(outside));
  }
  json.newline(0).endObject();
  std::printf("%s\n", json.text().c_str());
}

}  // namespace

void printReport(const CompareOptions &o, const Finding &f) {
  if (f.result == Finding::ENGINE_FAILED) {
    std::fprintf(stderr, "perft-compare: the %s could not be used: %s\n",
                 f.referenceFailed ? "reference engine" : "engine", printable(f.failure).c_str());
    if (f.lastLines.empty()) std::fprintf(stderr, "its output so far: nothing\n");
    else std::fprintf(stderr, "its last lines:\n");
    for (const std::string &l : f.lastLines) std::fprintf(stderr, "  | %s\n", printable(l).c_str());
    std::fprintf(stderr, "%s", strayNote(f.stray).c_str());
  }
  Position pos;
  if (f.result == Finding::DIFFERENT) parseFen(pos, f.fen.c_str());
  if (o.json) printJson(pos, o, f);
  else if (f.result != Finding::ENGINE_FAILED) {
    printText(pos, o, f);
    std::printf("%s", strayNote(f.stray).c_str());
  }
}

int report(const CompareOptions &o, const Finding &f) {
  printReport(o, f);
  int status = f.result == Finding::EQUAL ? 0 : f.result == Finding::DIFFERENT ? 1 : 2;
  // A lost report is no answer: 2, as for an engine that could not be used.
  return finishOutput("perft-compare", status) == status ? status : 2;
}
