// perft --job's --output FILE: the results are written to a file beside FILE
// and renamed onto it only once every line is counted, so that a task that
// is killed leaves no FILE, never half of one.
#pragma once

#include <cstdio>
#include <string>

namespace perft {

class ResultFile {
 public:
  ResultFile() = default;
  ResultFile(const ResultFile &) = delete;
  ResultFile &operator=(const ResultFile &) = delete;
  // Removes the file aside unless it was committed.
  ~ResultFile();

  // Creates the file aside (".NAME.XXXXXX" in FILE's folder, where a glob
  // for the results does not see it), removed again by SIGINT, SIGTERM and
  // SIGHUP. False with why set.
  bool open(const std::string &path, std::string &why);
  FILE *stream() const { return file; }
  // Writes out, syncs and renames the file aside onto FILE. False with why
  // set, the file aside removed.
  bool commit(std::string &why);

 private:
  void discard();
  std::string target, aside;
  FILE *file = nullptr;
};

}  // namespace perft
