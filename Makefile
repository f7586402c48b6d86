# Entry points: `make run` (the program), `make test` (the tests), `make bench` (benchmarks),
# `make bench-compare REV=<revision>` (the benchmarks of REV against the working tree, run
# alternately; BENCH_COMPARE_ARGS go to scripts/bench-compare, e.g. "-p db -f Walk -r 7"),
# `make fuzz` (every fuzz target for FUZZ_SECONDS each, 600 by default; see scripts/fuzz),
# `make format` and `make format-check` (clang-format; FORMAT_BASE limits the check to files
# changed since that revision), `make check-using` (no using-directive or using-declaration reaches
# another file of a unity batch; clang reads the code, scripts/check-using).
JOBS    ?= $(shell nproc)
CMAKE   := cmake
GEN     := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

# Paths relative to the checkout, so that every clone shares one compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: run test bench bench-compare fuzz deps build clean format format-check check-using

deps:
	@scripts/install-deps

build: deps
	@$(CMAKE) -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAEROTALLY_TESTS=OFF >/dev/null
	@$(CMAKE) --build build/release -j $(JOBS) --target aerotally

run: build
	build/release/aerotally $(ARGS)

# The benchmarks are compiled here too, so that a change that breaks them shows; `make bench`
# builds and runs them.
test: deps
	@$(CMAKE) -S . -B build/test $(GEN) -DCMAKE_BUILD_TYPE=Debug -DAEROTALLY_SANITIZE=ON -DAEROTALLY_BENCH=ON \
	  -DAEROTALLY_BENCH_LINK=OFF >/dev/null
	@$(CMAKE) --build build/test -j $(JOBS)
	@cd build/test && ctest -j $(JOBS) --output-on-failure $(CTEST_ARGS)

bench: deps
	@$(CMAKE) -S . -B build/bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DAEROTALLY_TESTS=OFF -DAEROTALLY_BENCH=ON >/dev/null
	@$(CMAKE) --build build/bench -j $(JOBS)
	@scripts/bench build/bench/bench

bench-compare: deps
	@scripts/bench-compare $(or $(REV),$(error REV=<revision> is required)) -j $(JOBS) $(BENCH_COMPARE_ARGS)

fuzz: deps
	@JOBS=$(JOBS) scripts/fuzz

format:
	@git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 clang-format -i

format-check: deps
	@scripts/check-format $(FORMAT_BASE)

check-using: deps
	@scripts/check-using -j $(JOBS)

clean:
	rm -rf build
