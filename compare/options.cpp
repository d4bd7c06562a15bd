// The options of perft-compare, read strictly.
#include "compare/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/output.h"
#include "common/suggest.h"
#include "common/toolargs.h"
#include "compare/usage.h"
#include "compare/process.h"
#include "position/types.h"

namespace {

// Decimal seconds only ("30", "0.5", ".25"): hexadecimal, exponents, inf and
// nan, which strtod takes too, are refused rather than read as another time.
bool readSeconds(const std::string &text, uint64_t &ms) {
  std::string digits = text;
  if (size_t point = digits.find('.'); point != std::string::npos) digits.erase(point, 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  double s = std::strtod(text.c_str(), nullptr);
  if (s < 0.001 || s > 1e6) return false;
  ms = (uint64_t)std::ceil(s * 1000);
  return true;
}

// "Name=Value": the name is what comes before the first '='. A line end in
// either would start another command to the engine.
std::string readSetOption(const std::string &text, std::pair<std::string, std::string> &option) {
  if (text.find_first_of("\r\n") != std::string::npos) return "--setoption: a Name=Value that holds a line end";
  size_t equals = text.find('=');
  if (equals == std::string::npos) return "--setoption \"" + clip(text) + "\" is not Name=Value";
  option = {trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
  if (option.first.empty()) return "--setoption \"" + clip(text) + "\" has an empty name";
  return "";
}

}  // namespace

int readCompareOptions(int argc, char **argv, CompareOptions &o) {
  const char *tool = "perft-compare";
  bool haveEngine = false, haveDepth = false, haveFen = false;
  std::string referenceFlag;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (int status = answerHelpOrVersion(argv[i], tool, USAGE, VERSION); status >= 0) return status;
    if (a == "--json") {
      o.json = true;
      continue;
    }
    std::string error;
    if (int taken = takeCountOption(argc, argv, i, o.count, error); taken != 0) {
      if (taken < 0) return usageError(tool, error);
      continue;
    }
    std::string name = a.substr(0, a.find('=')), value;
    if (name == "--uci" || name == "--perftree" || name == "--moves" || name == "--timeout" || name == "--idle" ||
        name == "--setoption" ||
        name == "--reference" || name == "--reference-uci" || name == "--reference-perftree") {
      if (a.find('=') != std::string::npos) value = a.substr(a.find('=') + 1);
      else if (i + 1 < argc) value = argv[++i];
      else return usageError(tool, name + " needs a value");
      if (name == "--moves") {
        o.moves = words(value);
      } else if (name == "--setoption") {
        std::pair<std::string, std::string> option;
        std::string why = readSetOption(value, option);
        if (!why.empty()) return usageError(tool, why);
        o.setOptions.push_back(option);
      } else if (name.rfind("--reference", 0) == 0) {
        if (o.hasReference) return usageError(tool, "one reference only");
        std::string why;
        if (!splitCommand(value, o.reference.command, why)) return usageError(tool, name + ": " + why);
        o.reference.text = value;
        o.hasReference = true;
        referenceFlag = name;
      } else if (name == "--timeout" || name == "--idle") {
        if (!readSeconds(value, name == "--timeout" ? o.timeoutMs : o.idleMs))
          return usageError(tool, name + " \"" + clip(value) +
                                      "\" is not a decimal number of seconds from 0.001 to 1000000 (such as 30 or 0.5)");
      } else {
        if (haveEngine) return usageError(tool, "only one engine is compared: one --uci or --perftree");
        std::string why;
        if (!splitCommand(value, o.command, why)) return usageError(tool, name + ": " + why);
        o.perftree = name == "--perftree";
        o.commandText = value;
        haveEngine = true;
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-')
      return usageError(tool, unknownOption(a, {"--uci", "--perftree", "--moves", "--timeout", "--idle", "--setoption",
                                                "--reference", "--reference-uci", "--reference-perftree", "--json",
                                                "--threads", "--hash", "--chess960", "--help", "--version"}));
    if (!haveDepth) {
      if (!readBounded(a.c_str(), 1, MAX_DEPTH, &o.depth))
        return usageError(tool, "DEPTH \"" + clip(a) + "\" is not a depth from 1 to " + std::to_string(MAX_DEPTH));
      haveDepth = true;
    } else if (!haveFen) {
      o.fen = a;
      haveFen = true;
    } else {
      return usageError(tool, "one FEN only (quote it): \"" + clip(a) + "\"");
    }
  }
  if (!haveEngine) return usageError(tool, "no engine given: --uci \"CMD\" or --perftree \"CMD\"");
  if (!haveDepth) return usageError(tool, "no DEPTH given");
  // --reference speaks the engine's protocol unless it names its own.
  o.reference.perftree = referenceFlag == "--reference" ? o.perftree : referenceFlag == "--reference-perftree";
  if (o.hasReference && o.count.shared())
    return usageError(tool, "--threads and --hash are for perft's own count, whose place --reference takes");
  if (!o.setOptions.empty() && o.perftree && (!o.hasReference || o.reference.perftree))
    return usageError(tool, "--setoption is for a UCI engine; a --perftree script takes no options");
  return -1;
}
