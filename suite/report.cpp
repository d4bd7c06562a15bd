// The suite's reports, text and JSON.
#include "suite/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/json.h"
#include "common/output.h"
#include "common/printable.h"

namespace perft {

namespace {

__attribute__((format(printf, 2, 3))) void appendf(std::string &text, const char *format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n >= (int)sizeof small) {
    std::string big(n + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, again);
    text.append(big, 0, n);
  } else if (n > 0) {
    text.append(small, n);
  }
  va_end(again);
  va_end(args);
}

// A JSON document whose lines after the first are moved right by indent
// spaces, to sit inside another; its trailing line end dropped.
std::string indented(const std::string &json, int indent) {
  std::string out;
  for (size_t i = 0; i < json.size(); i++) {
    if (json[i] != '\n') out += json[i];
    else if (i + 1 < json.size()) out.append("\n").append(indent, ' ');
  }
  return out;
}

// Folds runs of consecutive depths, which must be ascending: {1, 2, 3, 5} gives "D1-3,5". The D is
// written once, before the first run, because s is empty only then.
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
    // j is the last depth of the run, so the next run starts just after it.
    i = j + 1;
  }
  return s.empty() ? "none" : s;
}

// The empty case must come first: an entry without depths has no checks and no error, so its
// outcome would otherwise read as ok.
const char *status(const Entry &e, const Outcome &o, bool upper) {
  return e.depths.empty() ? "skip" : o.ok() ? "ok" : upper ? "FAIL" : "fail";
}

struct Totals {
  int checked = 0, mismatches = 0, failedPositions = 0;
  uint64_t nodes = 0;
  bool nodesOverflowed = false;
};

Totals totals(const Entries &entries, const Outcomes &outcomes) {
  Totals t;
  for (size_t i = 0; i < entries.size(); i++) {
    Outcome o = outcomes.get((int)i, entries[i]);
    t.failedPositions += !o.ok();
    t.mismatches += o.mismatches();
    t.checked += (int)o.checks.size();
    for (const Check &c : o.checks)
      if (c.overflowed || __builtin_add_overflow(t.nodes, c.counted, &t.nodes)) t.nodesOverflowed = true;
  }
  return t;
}

// An overflowed count has no valid number to show, so the report holds null and its reader can
// tell it from a real zero.
void countOrNull(JsonWriter &json, uint64_t count, bool overflowed) {
  if (overflowed) json.null();
  else json.value(count);
}

void writePosition(JsonWriter &json, const Options &opt, const Entry &e, const Outcome &o) {
  json.newline(4).beginObject();
  json.key("line").value(e.line).key("fen").value(e.fen).key("status").value(status(e, o, false));
  json.key("seconds").fixed(o.ms / 1000.0, 3);
  json.newline(5).key("checks").beginArray();
  for (const Check &c : o.checks) {
    json.beginObject().key("depth").value(c.depth).key("expected").value(c.expected).key("counted");
    countOrNull(json, c.counted, c.overflowed);
    json.key("ok").value(c.ok()).endObject();
  }
  json.endArray();
  if (!o.error.empty()) json.newline(5).key("error").value(o.error);
  if (!o.lastLines.empty()) {
    json.newline(5).key("last_lines").beginArray();
    for (const std::string &l : o.lastLines) json.value(l);
    json.endArray();
  }
  // perft-compare's JSON report of the descent, as that tool writes it.
  if (!o.finding.empty()) json.newline(5).key("finding").document(indented(o.finding, 6));
  if (o.divideDepth) {
    json.newline(5).key("divide").beginObject().key("depth").value(o.divideDepth).key("moves").beginArray();
    for (const DivideLine &d : o.divide) {
      json.beginObject().key("move").value(opt.uciMoves ? d.uci : d.move).key("count");
      countOrNull(json, d.count, d.overflowed);
      json.endObject();
    }
    json.endArray().endObject();
  }
  json.endObject();
}

