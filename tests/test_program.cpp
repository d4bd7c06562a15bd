// Whole-program tests: the built executable run as a user runs it.
#include <gtest/gtest.h>
