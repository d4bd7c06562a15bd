// Reading an input file line by line.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Calls take(number, text) for each line of in, numbered from 1, its line end
// included and NUL bytes kept. Returns 0, or the errno of a failed read.
int forEachLine(FILE *in, const std::function<void(int, const std::string &)> &take);
