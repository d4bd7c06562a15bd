// The perft recursion and its table: counts and the replacement rule.
#include <gtest/gtest.h>

#include "helpers.h"
#include "perft/perft.h"
#include "position/zobrist.h"
