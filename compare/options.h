// The command line of perft-compare.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/countoptions.h"
#include "position/fen.h"

namespace perft {

// An outside engine: its protocol and its command.
struct EngineCommand {
  bool perftree = false;  // UCI, or perftree's script
  std::vector<std::string> command;
  std::string text;  // as given
};

struct CompareOptions {
  bool perftree = false;          // the engine's protocol: UCI, or perftree's script
  std::vector<std::string> command;
  std::string commandText;
  int depth = 0;
  std::string fen = START_FEN;
  std::vector<std::string> moves;  // --moves, one text a move
  uint64_t timeoutMs = 0;   // --timeout; 0 when not given: no bound
  uint64_t idleMs = 10000;  // --idle: no processor time for this long is a hung engine
  CountOptions count;       // --threads and --hash of perft's own count
  bool json = false;
  const char *answer = nullptr;  // --help, -h or --version: answered instead of a run
  // --setoption "Name=Value", in the order given: sent to each UCI engine.
  std::vector<std::pair<std::string, std::string>> setOptions;
  // --reference: its counts take the place of perft's own.
  bool hasReference = false;
  EngineCommand reference;
};

// Fills o from the command line. Returns -1 when the run goes on, otherwise
// the exit status (0 after the usage was printed, 2 after a refusal).
int readCompareOptions(int argc, char **argv, CompareOptions &o);

}  // namespace perft
