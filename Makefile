# Front door: `make run` builds the programs (not the tests) and counts the
# start position to depth 6,
# `make test` builds and runs every test, optimised and under the sanitizers,
# `make fuzz` builds the fuzz target with clang's libFuzzer and runs it.
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
TSAN := build/tsan
FUZZ := build/fuzz
PACKAGE := build/package
PROGRAMS := perft perft-suite perft-split perft-compare
FUZZ_SECONDS ?= 600
FUZZ_WORKERS ?= 4
DEPTH ?= 6
FEN ?= rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
PREFIX ?= /usr/local
# The depth and the FEN reach the program through the environment, unexpanded,
# so that quotes, dollars or backquotes in them are passed as they are.
export PERFT_RUN_DEPTH = $(value DEPTH)
export PERFT_RUN_FEN = $(value FEN)

# The configure step of a build folder ($(1)) with options $(2); its output
# goes to configure.log there, which is printed when the step fails.
configure = mkdir -p $(1) && cmake -S . -B $(1) $(2) >$(1)/configure.log 2>&1 || { cat $(1)/configure.log; exit 1; }

.PHONY: all build programs run install deb test test-release test-sanitize test-tsan fuzz fuzz-merge bench bench-stats bench-micro clean

all: build

build:
	@$(call configure,$(RELEASE),-DCMAKE_BUILD_TYPE=Release -DPERFT_TESTS_REQUIRED=ON)
	cmake --build $(RELEASE) -j $(JOBS)

# Without GoogleTest the programs are configured without the tests.
programs:
	@$(call configure,$(RELEASE),-DCMAKE_BUILD_TYPE=Release -DPERFT_TESTS_REQUIRED=OFF)
	cmake --build $(RELEASE) -j $(JOBS) --target $(PROGRAMS)

run: programs
	./$(RELEASE)/perft "$$PERFT_RUN_DEPTH" "$$PERFT_RUN_FEN"

# The four programs, their man pages and the published suites under PREFIX
# (bin/, share/man/man1/, share/perft/, share/doc/perft/).
install: programs
	cmake --install $(RELEASE) --prefix "$(PREFIX)"

# The Debian package of the portable build (x86-64-v3), in $(PACKAGE), with
# the hardening that Debian's packages have: checked libc calls (which the
# count does not make) and a relocation table made read-only at start-up;
# the compiler's notes are taken out of the programs, as Debian's tools do.
# MAINTAINER="Name <address>" sets the package's Maintainer field.
DEB_FLAGS := -DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2 "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now" \
  $(if $(MAINTAINER),"-DPERFT_MAINTAINER=$(MAINTAINER)",-UPERFT_MAINTAINER)
deb:
	@$(call configure,$(PACKAGE),-DCMAKE_BUILD_TYPE=Release -DPERFT_PORTABLE=ON -DPERFT_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr $(DEB_FLAGS))
	cmake --build $(PACKAGE) -j $(JOBS)
	cd $(PACKAGE) && strip --remove-section=.comment --remove-section=.note $(PROGRAMS) && cpack -G DEB

test: test-release test-sanitize test-tsan

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	@$(call configure,$(SANITIZE),-DCMAKE_BUILD_TYPE=Debug -DPERFT_SANITIZE=ON)
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

# The threaded count and its shared table under ThreadSanitizer, optimised so
# that it stays quick on two cores; the UCI front end's count thread too, a
# report there ending its perft with a status the test sees; and the progress
# line's counts on a terminal, whose divide foresees its leaves on a thread of
# its own beside the count; perft --job's count on threads; and perft-compare's
# own count, on a thread (and on threads) beside the engine's.
test-tsan:
	@$(call configure,$(TSAN),-DCMAKE_BUILD_TYPE=Release -DPERFT_TSAN=ON)
	cmake --build $(TSAN) -j $(JOBS) --target unit_tests compare_tests tool_tests perft perft-suite
	TSAN_OPTIONS=halt_on_error=1 ./$(TSAN)/tests/unit_tests --gtest_filter='Parallel*:SharedTable*:StatsThreads*:Chess960*:Counter*'
	TSAN_OPTIONS=halt_on_error=1 ./$(TSAN)/tests/compare_tests --gtest_filter='UciFrontEnd.CommandsAreReadWhileCounting:UciFrontEnd.PipedCommandsGetEveryCount:UciFrontEnd.ThreadsAndHashGiveTheSameCounts:CompareEngine.OwnCountTakesThreadsAndHash:Compare.FindsEachFaultAtItsPositionAndMove'
	TSAN_OPTIONS=halt_on_error=1 ./$(TSAN)/tests/tool_tests --gtest_filter='Robust.ProgressLineIsClearedWhenAStopSignalEndsTheCount:Split.JobCountsOnThreadsWithTheSameResultLine'

# Whole-program timings against the published counts (and stockfish, when it is
# installed); then the micro-benchmarks of the hot operations.
bench: build
	python3 bench/bench.py --binary $(RELEASE)/perft

# perft --stats against the plain count of the same positions, in turns.
bench-stats: build
	python3 bench/stats.py --binary $(RELEASE)/perft

bench-micro:
	@$(call configure,$(RELEASE),-DCMAKE_BUILD_TYPE=Release -DPERFT_BENCH=ON)
	cmake --build $(RELEASE) -j $(JOBS) --target micro_bench
	./$(RELEASE)/bench/micro_bench

# Each of the FUZZ_WORKERS processes runs for FUZZ_SECONDS, under ASan and
# UBSan, starting from the hand-written seeds and the committed corpus and
# adding what it finds to
# $(FUZZ)/corpus; crashing inputs are written to $(FUZZ)/run. Only this target
# needs clang, which it installs from the distribution when it is missing.
fuzz:
	command -v clang++ >/dev/null || apt-get install -y clang || sudo apt-get install -y clang
	@$(call configure,$(FUZZ),-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DPERFT_FUZZ=ON -DPERFT_TESTS=OFF)
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_input
	mkdir -p $(FUZZ)/corpus $(FUZZ)/run
	cd $(FUZZ)/run && ../fuzz_input -jobs=$(FUZZ_WORKERS) -workers=$(FUZZ_WORKERS) \
	  -max_total_time=$(FUZZ_SECONDS) -max_len=300 -dict=../../../tests/fuzz/fen.dict \
	  ../corpus ../../../tests/fuzz/seeds ../../../tests/fuzz/corpus
	@cat $(FUZZ)/run/fuzz-*.log | grep -h '^Done' || true

# Rewrites tests/fuzz/corpus as the smallest set of inputs that covers what the
# committed corpus and $(FUZZ)/corpus cover together (edges only, not hit
# counts, which keeps it to a few hundred small files). The inputs of
# tests/fuzz/regressions, which matter by their order, stay as they are.
fuzz-merge:
	rm -rf $(FUZZ)/merged && mkdir -p $(FUZZ)/merged
	$(FUZZ)/fuzz_input -merge=1 -use_counters=0 -max_len=300 $(FUZZ)/merged tests/fuzz/corpus $(FUZZ)/corpus
	rm -f tests/fuzz/corpus/* && cp $(FUZZ)/merged/* tests/fuzz/corpus/

clean:
	rm -rf build
