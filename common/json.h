// A small JSON writer: it places the commas and the colons and escapes the
// strings; the caller chooses where a line breaks, so that a report can keep
// one item a line where that reads best.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace perft {

class JsonWriter {
 public:
  JsonWriter &beginObject() { return open('{'); }
  JsonWriter &endObject() { return close('}'); }
  JsonWriter &beginArray() { return open('['); }
  JsonWriter &endArray() { return close(']'); }
  // The name of the next member of an object.
  JsonWriter &key(std::string_view name);
  JsonWriter &value(std::string_view text);
  JsonWriter &value(const char *text) { return value(std::string_view(text)); }
  JsonWriter &value(uint64_t number) { return raw(std::to_string(number)); }
  JsonWriter &value(int number) { return raw(std::to_string(number)); }
  JsonWriter &value(bool truth) { return raw(truth ? "true" : "false"); }
  JsonWriter &null() { return raw("null"); }
  // A value that is a JSON text already (another writer's whole document),
  // taken as it is.
  JsonWriter &document(std::string_view json) { return raw(json); }
  // A number with a fixed count of decimals ("0.250").
  JsonWriter &fixed(double number, int decimals);
  // Layout only: the next item, or the closing bracket, starts a new line
  // indented by `indent` spaces.
  JsonWriter &newline(int indent);
  const std::string &text() const { return out; }

 private:
  JsonWriter &open(char bracket);
  JsonWriter &close(char bracket);
  JsonWriter &raw(std::string_view token);
  void separate();  // what goes before an item: a comma, and a blank or a line break
  std::string out;
  std::vector<bool> hasItems;  // per open bracket
  bool afterKey = false;
  int breakIndent = -1;  // -1: no line break asked for
};

// The text as a JSON string, quotes included: quote, backslash and control
// characters escaped, each byte that is not part of well-formed UTF-8 replaced
// by U+FFFD, so that the document is valid JSON whatever the input held.
std::string jsonString(std::string_view text);

}  // namespace perft
