// The JSON writer.
#include "common/json.h"

#include <cstdio>

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

void JsonWriter::separate() {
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
  separate();
  out += bracket;
  hasItems.push_back(false);
  return *this;
}

JsonWriter &JsonWriter::close(char bracket) {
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
