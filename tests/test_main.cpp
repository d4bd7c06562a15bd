// Builds the tables once for every unit test.
#include <gtest/gtest.h>

#include "common/startup.h"
#include "helpers.h"

using namespace perft;

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  buildTables();
  return RUN_ALL_TESTS();
}