// Written a position at a time, so that the report of a file of millions of
// positions is never held whole.
void printJson(const Options &opt, const Entries &entries, const Outcomes &outcomes, double seconds,
               const Totals &t) {
  JsonWriter json;
  json.beginObject();
  json.newline(2).key("file").value(opt.path);
  json.newline(2).key("result").value(t.failedPositions ? "fail" : "ok");
  json.newline(2).key("positions").beginArray();
  size_t head = json.text().size();
  if (!writeOutput("perft-suite", json.text())) return;
  for (size_t i = 0; i < entries.size(); i++) {
    // The position as the array's item: a writer of its own starts it on a
    // new line, and the comma before it is the array's.
    JsonWriter position;
    Entry e = entries[i];
    writePosition(position, opt, e, outcomes.get((int)i, e));
    if (!writeOutput("perft-suite", (i ? "," : "") + position.text())) return;
  }
  json.newline(2).endArray();
  json.newline(2).key("summary").beginObject();
  json.key("positions").value((uint64_t)entries.size()).key("counts_checked").value(t.checked);
  json.key("mismatches").value(t.mismatches).key("failed_positions").value(t.failedPositions);
  json.key("seconds").fixed(seconds, 3);
  json.key("nodes");
  countOrNull(json, t.nodes, t.nodesOverflowed);
  json.key("nodes_per_second");
  countOrNull(json, (uint64_t)(t.nodes / std::max(seconds, 1e-3)), t.nodesOverflowed);
  json.endObject();
  json.newline(0).endObject();
  writeOutput("perft-suite", json.text().substr(head) + "\n");
}

void printText(const Entries &entries, double seconds, const Totals &t) {
  std::printf("\n%zu position%s, %d count%s checked, %d mismatch%s", entries.size(), entries.size() == 1 ? "" : "s",
              t.checked, t.checked == 1 ? "" : "s", t.mismatches, t.mismatches == 1 ? "" : "es");
  if (t.failedPositions) std::printf(", %d position%s failed", t.failedPositions, t.failedPositions == 1 ? "" : "s");
  if (t.nodesOverflowed)
    std::printf("\ntime %.3f s\n", seconds);
  else
    std::printf("\ntime %.3f s, %llu nodes, %llu nodes per second\n", seconds, (unsigned long long)t.nodes,
                (unsigned long long)(t.nodes / std::max(seconds, 1e-3)));
}

}  // namespace

void printOutcome(const Options &opt, const Entry &e, const Outcome &o) {
  std::string text;
  appendf(text, "%-4s  line %-4d %-8s %8.3f s  %s\n", status(e, o, true), e.line, depthText(e.depths).c_str(),
          o.ms / 1000.0, printable(e.fen).c_str());
  if (!o.error.empty()) appendf(text, "      %s\n", printable(o.error).c_str());
  if (!o.lastLines.empty()) text += "      its last lines:\n";
  for (const std::string &l : o.lastLines) appendf(text, "        | %s\n", printable(l).c_str());
  for (const Check &c : o.checks) {
    if (c.ok()) continue;
    if (c.overflowed)
      appendf(text, "      D%d: expected %llu, the count exceeds 18446744073709551615\n", c.depth,
              (unsigned long long)c.expected);
    else
      appendf(text, "      D%d: expected %llu, counted %llu\n", c.depth, (unsigned long long)c.expected,
              (unsigned long long)c.counted);
  }
  if (o.divideDepth) {
    appendf(text, "      divide at depth %d (%zu root moves):\n", o.divideDepth, o.divide.size());
    for (const DivideLine &d : o.divide) {
      const char *move = (opt.uciMoves ? d.uci : d.move).c_str();
      if (d.overflowed) appendf(text, "        %s: exceeds 18446744073709551615\n", move);
      else appendf(text, "        %s: %llu\n", move, (unsigned long long)d.count);
    }
  }
  // perft-compare's report, indented under the position.
  for (size_t start = 0, end; start < o.finding.size(); start = end + 1) {
    end = std::min(o.finding.find('\n', start), o.finding.size());
    if (end > start) text.append("      ").append(o.finding, start, end - start);
    text += '\n';
  }
  writeOutput("perft-suite", text);
}

int printSummary(const Options &o, const Entries &entries, const Outcomes &outcomes, double seconds) {
  Totals t = totals(entries, outcomes);
  if (o.json) printJson(o, entries, outcomes, seconds, t);
  else printText(entries, seconds, t);
  return t.failedPositions ? 1 : 0;
}

int unusable(const Options &o, const std::vector<std::string> &messages) {
  for (const std::string &m : messages) std::fprintf(stderr, "perft-suite: %s\n", printable(m).c_str());
  if (o.json) {
    JsonWriter json;
    json.beginObject();
    json.newline(2).key("file").value(o.path ? o.path : "");
    json.newline(2).key("result").value("unusable input");
    json.newline(2).key("errors").beginArray();
    for (const std::string &m : messages) json.value(m);
    json.endArray();
    json.newline(0).endObject();
    writeOutput("perft-suite", json.text() + "\n");
  }
  return 2;
}

}  // namespace perft
