// Finding the installed suites from the executable's own location, so that an
// installed tree works wherever it was unpacked.
#include "suite/suites.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/epd.h"
#include "common/lines.h"
#include "common/output.h"

namespace perft {

namespace {

// Follows symbolic links, so a link to a regular file counts; a path that stat fails on is not a
// file.
bool isFile(const std::string &path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

bool isFolder(const std::string &path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::string executableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  // Failure gives an empty folder name, which suiteFolders turns into an empty list.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, n);
  return exe.substr(0, exe.rfind('/'));
}

// The suites of one folder, *.epd, sorted by name.
std::vector<std::string> suitesIn(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    // The length test keeps out a file named just ".epd", whose suite name would be empty; "a.epd"
    // becomes "a". isFile comes last, so stat runs for matching names only.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".epd") == 0 && isFile(folder + "/" + name))
      names.push_back(name.substr(0, name.size() - 4));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened counts as 0, and error is not passed on. A line adds one when its
// epdContent is not empty.
int countPositions(const std::string &path) {
  FILE *in = std::fopen(path.c_str(), "r");
  if (!in) return 0;
  int positions = 0;
  std::string error;
  forEachLine(in, [&](int, const std::string &line) { positions += !epdContent(line).empty(); }, error);
  std::fclose(in);
  return positions;
}

}  // namespace

std::vector<std::string> suiteFolders() {
  std::string bin = executableFolder();
  if (bin.empty()) return {};
  std::vector<std::string> folders;
  for (const std::string &folder : {bin + "/" + SUITES_FROM_BIN, bin + "/share/perft"}) {
    char real[PATH_MAX];
    // realpath resolves ".." and links, so both candidates can come out as the same folder;
    // listSuites then skips the repeated names.
    if (isFolder(folder) && realpath(folder.c_str(), real)) folders.push_back(real);
  }
  return folders;
}

std::string findSuite(const std::string &file) {
  if (file == "-" || file.find('/') != std::string::npos || isFile(file)) return file;
  // Both spellings are tried in one folder before the next, so "x.epd" in the first beats a plain
  // "x" in the second.
  for (const std::string &folder : suiteFolders())
    for (const std::string &candidate : {folder + "/" + file, folder + "/" + file + ".epd"})
      if (isFile(candidate)) return candidate;
  return file;
}

int listSuites() {
  std::vector<std::string> folders = suiteFolders();
  if (folders.empty()) {
    std::string bin = executableFolder();
    std::fprintf(stderr, "perft-suite: no installed suites: neither %s/%s nor %s/share/perft exists\n", bin.c_str(),
                 SUITES_FROM_BIN, bin.c_str());
    return 2;
  }
  std::vector<std::string> seen;
  for (const std::string &folder : folders)
    for (const std::string &name : suitesIn(folder)) {
      // A name in an earlier folder hides the same name in a later one, as
      // findSuite takes the first.
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      std::string path = folder + "/" + name + ".epd";
      std::printf("%-24s %4d positions  %s\n", name.c_str(), countPositions(path), path.c_str());
    }
  // Folders that exist but hold no suites print nothing and still end here, not with the 2 above.
  return finishOutput("perft-suite", 0);
}

}  // namespace perft
