// Builds the tables once for every unit test and reads the reference file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/startup.h"
#include "helpers.h"

std::vector<EpdEntry> readEpd(const std::string &path) {
  std::vector<EpdEntry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    EpdEntry e;
    std::string field;
    std::getline(fields, e.fen, ';');
    while (e.fen.size() && e.fen.back() == ' ') e.fen.pop_back();
    while (std::getline(fields, field, ';')) {
      int depth;
      unsigned long long count;
      if (std::sscanf(field.c_str(), " D%d %llu", &depth, &count) == 2) {
        e.counts.resize(depth);
        e.counts[depth - 1] = count;
      }
    }
    entries.push_back(e);
  }
  return entries;
}

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  buildTables();
  return RUN_ALL_TESTS();
}
