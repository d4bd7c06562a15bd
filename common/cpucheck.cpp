// The portable build's check of the processor: built for baseline x86-64 and
// run from .preinit_array, before any constructor of the program, so that no
// instruction of the build's level runs on a processor without it.
#include <unistd.h>

#include <cstring>

namespace perft {

#ifndef PERFT_CPU_LEVEL
#error "PERFT_CPU_LEVEL names the instruction set level the program is built for"
#endif

namespace {

void requireLevel(int, char **argv, char **) {
  // libgcc reads the processor in a constructor of its own, which has not
  // run yet this early.
  __builtin_cpu_init();
  if (__builtin_cpu_supports(PERFT_CPU_LEVEL)) return;
  const char *parts[] = {argv && argv[0] ? argv[0] : "perft",
                         ": this processor lacks the " PERFT_CPU_LEVEL " instructions (AVX, AVX2, BMI1, BMI2, F16C, FMA, "
                         "LZCNT, MOVBE) that this build of perft needs; build it from source without -DPERFT_PORTABLE=ON\n"};
  for (const char *p : parts) {
    ssize_t written = write(2, p, std::strlen(p));
    (void)written;
  }
  _exit(1);
}

}  // namespace

__attribute__((section(".preinit_array"), used)) void (*const perftCpuCheck)(int, char **, char **) = requireLevel;

}  // namespace perft
