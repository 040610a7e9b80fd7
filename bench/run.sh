#!/usr/bin/env bash
# Runs the benchmarks of a build folder.
#   bench/run.sh [build folder]            the Claude Code scan on a generated 500 MB corpus of 400 logs, then
#                                          the microbenchmarks
# TARNWICK_BENCH_CORPUS=<folder> keeps the corpus there (generated once) instead of a temporary folder.
set -euo pipefail
build=${1:-build/release}
bench="$build/bench/tarnwick-bench"

corpus=${TARNWICK_BENCH_CORPUS:-}
if [[ -z "$corpus" ]]; then
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-corpus.XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
fi
if [[ ! -d "$corpus/.claude/projects" ]]; then
    "$bench" claude-corpus "$corpus" --size-mb 500 --files 400
fi

echo "== first full scan, all cores, then one core (each a fresh process, three times)"
for _ in 1 2 3; do "$bench" claude-scan "$corpus"; done
for _ in 1 2 3; do "$bench" claude-scan "$corpus" --threads 1; done
echo "== rescans after the first scan's upload was accepted"
"$bench" claude-rescan "$corpus"

echo "== microbenchmarks"
"$build/bench/tarnwick_microbench"
