// perft's named options.
#include "driver/options.h"

#include <cstdio>
#include <cstring>
#include <string>

int takeDriverOptions(int &argc, char **argv, DriverOptions &o) {
  int kept = 1;
  std::string error;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (std::strcmp(a, "--uci") == 0) {
      o.uci = true;
    } else if (std::strcmp(a, "--uci-moves") == 0) {
      o.uciMoves = true;
    } else if (std::strcmp(a, "--moves") == 0 || std::strncmp(a, "--moves=", 8) == 0) {
      if (a[7] == '=') {
        o.moves = a + 8;
      } else if (i + 1 < argc) {
        o.moves = argv[++i];
      } else {
        std::fprintf(stderr, "perft: --moves needs a value, the moves in UCI text (\"e2e4 e7e5\")\n");
        return 1;
      }
      o.playMoves = true;
    } else if (int taken = takeCountOption(argc, argv, i, o.count, error); taken != 0) {
      if (taken < 0) {
        std::fprintf(stderr, "perft: %s\n", error.c_str());
        return 1;
      }
    } else if (std::strncmp(a, "--", 2) == 0) {
      std::fprintf(stderr, "perft: unknown option %.40s\n", a);
      return 1;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return -1;
}
