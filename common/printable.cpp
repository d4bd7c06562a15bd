// Escaping of echoed text.
#include "common/printable.h"

namespace perft {

namespace {

void escapeByte(std::string &out, unsigned char c) {
  const char *hex = "0123456789abcdef";
  out += "\\x";
  out += hex[c >> 4];
  out += hex[c & 15];
}

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t sequenceLength(const std::string &text, size_t i) {
  unsigned char c = (unsigned char)text[i];
  size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (!length || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; k++)
    if (((unsigned char)text[i + k] & 0xc0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string printable(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7f) {
      out += (char)c;
      i++;
      continue;
    }
    size_t length = c >= 0x80 ? sequenceLength(text, i) : 0;
    // U+0080 to U+009F are the C1 controls, which some terminals obey.
    bool control = length == 2 && c == 0xc2 && (unsigned char)text[i + 1] <= 0x9f;
    if (length && !control) {
      out.append(text, i, length);
      i += length;
    } else {
      // A control byte, or a byte of no well-formed character (a C1
      // control to a terminal that reads single bytes).
      for (size_t k = 0; k < (length ? length : 1); k++) escapeByte(out, (unsigned char)text[i + k]);
      i += length ? length : 1;
    }
  }
  return out;
}

}  // namespace perft
