# Every target installs what is missing first, so each works on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: deps run test test-run bench format build-dev build-ci build-release build-fuzz fuzz fuzz-ci fuzz-corpus

deps:
	@bash scripts/install-deps.sh

build-dev: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

build-ci: deps
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)

# The libFuzzer targets (clang): only the parsers and editors they link are compiled.
build-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

build-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Starts the app; without TARNWICK_API_URL set, against the local service in tools/dev-service.
run: build-dev
	bash scripts/run.sh build/dev $(RUN_ARGS)

# Every test program run whole, twice over in a new order each time, under C and then de_DE (the tests labelled
# "whole", see tests/CMakeLists.txt), a case that fails run again alone: no case may lean on what another left
# behind, nor pass only the first time or in one locale. One run on every core: the longest start first.
test: build-ci test-run

test-run:
	ctest --preset ci -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (default 60); crashes land in fuzz/crashes/ with their replay line.
fuzz: build-fuzz
	FUZZ_SECONDS=$(or $(FUZZ_SECONDS),60) bash scripts/fuzz.sh

# Each fuzz target for 10 s on its kept corpus, then the second readers of what the editors wrote; fails on any
# crash or broken property.
fuzz-ci: build-fuzz
	FUZZ_SECONDS=$(or $(FUZZ_SECONDS),10) bash scripts/fuzz.sh --ci

# Grows and minimises the kept corpus (CORPUS_SECONDS per target, default 240) and packs it again into
# fuzz/corpus/<name>.tar.xz; commit the archives after.
fuzz-corpus: build-fuzz
	bash scripts/fuzz-corpus.sh

bench: build-release
	bash bench/run.sh build/release

format:
	clang-format -i $(SOURCES)
