// Escaping of echoed text.
#include "common/printable.h"

namespace {

void escapeByte(std::string &out, unsigned char c) {
  const char *hex = "0123456789abcdef";
  out += "\\x";
  out += hex[c >> 4];
  out += hex[c & 15];
}

}  // namespace

std::string printable(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    unsigned char next = i + 1 < text.size() ? (unsigned char)text[i + 1] : 0;
    if (c < 0x20 || c == 0x7f) {
      escapeByte(out, c);
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
      escapeByte(out, c);
      escapeByte(out, next);
      i++;
    } else {
      out += (char)c;
    }
  }
  return out;
}
