// The compact forms of the positions and of their outcomes.
#include "suite/suite.h"

namespace perft {

void Entries::add(const Entry &e) {
  Stored s{fens.size(), counts.size(), e.cost, (uint32_t)e.fen.size(), 0, e.line};
  for (int d : e.depths) {
    s.depths |= 1u << (d - 1);
    counts.push_back(e.expected[d]);
  }
  fens.insert(fens.end(), e.fen.begin(), e.fen.end());
  stored.push_back(s);
}

Entry Entries::operator[](size_t i) const {
  const Stored &s = stored[i];
  Entry e{};
  auto fen = fens.begin() + (ptrdiff_t)s.fenAt;
  e.fen.assign(fen, fen + s.fenSize);
  e.line = s.line;
  e.cost = s.cost;
  uint64_t at = s.countsAt;
  for (int d = 1; d <= MAX_DEPTH; d++)
    if (s.depths >> (d - 1) & 1) {
      e.depths.push_back(d);
      e.listed[d] = true;
      e.expected[d] = counts[at++];
    }
  return e;
}

void Outcomes::close(int task, const Entry &e) {
  auto it = active.find(task);
  Outcome &o = it->second;
  msOf[task] = o.ms;
  bool plain = o.ok() && o.checks.size() == e.depths.size() && o.divide.empty() && o.finding.empty();
  for (size_t i = 0; plain && i < o.checks.size(); i++) plain = o.checks[i].depth == e.depths[i];
  state[task] = plain ? PASSED : KEPT;
  if (plain) active.erase(it);
}

Outcome Outcomes::get(int task, const Entry &e) const {
  if (state[task] != PASSED) {
    auto it = active.find(task);
    return it == active.end() ? Outcome() : it->second;
  }
  Outcome o;
  o.ms = msOf[task];
  for (int d : e.depths) o.checks.push_back({d, e.expected[d], e.expected[d], false});
  return o;
}

}  // namespace perft
