// The lines of an EPD file of perft counts: "FEN ;D1 20 ;D2 400 ;D3 8902".
#pragma once

#include <cstdint>
#include <string>

#include "position/types.h"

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
