// The EPD line reader.
#include "common/epd.h"

#include <vector>

#include "common/toolargs.h"

std::string epdContent(const std::string &line) {
  std::string text = trim(line);
  return text.empty() || text[0] == '#' ? "" : text;
}

bool parseEpdLine(const std::string &text, EpdLine &e, std::string &why) {
  if (text.find('\0') != std::string::npos) {
    why = "it contains a NUL byte";
    return false;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t semi; (semi = text.find(';', start)) != std::string::npos; start = semi + 1)
    parts.push_back(text.substr(start, semi - start));
  parts.push_back(text.substr(start));

  e.fen = trim(parts[0]);
  for (int d = 0; d <= MAX_DEPTH; d++) e.listed[d] = false, e.expected[d] = 0;
  size_t fields = words(e.fen).size();
  if (fields == 0) {
    why = "no FEN before the first \";\"";
    return false;
  }
  // Fewer fields is a damaged FEN, more a missing ";" before a count.
  if (fields < 4 || fields > 6) {
    why = "the FEN \"" + clip(e.fen) + "\" has " + std::to_string(fields) + " fields, not 4 to 6";
    return false;
  }
  if (parts.size() == 1) {
    why = "no \";Dn count\" field";
    return false;
  }
  for (size_t i = 1; i < parts.size(); i++) {
    std::string field = trim(parts[i]);
    std::vector<std::string> w = words(field);
    int depth;
    uint64_t count;
    if (w.size() != 2 || w[0].size() < 2 || w[0][0] != 'D' || !readBounded(w[0].c_str() + 1, 1, MAX_DEPTH, &depth) ||
        !readUnsigned(w[1].c_str(), &count)) {
      why = "the field \"" + clip(field) + "\" is not \"Dn count\" with n from 1 to 32 and a count below 2^64";
      return false;
    }
    if (e.listed[depth]) {
      why = "depth " + std::to_string(depth) + " is listed twice";
      return false;
    }
    e.listed[depth] = true;
    e.expected[depth] = count;
  }
  return true;
}
