# Every target installs what is missing first, so each works on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: deps run test bench format build-dev build-ci build-release

deps:
	@bash scripts/install-deps.sh

build-dev: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

build-ci: deps
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)

build-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Starts the app; without TARNWICK_API_URL set, against the local service in tools/dev-service.
run: build-dev
	bash scripts/run.sh build/dev $(RUN_ARGS)

test: build-ci
	ctest --preset ci

bench: build-release
	bash bench/run.sh build/release

format:
	clang-format -i $(SOURCES)
