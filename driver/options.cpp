// perft's named options.
#include "driver/options.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "common/commandline.h"
#include "common/printable.h"
#include "common/startup.h"
#include "common/suggest.h"
#include "common/toolargs.h"
#include "common/ucimove.h"
#include "position/types.h"

namespace perft {

int refuseOption(const std::string &message) {
  usageError("perft", message);
  return 1;
}

namespace {

// An argument as the messages quote it: its first 40 bytes, made printable.
std::string clip40(const char *text) { return printable(std::string(text).substr(0, 40)); }

// The options of each mode besides --chess960, which every program takes
// out first; the order is that of the nearest option's ties.
const OptionTable COUNT_OPTIONS = {
    {"--uci"}, {"--uci-moves"}, {"--perftree"}, {"--sort"},
    {"--moves", true, ", the moves in UCI text (\"e2e4 e7e5\")"},
    {"--threads", true}, {"--hash", true},
};
const OptionTable STATS_OPTIONS = {{"--json"}, {"--threads", true}, {"--hash", true}};

// The refusal of an option the mode does not read: which mode does, or the
// nearest of its own (the plain count's include the modes that stand first).
UsageError unknownOptionOf(const char *a, bool count) {
  struct OtherMode {
    const char *option, *where;
  };
  static constexpr OtherMode STATS_ELSEWHERE[] = {
      {"--uci-moves", "is an option of the plain count, not of --stats"},
      {"--sort", "is an option of the plain count (a negative DEPTH) and of --perftree, not of --stats"},
      {"--moves", "is an option of the plain count and of --perftree, not of --stats"},
      {"--perftree", "is a mode of its own (perft --perftree DEPTH FEN), not an option of --stats"},
      {"--uci", "is a mode of its own (perft --uci), not an option of --stats"},
      {"--stats", "is given once, first"},
      {"--job", "is a mode of its own (perft --job ID/JOBS MULTIPLICITY DEPTH FEN), not an option of --stats"},
      {"--job-file", "is a mode of its own (perft --job-file FILE INDEX [COUNT]), not an option of --stats"},
      {"--output", "is an option of --job and --job-file, not of --stats"},
  };
  static constexpr OtherMode COUNT_ELSEWHERE[] = {
      {"--json", "is an option of --stats (perft --stats --json [DEPTH] [FEN])"},
      {"--stats", "comes first: perft --stats [--json] [DEPTH] [FEN]"},
      {"--job", "comes first: perft --job ID/JOBS MULTIPLICITY DEPTH FEN"},
      {"--job-file", "comes first: perft --job-file FILE INDEX [COUNT]"},
      {"--output", "is an option of --job and --job-file"},
  };
  std::string name = std::string(a).substr(0, std::string(a).find('='));
  const OtherMode *m = count ? COUNT_ELSEWHERE : STATS_ELSEWHERE;
  for (const OtherMode *end = count ? std::end(COUNT_ELSEWHERE) : std::end(STATS_ELSEWHERE); m != end; m++)
    if (name == m->option) return {name + " " + m->where};
  std::vector<std::string> known = optionNames(count ? COUNT_OPTIONS : STATS_OPTIONS, {"--chess960"});
  if (count) {
    for (const OptionEntry &mode : FIRST_MODES) known.push_back(mode.name);
    known.insert(known.end(), {"--help", "--version"});
  }
  std::string message = "unknown option " + clip(a);
  if (std::string near = nearestOption(a, known); !near.empty()) message += "; did you mean " + near + "?";
  return {message};
}

}  // namespace

std::optional<UsageError> readDriverOptions(int argc, char **argv, int first, OptionMode mode, DriverOptions &o,
                                            const std::function<void(char *)> &positional) {
  bool count = mode == OptionMode::COUNT;
  for (int i = first; i < argc; i++) {
    Argument a = readArgument(argc, argv, i, count ? COUNT_OPTIONS : STATS_OPTIONS, Unknown::TWO_DASHES);
    if (a.kind == Argument::MISSING_VALUE) return UsageError{a.missingValue()};
    if (a.kind == Argument::UNKNOWN_OPTION) return unknownOptionOf(a.text, count);
    if (a.kind == Argument::POSITIONAL) {
      positional(a.text);
    } else if (isCountOption(a)) {
      if (auto error = setCountOption(a, o.count)) return UsageError{*error};
    } else if (a.is("--moves")) {
      o.moves = a.value;
      o.playMoves = true;
    } else {
      o.uci |= a.is("--uci");
      o.uciMoves |= a.is("--uci-moves");
      o.perftree |= a.is("--perftree");
      o.sort |= a.is("--sort");
      o.json |= a.is("--json");
    }
  }
  return std::nullopt;
}

std::optional<UsageError> takeDriverOptions(int &argc, char **argv, DriverOptions &o) {
  int kept = 1;
  auto keep = [&](char *a) { argv[kept++] = a; };
  if (auto refused = readDriverOptions(argc, argv, 1, OptionMode::COUNT, o, keep)) return refused;
  argc = kept;
  argv[argc] = nullptr;
  return std::nullopt;
}

int readDepthArgument(const char *text, int &depth) {
  long long value;
  // The reading stays lenient, as "%d" reads; what it skips or assumes is said.
  if (!readDepth(text, &value)) {
    std::fprintf(stderr,
                 "perft: warning: the depth argument \"%s\" does not begin with a number: depth %d is counted\n",
                 clip40(text).c_str(), depth);
    return -1;
  }
  if (value < -MAX_DEPTH || value > MAX_DEPTH) {
    std::fprintf(stderr, "perft: depth %s is out of range: it must lie between %d and %d\n", clip40(text).c_str(),
                 -MAX_DEPTH, MAX_DEPTH);
    return 1;
  }
  const char *rest = text + std::strspn(text, " \t\n\v\f\r");
  rest += std::strspn(rest, "+-");
  rest += std::strspn(rest, "0123456789");
  if (rest[std::strspn(rest, " \t\n\v\f\r")])
    std::fprintf(stderr, "perft: warning: the depth argument \"%s\" is read as %lld: \"%s\" after it is ignored\n",
                 clip40(text).c_str(), value, clip40(rest).c_str());
  depth = (int)value;
  return -1;
}

void warnIgnoredArguments(const std::vector<char *> &ignored, const char *where, const char *advice) {
  if (ignored.empty()) return;
  std::string named;
  for (size_t i = 0; i < ignored.size() && named.size() < 80; i++) named += std::string(" \"") + ignored[i] + "\"";
  std::fprintf(stderr, "perft: warning: arguments %s are ignored:%s; %s\n", where, printable(named).c_str(), advice);
}

int checkArgumentOrder(const char *depth, const char *fen, const char *usage) {
  std::string order = std::string("the depth comes first, then the FEN (usage: ") + usage + ")";
  if (depth && std::strchr(depth, '/'))
    return usageError("perft", "the depth argument \"" + clip(depth) + "\" is a FEN: " + order);
  // A depth's few digits: a longer run of them is a board (of empty squares).
  const char *digits = fen ? fen + std::strspn(fen, " \t\n\v\f\r") : nullptr;
  if (digits && (*digits == '+' || *digits == '-')) digits++;
  size_t length = digits ? std::strspn(digits, "0123456789") : 0;
  if (!length || length > 3 || digits[length + std::strspn(digits + length, " \t\n\v\f\r")]) return -1;
  std::string message = "the FEN argument \"" + clip(fen) + "\" is a number";
  long long value;
  if (depth && !readDepth(depth, &value)) message += ", after \"" + clip(depth) + "\" in the depth's place";
  return usageError("perft", message + ": " + order);
}

FenReading loadFenArgument(const char *fen, FenOptions reading, bool movesGiven) {
  FenReading read = loadPosition(fen, reading, "");
  if (read.ok()) return read;
  std::string message = "invalid FEN: " + read.error;
  // A word with no "/" where a move was meant: name it, as the reason alone
  // ("rank 8 has more than eight squares") does not show which it was.
  if (!std::strchr(fen, '/') && (movesGiven || isUciText(fen))) {
    message += ", in \"" + clip(fen) + "\", the argument read as the FEN";
    if (movesGiven) message += "; quote the moves of --moves as one argument";
  }
  std::fprintf(stderr, "%s\n", printable(message).c_str());
  return read;
}

}  // namespace perft
