// perft's named options.
#include "driver/options.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/startup.h"
#include "position/types.h"

// Reads named options in one pass over argv and hands the remaining words to a callback, so each
// mode can treat its positional arguments in its own way. In the functions returning int, -1 means
// go on and 0 or more is an exit status to return at once. For the counting mode the named options
// are first squeezed out of argv, after which the depth can be read from its fixed place.
int readDriverOptions(int argc, char **argv, int first, OptionMode mode, DriverOptions &o,
                      const std::function<int(char *)> &positional) {
  bool count = mode == OptionMode::COUNT;
  std::string error;
  for (int i = first; i < argc; i++) {
    char *a = argv[i];
    if (count && std::strcmp(a, "--uci") == 0) {
      o.uci = true;
    } else if (count && std::strcmp(a, "--uci-moves") == 0) {
      o.uciMoves = true;
    } else if (count && std::strcmp(a, "--perftree") == 0) {
      o.perftree = true;
    } else if (count && std::strcmp(a, "--sort") == 0) {
      o.sort = true;
    } else if (count && (std::strcmp(a, "--moves") == 0 || std::strncmp(a, "--moves=", 8) == 0)) {
      // "--moves" is 7 characters long, so a[7] is either '=' or the terminator. "--moves=" gives
      // an empty value and still sets playMoves; a later --moves replaces an earlier one.
      if (a[7] == '=') {
        o.moves = a + 8;
      } else if (i + 1 < argc) {
        o.moves = argv[++i];
      } else {
        std::fprintf(stderr, "perft: --moves needs a value, the moves in UCI text (\"e2e4 e7e5\")\n");
        return 1;
      }
      o.playMoves = true;
    } else if (!count && std::strcmp(a, "--json") == 0) {
      o.json = true;
    } else if (int taken = takeCountOption(argc, argv, i, o.count, error); taken != 0) {
      if (taken < 0) {
        std::fprintf(stderr, "perft: %s\n", error.c_str());
        return 1;
      }
    } else if (std::strncmp(a, "--", 2) == 0) {
      // Only a double dash is refused, so a negative depth such as -5 reaches positional.
      std::fprintf(stderr, "perft: unknown option %.40s\n", a);
      return 1;
    } else if (int status = positional(a); status >= 0) {
      return status;
    }
  }
  return -1;
}

int takeDriverOptions(int &argc, char **argv, DriverOptions &o) {
  // The kept words move down within argv itself. kept never passes the index being read, so no
  // unread word is overwritten: "perft 5 --sort FEN" becomes "perft 5 FEN" with argc 3.
  int kept = 1;
  auto keep = [&](char *a) {
    argv[kept++] = a;
    return -1;
  };
  if (int status = readDriverOptions(argc, argv, 1, OptionMode::COUNT, o, keep); status >= 0) return status;
  argc = kept;
  argv[argc] = nullptr;
  return -1;
}

int readDepthArgument(const char *text, int &depth) {
  long long value;
  // The reading stays lenient, as "%d" reads; what it skips or assumes is said.
  if (!readDepth(text, &value)) {
    std::fprintf(stderr, "perft: warning: the depth argument \"%.40s\" does not begin with a number: depth %d is counted\n",
                 text, depth);
    return -1;
  }
  // Checked while still a long long, before the narrowing to int below.
  if (value < -MAX_DEPTH || value > MAX_DEPTH) {
    std::fprintf(stderr, "perft: depth %.40s is out of range: it must lie between %d and %d\n", text, -MAX_DEPTH,
                 MAX_DEPTH);
    return 1;
  }
  // Walks over blanks, signs and digits to find what was not read: "6x" gives 6 with "x" left over
  // and warns, while "6 " has only blanks left and does not.
  const char *rest = text + std::strspn(text, " \t\n\v\f\r");
  rest += std::strspn(rest, "+-");
  rest += std::strspn(rest, "0123456789");
  if (rest[std::strspn(rest, " \t\n\v\f\r")])
    std::fprintf(stderr, "perft: warning: the depth argument \"%.40s\" is read as %lld: \"%.40s\" after it is ignored\n", text,
                 value, rest);
  depth = (int)value;
  return -1;
}

void warnIgnoredArguments(const std::vector<char *> &ignored, const char *where, const char *advice) {
  if (ignored.empty()) return;
  std::string named;
  // The length is tested before each word is added, so the last one named is whole and may run
  // past 80 characters; those after it are left out.
  for (size_t i = 0; i < ignored.size() && named.size() < 80; i++) named += std::string(" \"") + ignored[i] + "\"";
  std::fprintf(stderr, "perft: warning: arguments %s are ignored:%s; %s\n", where, named.c_str(), advice);
}
