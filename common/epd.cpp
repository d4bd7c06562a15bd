// The EPD line reader.
#include "common/epd.h"

#include <cctype>
#include <vector>

#include "common/toolargs.h"

namespace perft {

// Reads perft counts in two suite forms and hands each entry out as an EpdLine. SuiteReader::take
// settles the form at the first line with content, then either parses a whole entry from one line
// with parseEpdLine or passes the line to takePerftLine, which gathers a block over several lines.
// A block is delivered only when the next id or epd line, or finish, closes it, so finish must
// follow the last line. Problems go to a callback with their line number, and reading goes on.
std::string epdContent(const std::string &line) {
  std::string text = trim(line);
  return text.empty() || text[0] == '#' ? "" : text;
}

namespace {

bool isOpcode(const std::string &w) {
  // The casts matter: a negative char passed to isalpha or isalnum is undefined behaviour.
  if (w.empty() || w.size() > 15 || !std::isalpha((unsigned char)w[0])) return false;
  for (char c : w)
    if (!std::isalnum((unsigned char)c) && c != '_') return false;
  return true;
}

// "D5", and what a typing error makes of it ("d5", "D5x"): it must be a count.
bool isCountOpcode(const std::string &w) {
  // The digit keeps an opcode such as "draw" from being taken for a mistyped count.
  return w.size() >= 2 && (w[0] == 'D' || w[0] == 'd') && std::isdigit((unsigned char)w[1]);
}

// Splits the line at the semicolons that separate its operations, leaving
// quoted operands ("id \"a;b\"") whole and dropping a trailing "# comment".
// Within quotes a backslash takes the next character as it is (\" and \\),
// as EPD's strings allow. False when a quote is not closed.
bool splitOperations(const std::string &text, std::vector<std::string> &parts) {
  parts.assign(1, "");
  bool quoted = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (quoted && c == '\\' && i + 1 < text.size()) {
      parts.back() += c;
      parts.back() += text[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '#') break;
    if (!quoted && c == ';') parts.emplace_back();
    else parts.back() += c;
  }
  return !quoted;
}

// Fewer fields is a damaged FEN, more a missing ";" before a count.
bool checkFields(const std::string &fen, std::string &why) {
  size_t fields = words(fen).size();
  if (fields >= 4 && fields <= 6) return true;
  why = "the FEN \"" + clip(fen) + "\" has " + std::to_string(fields) + " fields, not 4 to 6";
  return false;
}

// Needed before each use: a new EpdLine has indeterminate arrays, and block_ is reused, so depths
// of the block before would look like duplicates.
void clearCounts(EpdLine &e) {
  for (int d = 0; d <= MAX_DEPTH; d++) e.listed[d] = false, e.expected[d] = 0;
}

}  // namespace

bool parseEpdLine(const std::string &text, EpdLine &e, std::string &why) {
  if (text.find('\0') != std::string::npos) {
    why = "it contains a NUL byte";
    return false;
  }
  std::vector<std::string> parts;
  bool closed = splitOperations(text, parts);

  e.fen = trim(parts[0]);
  clearCounts(e);
  if (!closed) {
    why = "a quoted operand is not closed";
    return false;
  }
  if (words(e.fen).empty()) {
    why = "no FEN before the first \";\"";
    return false;
  }
  if (!checkFields(e.fen, why)) return false;
  bool counted = false;
  for (size_t i = 1; i < parts.size(); i++) {
    std::string field = trim(parts[i]);
    if (field.empty()) continue;  // "...;D1 20;" ends with an empty operation
    std::vector<std::string> w = words(field);
    // Operations other than counts ("id \"start\"", "c0 ...") are read and
    // ignored; only their opcode has to be one.
    if (isOpcode(w[0]) && !isCountOpcode(w[0])) continue;
    int depth;
    uint64_t count;
    if (w.size() != 2 || w[0][0] != 'D' || !readDepthValue(w[0].c_str() + 1, 1, &depth) ||
        !readUnsigned(w[1].c_str(), &count)) {
      why = "the field \"" + clip(field) + "\" is not \"Dn count\" with n from 1 to " + std::to_string(MAX_DEPTH) +
            " and a count below 2^64, nor an operation with an opcode";
      return false;
    }
    if (e.listed[depth]) {
      why = "depth " + std::to_string(depth) + " is listed twice";
      return false;
    }
    e.listed[depth] = true;
    e.expected[depth] = count;
    counted = true;
  }
  if (!counted) {
    why = "no \";Dn count\" field";
    return false;
  }
  return true;
}

void SuiteReader::take(int number, const std::string &line) {
  std::string text = epdContent(line);
  if (text.empty()) return;
  // Decided once: after a first line of "id", "epd" or "perft", a plain EPD line further down is
  // malformed, not a change of form.
  if (form_ == UNKNOWN) {
    std::string first = words(text)[0];
    form_ = first == "id" || first == "epd" || first == "perft" ? PERFT : EPD;
  }
  if (form_ == PERFT) return takePerftLine(number, text);
  // Lives only for this call, so entry_ must copy what it wants to keep.
  EpdLine e;
  std::string why;
  if (parseEpdLine(text, e, why)) entry_(number, e);
  else malformed_(number, why);
}

void SuiteReader::takePerftLine(int number, const std::string &text) {
  if (text.find('\0') != std::string::npos) return malformed_(number, "it contains a NUL byte");
  std::vector<std::string> w = words(text);
  std::string rest = trim(text.substr(w[0].size()));
  std::string why;
  if (w[0] == "id") {
    closeBlock();
  } else if (w[0] == "epd") {
    closeBlock();
    open_ = true;
    blockLine_ = number;
    block_.fen = rest;
    clearCounts(block_);
    // The block's perft lines still belong to it, without further messages.
    blockBad_ = !checkFields(rest, why);
    if (blockBad_) return malformed_(number, why);
  } else if (w[0] == "perft") {
    int depth;
    uint64_t count;
    if (!open_) return malformed_(number, "a perft line before the epd line of its block");
    bool readable =
        w.size() == 3 && readDepthValue(w[1].c_str(), 1, &depth) && readUnsigned(w[2].c_str(), &count);
    blockBad_ = blockBad_ || !readable || block_.listed[depth];
    if (!readable)
      return malformed_(number, "the line \"" + clip(text) +
                                    "\" is not \"perft n count\" with n from 1 to " +
                                    std::to_string(MAX_DEPTH) + " and a count below 2^64");
    if (block_.listed[depth]) return malformed_(number, "depth " + std::to_string(depth) + " is listed twice");
    block_.listed[depth] = true;
    block_.expected[depth] = count;
  } else {
    malformed_(number, "the line \"" + clip(text) + "\" is not \"id NAME\", \"epd FEN\" or \"perft n count\" " +
                           "(the file is read in the .perft form, as its first line with content is)");
  }
}

void SuiteReader::closeBlock() {
  // Runs at each id and epd line and at the end of the file, so it must do nothing when no block
  // is open, as between an id and the epd after it.
  if (!open_) return;
  open_ = false;
  // The bad line was reported when it was read, so the block goes without a second message.
  if (blockBad_) return;
  bool counted = false;
  for (int d = 1; d <= MAX_DEPTH; d++) counted = counted || block_.listed[d];
  if (counted) entry_(blockLine_, block_);
  else malformed_(blockLine_, "no \"perft n count\" line after the epd line");
}

void SuiteReader::finish() { closeBlock(); }

}  // namespace perft
