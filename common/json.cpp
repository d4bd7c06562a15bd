// The JSON writer.
#include "common/json.h"

#include <cstdio>

namespace perft {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0: no overlong
// forms, no surrogates, nothing past U+10FFFF.
size_t utf8Length(std::string_view text, size_t i) {
  unsigned char c = text[i];
  // Bytes 0x80 to 0xc1 and those above 0xf4 cannot begin a well-formed sequence and give 0.
  size_t n = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  // A sequence cut off by the end of the text also gives 0, which keeps text[i + 1] below in
  // range.
  if (n <= 1 || i + n > text.size()) return i + n > text.size() ? 0 : n;
  unsigned char lo = 0x80, hi = 0xbf, second = text[i + 1];
  // The second byte alone settles the special cases: e0 9f would be overlong, ed a0 a surrogate,
  // and f4 90 past U+10FFFF.
  if (c == 0xe0) lo = 0xa0;
  if (c == 0xed) hi = 0x9f;
  if (c == 0xf0) lo = 0x90;
  if (c == 0xf4) hi = 0x8f;
  if (second < lo || second > hi) return 0;
  for (size_t k = 2; k < n; k++)
    if (((unsigned char)text[i + k] & 0xc0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    size_t n = utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";  // a byte that is not UTF-8: the replacement character
      // Only one byte is skipped, so a cut-off sequence e2 82 becomes two replacement characters.
      i++;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
      i++;
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
      i++;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out + "\"";
}

void JsonWriter::separate() {
  // The key has already placed the comma and the ": ". A line break asked for between key and
  // value stays pending.
  if (afterKey) {
    afterKey = false;
    return;
  }
  bool first = hasItems.empty() || !hasItems.back();
  if (!first) out += ',';
  if (breakIndent >= 0) {
    out += '\n';
    out.append(breakIndent, ' ');
    breakIndent = -1;
  } else if (!first) {
    out += ' ';
  }
  // Marks the innermost open bracket, so that its next item gets a comma.
  if (!hasItems.empty()) hasItems.back() = true;
}

JsonWriter &JsonWriter::key(std::string_view name) {
  separate();
  out += jsonString(name);
  out += ": ";
  afterKey = true;
  return *this;
}

JsonWriter &JsonWriter::value(std::string_view text) { return raw(jsonString(text)); }

JsonWriter &JsonWriter::fixed(double number, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, number);
  return raw(text);
}

JsonWriter &JsonWriter::newline(int indent) {
  breakIndent = indent;
  return *this;
}

JsonWriter &JsonWriter::open(char bracket) {
  // Must come before the push: the bracket is itself an item of the enclosing level, while the new
  // level starts empty.
  separate();
  out += bracket;
  hasItems.push_back(false);
  return *this;
}

JsonWriter &JsonWriter::close(char bracket) {
  // A closing bracket takes a pending line break but no comma, so it does not go through separate.
  if (breakIndent >= 0) {
    out += '\n';
    out.append(breakIndent, ' ');
    breakIndent = -1;
  }
  out += bracket;
  hasItems.pop_back();
  return *this;
}

JsonWriter &JsonWriter::raw(std::string_view token) {
  separate();
  out += token;
  return *this;
}

}  // namespace perft
