// The nearest option by edit distance.
#include "common/suggest.h"

#include <algorithm>

#include "common/toolargs.h"

namespace perft {

namespace {

// Letters added, dropped, changed, or two neighbours swapped, between a and b.
size_t editDistance(const std::string &a, const std::string &b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); i++)
    for (size_t j = 1; j <= b.size(); j++) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::string withoutDashes(const std::string &option) {
  size_t dashes = option.find_first_not_of('-');
  return dashes == std::string::npos ? "" : option.substr(dashes);
}

}  // namespace

std::string nearestOption(const std::string &given, const std::vector<std::string> &known) {
  std::string name = withoutDashes(given.substr(0, given.find('=')));
  // Past 40 letters it is no typing error, and the table stays small.
  if (name.empty() || name.size() > 40) return "";
  std::string best, started;
  int starts = 0;
  size_t bestDistance = 0;
  for (const std::string &option : known) {
    std::string other = withoutDashes(option);
    if (other.rfind(name, 0) == 0) starts++, started = option;
    size_t distance = editDistance(name, other);
    // A short name may differ by one letter, a longer one by two.
    size_t allowed = std::min<size_t>(2, std::max<size_t>(1, other.size() / 4));
    if (distance <= allowed && (best.empty() || distance < bestDistance)) best = option, bestDistance = distance;
  }
  if (!best.empty()) return best;
  return starts == 1 && name.size() >= 2 ? started : "";
}

std::string unknownOption(const std::string &given, const std::vector<std::string> &known) {
  std::string text = "unknown option \"" + clip(given) + "\"";
  if (std::string near = nearestOption(given, known); !near.empty()) text += "; did you mean " + near + "?";
  return text;
}

}  // namespace perft
