// The job lines of perft-split and the id field that they share with their
// result lines: "ID/JOBS" or "ID/JOBS@DIGEST", DIGEST naming the split (its
// root position, depth, size and castling rules), so that results of two
// splits are never summed together.
#pragma once

#include <cstdint>
#include <string>

namespace perft {

// Eight lowercase hexadecimal digits.
inline constexpr size_t SPLIT_DIGEST_LENGTH = 8;

struct JobId {
  uint64_t number = 0, jobs = 0;
  std::string digest;  // empty: a line written before splits had one
};

// The digest of a split: FNV-1a over its identity, folded to 32 bits.
std::string splitDigest(const std::string &rootFen, int depth, int plies, bool chess960);

// "ID/JOBS" with 1 <= ID <= JOBS, then optionally "@" and a digest. False,
// with why set to the reason, for anything else.
bool readJobId(const std::string &text, JobId &id, std::string &why);

// The id as written: "17/400" or "17/400@3f9a2c1e".
std::string jobIdText(const JobId &id);

struct JobLine {
  JobId id;
  uint64_t multiplicity = 0;
  int depth = 0;
  std::string fen;
};

// The job line as perft-split writes it: "ID/JOBS@DIGEST\tMULTIPLICITY\tDEPTH\tFEN\n".
std::string jobLineText(const JobLine &job);

// The result line of a job as perft --job writes it and perft-split --sum
// reads it: "ID MULTIPLICITY COUNT depth DEPTH\n", the id as its job line
// gives it.
std::string resultLineText(const std::string &id, uint64_t multiplicity, uint64_t count, int depth);

// The four fields of a job line (its line end taken off first), separated by
// tabs, as perft-split writes them. False, with why set, for anything else;
// the FEN itself is read by the caller.
bool readJobLine(const std::string &line, JobLine &job, std::string &why);

// The checks of the three fields before the FEN, given as separate texts
// (perft --job's arguments): false with why set.
bool readJobFields(const std::string &id, const std::string &multiplicity, const std::string &depth, JobLine &job,
                   std::string &why);

}  // namespace perft
