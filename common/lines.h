// Reading an input file line by line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace perft {

// The longest line read, its line end included: far above any EPD or result
// line, and small enough that a file without line ends (/dev/zero) is refused
// at once instead of filling the memory.
inline constexpr size_t MAX_LINE_BYTES = 65536;

// Calls take(number, text) for each line of in, numbered from 1, its line end
// included and NUL bytes kept (a UTF-8 byte order mark at the start of the
// file left out). Returns true at the end of the file; false at a
// read error or at a line longer than MAX_LINE_BYTES, with why set ("line 4 is
// longer than 65536 bytes", or the system's text of the error), and the lines
// after it are not read.
bool forEachLine(FILE *in, const std::function<void(int, const std::string &)> &take, std::string &why);

// The longest command line read, its line end included: a game as long as
// the rules allow (under 18,000 plies of at most 6 bytes each) fits many times
// over, and a file without line ends is still refused.
inline constexpr size_t MAX_COMMAND_BYTES = (size_t)4 << 20;

// For a stream of commands, read as they come (the UCI front end): calls
// take(text, false) for each line, its line end included (a byte order mark
// at the start left out), until take returns
// false or the input ends. A line longer than MAX_COMMAND_BYTES is skipped to
// its end and given as take(its first 256 bytes, true), so that one bad line
// does not end the stream. Returns false at a read error, with why set to the
// system's text of it.
bool forEachCommand(FILE *in, const std::function<bool(const std::string &, bool)> &take, std::string &why);

}  // namespace perft
