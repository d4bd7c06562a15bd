// Reading an input file line by line.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Calls take(number, text) for each line of in, numbered from 1, its line end
// included and NUL bytes kept. Returns 0, or the errno of a failed read.
int forEachLine(FILE *in, const std::function<void(int, const std::string &)> &take);

// The same, stopping after the first line for which take returns false, so
// that a reader of a pipe (the UCI front end's "quit") need not wait for its end.
int forEachLineWhile(FILE *in, const std::function<bool(int, const std::string &)> &take);
