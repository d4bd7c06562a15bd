// Standard output that is checked: a run whose output was lost must not end
// with exit status 0.
#pragma once

#include <string_view>

namespace perft {

// Flushes standard output, so that a run that is killed keeps the lines it
// had finished. False, after the one-line message "TOOL: cannot write standard
// output: REASON" on standard error, when the write failed (a full disk); the
// message is given once. A pipe whose reader has gone (EPIPE, in a tool that
// ignores SIGPIPE) is a failure too, but a quiet one: no message.
bool flushOutput(const char *tool);

// Writes text to standard output, checked as flushOutput is, with the reason
// of a write that fails inside it: for a text that may be larger than the
// stream's buffer, whose failing write a later flush cannot name.
bool writeOutput(const char *tool, std::string_view text);

// The last step of a run: flushes and closes standard output. Returns status,
// or 1 after the message when any write to it failed.
int finishOutput(const char *tool, int status);

// A tool's --help (or -h) and --version: prints usage or version to standard
// output and returns the exit status of the run; -1 when arg is neither.
int answerHelpOrVersion(const char *arg, const char *tool, const char *usage, const char *version);
bool isHelpOrVersion(const char *arg);

// What every front end says instead of a count that passed 2^64 - 1.
inline constexpr const char *COUNT_TOO_LARGE = "the count exceeds 18446744073709551615 and cannot be printed";

}  // namespace perft
