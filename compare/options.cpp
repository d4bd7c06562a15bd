// The options of perft-compare, read strictly.
#include "compare/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/commandline.h"
#include "common/countoptions.h"
#include "common/output.h"
#include "common/suggest.h"
#include "common/toolargs.h"
#include "compare/usage.h"
#include "compare/process.h"
#include "position/types.h"

namespace perft {

namespace {

// Decimal seconds only ("30", "0.5", ".25"): hexadecimal, exponents, inf and
// nan, which strtod takes too, are refused rather than read as another time.
bool readSeconds(const std::string &text, uint64_t &ms) {
  // One point is taken out and the rest must be digits: "0.5" becomes "05" and passes, "1.2.3"
  // keeps a point and is refused, "." leaves nothing and is refused.
  std::string digits = text;
  if (size_t point = digits.find('.'); point != std::string::npos) digits.erase(point, 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  double s = std::strtod(text.c_str(), nullptr);
  if (s < 0.001 || s > 1e6) return false;
  // Rounded up, so that a fraction of a millisecond is not lost: 0.0015 s becomes 2 ms.
  ms = (uint64_t)std::ceil(s * 1000);
  return true;
}

// "Name=Value": the name is what comes before the first '='. A line end in
// either would start another command to the engine.
std::string readSetOption(const std::string &text, std::pair<std::string, std::string> &option) {
  // Returns the message of a refusal, or an empty string when option was filled.
  if (text.find_first_of("\r\n") != std::string::npos) return "--setoption: a Name=Value that holds a line end";
  size_t equals = text.find('=');
  if (equals == std::string::npos) return "--setoption \"" + clip(text) + "\" is not Name=Value";
  // Only the first '=' divides, so "A=b=c" is the name "A" with the value "b=c". An empty value is
  // accepted, and the engine is then sent the name alone.
  option = {trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
  if (option.first.empty()) return "--setoption \"" + clip(text) + "\" has an empty name";
  return "";
}

const OptionTable OPTIONS = {
    {"--uci", true},       {"--perftree", true},      {"--moves", true},
    {"--timeout", true},   {"--idle", true},          {"--setoption", true},
    {"--reference", true}, {"--reference-uci", true}, {"--reference-perftree", true},
    {"--json"},            {"--threads", true},       {"--hash", true},
};

// The value of one option of the table into o; otherwise the refusal.
std::optional<std::string> readCompareOption(const Argument &arg, CompareOptions &o, bool &haveEngine,
                                             std::string &referenceFlag) {
  std::string name = arg.option->name, value = arg.value ? arg.value : "";
  if (name == "--json") {
    o.json = true;
  } else if (isCountOption(arg)) {
    return setCountOption(arg, o.count);
  } else if (name == "--moves") {
    o.moves = words(value);
  } else if (name == "--setoption") {
    std::pair<std::string, std::string> option;
    std::string why = readSetOption(value, option);
    if (!why.empty()) return why;
    o.setOptions.push_back(option);
  } else if (name.rfind("--reference", 0) == 0) {
    if (o.hasReference) return "one reference only";
    std::string why;
    if (!splitCommand(value, o.reference.command, why)) return name + ": " + why;
    o.reference.text = value;
    o.hasReference = true;
    referenceFlag = name;
  } else if (name == "--timeout" || name == "--idle") {
    if (!readSeconds(value, name == "--timeout" ? o.timeoutMs : o.idleMs))
      return name + " \"" + clip(value) +
             "\" is not a decimal number of seconds from 0.001 to 1000000 (such as 30 or 0.5)";
  } else {
    if (haveEngine) return "only one engine is compared: one --uci or --perftree";
    std::string why;
    if (!splitCommand(value, o.command, why)) return name + ": " + why;
    o.perftree = name == "--perftree";
    o.commandText = value;
    haveEngine = true;
  }
  return std::nullopt;
}

// Fills o; a refusal otherwise. Stops at --help or --version, leaving it in o.answer.
std::optional<UsageError> readArguments(int argc, char **argv, CompareOptions &o) {
  bool haveEngine = false, haveDepth = false, haveFen = false;
  std::string referenceFlag;
  for (int i = 1; i < argc; i++) {
    if (isHelpOrVersion(argv[i])) {
      o.answer = argv[i];
      return std::nullopt;
    }
    Argument arg = readArgument(argc, argv, i, OPTIONS, Unknown::ONE_DASH);
    if (arg.kind == Argument::MISSING_VALUE) return UsageError{arg.missingValue()};
    if (arg.kind == Argument::UNKNOWN_OPTION)
      return UsageError{unknownOption(arg.text, optionNames(OPTIONS, {"--chess960", "--help", "--version"}))};
    if (arg.kind == Argument::OPTION) {
      if (auto why = readCompareOption(arg, o, haveEngine, referenceFlag)) return UsageError{*why};
      continue;
    }
    std::string a = arg.text;
    if (!haveDepth) {
      if (!readDepthValue(a.c_str(), 1, &o.depth))
        return UsageError{"DEPTH \"" + clip(a) + "\" is not a depth from 1 to " + std::to_string(MAX_DEPTH)};
      haveDepth = true;
    } else if (!haveFen) {
      o.fen = a;
      haveFen = true;
    } else {
      return UsageError{"one FEN only (quote it): \"" + clip(a) + "\""};
    }
  }
  if (!haveEngine) return UsageError{"no engine given: --uci \"CMD\" or --perftree \"CMD\""};
  if (!haveDepth) return UsageError{"no DEPTH given"};
  // --reference speaks the engine's protocol unless it names its own.
  o.reference.perftree = referenceFlag == "--reference" ? o.perftree : referenceFlag == "--reference-perftree";
  if (o.hasReference && o.count.shared())
    return UsageError{"--threads and --hash are for perft's own count, whose place --reference takes"};
  if (!o.setOptions.empty() && o.perftree && (!o.hasReference || o.reference.perftree))
    return UsageError{"--setoption is for a UCI engine; a --perftree script takes no options"};
  return std::nullopt;
}

}  // namespace

int readCompareOptions(int argc, char **argv, CompareOptions &o) {
  const char *tool = "perft-compare";
  if (auto refused = readArguments(argc, argv, o)) return usageError(tool, refused->message);
  if (o.answer) return answerHelpOrVersion(o.answer, tool, USAGE, VERSION);
  return -1;
}

}  // namespace perft
