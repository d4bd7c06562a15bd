// The report of a comparison.
#include "compare/report.h"

#include <cstdio>

#include "common/json.h"
#include "common/output.h"
#include "common/printable.h"
#include "common/printers.h"
#include "common/startup.h"
#include "position/position.h"

namespace perft {

namespace {

// Turns a finished Finding into the program's output and exit status. report() is the way in: it
// explains a failed engine on standard error, rebuilds the position from f.fen when there is a
// difference, and passes both to printText or printJson. The two printers share the helpers here,
// so the side measured against has the same name in the text columns and in the JSON keys.
// Standard output is finished last, since its outcome can still change the exit status.
std::string joined(const std::vector<std::string> &moves) {
  std::string s;
  // The blank goes before each move but the first, so e2e4 and e7e5 give "e2e4 e7e5" and an empty
  // list gives "".
  for (const std::string &m : moves) s += (s.empty() ? "" : " ") + m;
  return s;
}

// "of the start", or "2 plies down, after e2e4 e7e5".
std::string where(const std::vector<std::string> &down) {
  if (down.empty()) return "of the start";
  return std::to_string(down.size()) + (down.size() == 1 ? " ply" : " plies") + " down, after " + joined(down);
}

// The name of the side whose counts are the measure: perft, or the reference.
const char *base(const CompareOptions &o) { return o.hasReference ? "reference" : "perft"; }

// Prints one titled block of moves, or nothing at all for an empty list, so callers need not test
// it first.
void printDifferences(const CompareOptions &o, const char *title, const std::vector<MoveDifference> &list) {
  if (list.empty()) return;
  std::printf("\n%s (%zu):\n", title, list.size());
  for (const MoveDifference &d : list) {
    std::string counts;
    // A count is printed only for a side that lists the move: "perft 20, engine 19" when both do,
    // "engine 19" alone for an extra move. An absent side thus never shows as a count of 0.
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

const char *side(const Contradiction &c) { return c.reference ? "the reference" : "the engine"; }

// Whether the contradiction is the finding: at the last position, whose
// counts agree.
bool isTheFinding(const Finding &f, const Contradiction &c) {
  return f.selfContradiction && c.level + 1 == f.path.size();
}

// Both answers of a side that contradict each other; at the last position of
// the path, that position is "this position".
std::string contradiction(const Finding &f, const Contradiction &c, const std::string &subject) {
  int depth = f.path[c.level].depth;
  std::string after = isTheFinding(f, c) ? "this position" : "the position after it";
  return subject + " counts " + c.move + " as " + std::to_string(c.above) + " leaves at depth " +
         std::to_string(depth + 1) + " one ply up, and " + after + " as " + std::to_string(c.total) + " at depth " +
         std::to_string(depth);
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
    if (!f.note.empty()) std::printf("%s\n", f.note.c_str());
    return;
  }
  std::printf("different: at depth %d from %s%s\n", o.depth, printable(o.fen).c_str(), start.c_str());
  if (o.hasReference) printSides(o);
  std::printf("\n  %-10s %5s %20s %20s\n", "path", "depth", base(o), "engine");
  for (const PathLevel &l : f.path)
    std::printf("  %-10s %5d %20llu %20llu\n", l.move.empty() ? "(start)" : l.move.c_str(), l.depth,
                (unsigned long long)l.ours, (unsigned long long)l.engine);
  std::string who;
  for (const Contradiction &c : f.contradictions)
    if (isTheFinding(f, c)) who += who.empty() ? side(c) : std::string(" and ") + side(c);
  if (who.empty()) std::printf("\nthe fault is in the position %s:\n%s\n\n", where(f.down).c_str(), f.fen.c_str());
  else
    std::printf("\n%s %s in the position %s:\n%s\n\n", who.c_str(),
                who.find(" and ") == std::string::npos ? "disagrees with itself" : "disagree with themselves",
                where(f.down).c_str(), f.fen.c_str());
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
  bool first = true;
  for (const Contradiction &c : f.contradictions) {
    if (isTheFinding(f, c)) std::printf("%s%s\n", first ? "\n" : "", contradiction(f, c, side(c)).c_str());
    else
      std::printf("\nnote: %s disagrees with itself %s: %s\n", side(c), where(c.down).c_str(),
                  contradiction(f, c, "it").c_str());
    first = false;
  }
  std::printf("\n%d question%s to %s\n", f.queries, f.queries == 1 ? "" : "s",
              o.hasReference ? "each engine" : "the engine");
}

// Writes one list as an array under name. Unlike the text form, an empty list is still written, as
// an empty array, so a reader finds the key in each "different" document.
void writeDifferences(const CompareOptions &o, JsonWriter &json, const char *name,
                      const std::vector<MoveDifference> &list) {
  json.newline(2).key(name).beginArray();
  for (const MoveDifference &d : list) {
    json.newline(4).beginObject().key("move").value(d.move).key("what").value(d.what);
    // The key is "perft" or "reference", as in the path entries. It is left out when our side does
    // not list the move, which keeps that apart from a count of 0.
    if (d.hasOurs) json.key(base(o)).value(d.ours);
    if (d.hasEngine) json.key("engine").value(d.engine);
    json.endObject();
  }
  // Puts the closing bracket on a line of its own after entries; an empty array stays closed on
  // the line of its key.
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
  for (const PathLevel &l : f.path) {
    json.newline(4).beginObject().key("move");
    if (l.move.empty()) json.null();
    else json.value(l.move);
    json.key("depth").value(l.depth).key(base(o)).value(l.ours).key("engine").value(l.engine).endObject();
  }
  if (!f.path.empty()) json.newline(2);
  json.endArray();
  // Down the tree, the question the engine failed on.
  if (f.result == Finding::ENGINE_FAILED && !f.path.empty()) {
    json.newline(2).key("position").beginObject().key("fen").value(f.fen).key("moves").beginArray();
    for (const std::string &m : f.down) json.value(m);
    json.endArray().key("depth").value(f.depth).endObject();
  }
  if (f.result == Finding::EQUAL && !f.note.empty()) json.newline(2).key("note").value(f.note);
  if (f.result == Finding::DIFFERENT) {
    json.newline(2).key("position").beginObject().key("fen").value(f.fen).key("moves").beginArray();
    for (const std::string &m : f.down) json.value(m);
    json.endArray().endObject();
    writeDifferences(o, json, "missing", f.missing);
    writeDifferences(o, json, "extra", f.extra);
    writeDifferences(o, json, "differing", f.differing);
    if (!f.note.empty()) json.newline(2).key("note").value(f.note);
    if (!f.contradictions.empty()) {
      json.newline(2).key("self_contradictions").beginArray();
      for (const Contradiction &c : f.contradictions) {
        json.newline(4).beginObject().key("side").value(c.reference ? "reference" : "engine");
        json.key("fen").value(c.fen).key("moves").beginArray();
        for (const std::string &m : c.down) json.value(m);
        json.endArray().key("move").value(c.move).key("depth_above").value(f.path[c.level].depth + 1);
        json.key("count_above").value(c.above).key("depth").value(f.path[c.level].depth);
        json.key("total").value(c.total).key("text").value(contradiction(f, c, side(c)));
        json.endObject();
      }
      json.newline(2).endArray();
    }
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
    if (!f.path.empty())
      std::fprintf(stderr, "it was asked for depth %d of the position %s:\n%s\n", f.depth, where(f.down).c_str(),
                   f.fen.c_str());
    if (f.lastLines.empty()) std::fprintf(stderr, "its output so far: nothing\n");
    else std::fprintf(stderr, "its last lines:\n");
    for (const std::string &l : f.lastLines) std::fprintf(stderr, "  | %s\n", printable(l).c_str());
    std::fprintf(stderr, "%s", strayNote(f.stray).c_str());
  }
  if (o.json) printJson(f.position, o, f);
  else if (f.result != Finding::ENGINE_FAILED) {
    printText(f.position, o, f);
    std::printf("%s", strayNote(f.stray).c_str());
  }
}

int report(const CompareOptions &o, const Finding &f) {
  printReport(o, f);
  int status = f.result == Finding::EQUAL ? 0 : f.result == Finding::DIFFERENT ? 1 : 2;
  // A lost report is no answer: 2, as for an engine that could not be used.
  return finishOutput("perft-compare", status) == status ? status : 2;
}

}  // namespace perft
