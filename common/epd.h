// The lines of an EPD file of perft counts: "FEN ;D1 20 ;D2 400 ;D3 8902",
// and the blocks of python-chess's .perft files, which hold the same.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "position/types.h"

namespace perft {

struct EpdLine {
  std::string fen;
  uint64_t expected[MAX_DEPTH + 1];  // by depth, where listed
  bool listed[MAX_DEPTH + 1];
};

// The text of a line, trimmed; empty for a blank line or a comment ("#...").
std::string epdContent(const std::string &line);

// Fills e from the content of one line; on failure says why. The FEN is not
// read into the position: only its fields are counted (4 to 6).
bool parseEpdLine(const std::string &text, EpdLine &e, std::string &why);

// Reads a suite file line by line in either of its two forms, told apart by
// the first line with content: EPD lines, or python-chess's .perft blocks
//   id NAME
//   epd FEN
//   perft 1 20
//   perft 2 400
// (blank lines and "#" comments anywhere; the id is read and ignored).
class SuiteReader {
 public:
  // An entry with the number of the line that holds its FEN.
  using EntryFn = std::function<void(int line, EpdLine &e)>;
  // A malformed line, with why.
  using ProblemFn = std::function<void(int line, const std::string &why)>;

  SuiteReader(EntryFn entry, ProblemFn malformed) : entry_(entry), malformed_(malformed) {}
  void take(int number, const std::string &line);
  // At the end of the file, which ends the last block.
  void finish();

 private:
  void takePerftLine(int number, const std::string &text);
  void closeBlock();

  EntryFn entry_;
  ProblemFn malformed_;
  enum Form { UNKNOWN, EPD, PERFT } form_ = UNKNOWN;
  bool open_ = false;  // an epd line has been read and its block not ended
  bool blockBad_ = false;  // a line of the block was malformed, which was said
  int blockLine_ = 0;
  EpdLine block_;
};

}  // namespace perft
