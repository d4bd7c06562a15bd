// Reading job lines and their ids.
#include "common/jobline.h"

#include <cstdio>
#include <vector>

#include "common/toolargs.h"
#include "position/types.h"

namespace perft {

std::string splitDigest(const std::string &rootFen, int depth, int plies, bool chess960) {
  std::string identity = rootFen + '\n' + std::to_string(depth) + '\n' + std::to_string(plies) + '\n' +
                         (chess960 ? "chess960" : "standard");
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : identity) h = (h ^ c) * 0x100000001b3ULL;
  char text[SPLIT_DIGEST_LENGTH + 1];
  std::snprintf(text, sizeof text, "%08x", (unsigned)(h ^ (h >> 32)));
  return text;
}

bool readJobId(const std::string &text, JobId &id, std::string &why) {
  std::string quoted = '"' + clip(text) + '"';
  size_t at = text.find('@');
  std::string numbers = text.substr(0, at);
  size_t slash = numbers.find('/');
  if (slash == std::string::npos || !readUnsigned(numbers.substr(0, slash).c_str(), &id.number) ||
      !readUnsigned(numbers.substr(slash + 1).c_str(), &id.jobs) || id.number == 0 || id.number > id.jobs) {
    why = quoted + " is not ID/JOBS with 1 <= ID <= JOBS";
    return false;
  }
  id.digest = at == std::string::npos ? "" : text.substr(at + 1);
  bool hex = id.digest.size() == SPLIT_DIGEST_LENGTH || at == std::string::npos;
  for (char c : id.digest) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!hex) {
    why = quoted + " is not ID/JOBS@DIGEST: DIGEST, which names the split, is eight hexadecimal digits";
    return false;
  }
  return true;
}

std::string jobIdText(const JobId &id) {
  std::string text = std::to_string(id.number) + "/" + std::to_string(id.jobs);
  return id.digest.empty() ? text : text + "@" + id.digest;
}

std::string jobLineText(const JobLine &job) {
  return jobIdText(job.id) + '\t' + std::to_string(job.multiplicity) + '\t' + std::to_string(job.depth) + '\t' +
         job.fen + '\n';
}

std::string resultLineText(const std::string &id, uint64_t multiplicity, uint64_t count, int depth) {
  return id + ' ' + std::to_string(multiplicity) + ' ' + std::to_string(count) + " depth " + std::to_string(depth) +
         '\n';
}

bool readJobFields(const std::string &id, const std::string &multiplicity, const std::string &depth, JobLine &job,
                   std::string &why) {
  if (!readJobId(id, job.id, why)) return false;
  if (!readUnsigned(multiplicity.c_str(), &job.multiplicity) || job.multiplicity == 0) {
    why = "the multiplicity \"" + clip(multiplicity) + "\" is not a positive whole number";
    return false;
  }
  if (!readDepthValue(depth.c_str(), 1, &job.depth)) {
    why = "the depth \"" + clip(depth) + "\" is not a whole number from 1 to " + std::to_string(MAX_DEPTH);
    return false;
  }
  return true;
}

bool readJobLine(const std::string &line, JobLine &job, std::string &why) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    size_t tab = text.find('\t', start);
    fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 4 || fields[3].empty()) {
    why = "not a job line: four fields separated by tabs, ID/JOBS, MULTIPLICITY, DEPTH and FEN";
    return false;
  }
  job.fen = fields[3];
  return readJobFields(fields[0], fields[1], fields[2], job, why);
}

}  // namespace perft
