# Front door: `make run` builds and counts the start position to depth 6,
# `make test` builds and runs every test, optimised and under the sanitizers.
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
DEPTH ?= 6
FEN ?= rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1

.PHONY: all build run test test-release test-sanitize bench bench-micro clean

all: build

build:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	./$(RELEASE)/perft $(DEPTH) "$(FEN)"

test: test-release test-sanitize

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DPERFT_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

# Whole-program timings against the published counts (and stockfish, when it is
# installed); then the micro-benchmarks of the hot operations.
bench: build
	python3 bench/bench.py --binary $(RELEASE)/perft

bench-micro:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DPERFT_BENCH=ON >/dev/null
	cmake --build $(RELEASE) -j $(JOBS) --target micro_bench
	./$(RELEASE)/bench/micro_bench

clean:
	rm -rf build
