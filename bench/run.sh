#!/usr/bin/env bash
# Runs the benchmarks of a build folder.
#   bench/run.sh [build folder]            the Claude Code scan on two generated corpora of 500 MB in 400 logs (a
#                                          busy machine's, with 100 MB of Codex logs besides, and one of many short
#                                          lines), the Awake session tracker over every log of the first, then the
#                                          microbenchmarks (the saver's per-frame work among them), then the saver
#                                          program's processor time over 30 s of live token rain (saver-cpu.sh),
#                                          and dictation's word error rate on Debian's read speech and on
#                                          synthesised speech (about 5 minutes; needs the pocketsphinx-testdata
#                                          package and espeak-ng)
# TARNWICK_BENCH_CORPUS=<folder> keeps the corpora there (generated once) instead of a temporary folder; the
# short-line corpus lies in its "short-lines" folder.
# The first-scan runs take the whole scan and a bare simdjson pass in turn, three times in one process each, and
# print their medians; other work on the machine shows in every figure, so note the load (uptime) beside them. The
# ratio in processor time beside them leaves out the waits for a free core (not the serial parts: the cache's flush
# to the disk costs no processor time), so it moves much less with the load.
# The one-core run holds the whole process (the cache's encoding threads too) to the least busy processor.
# `tarnwick-bench claude-read HOME --threads N --repeat N` times the file work alone, for comparing parser builds.
# app-memory.sh runs the app itself on the first corpus and prints its resident memory around the first scan.
# supervise-cost.sh times quick runs through the supervisor every program the app runs has as its parent.
set -euo pipefail
build=${1:-build/release}
bench="$build/bench/tarnwick-bench"
# The commands that need Qt Quick or the speech libraries, which the scan tool does not load.
desktop="$build/bench/tarnwick-bench-desktop"

corpus=${TARNWICK_BENCH_CORPUS:-}
if [[ -z "$corpus" ]]; then
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-corpus.XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
fi
short="$corpus/short-lines"
if [[ ! -d "$corpus/.claude/projects" ]]; then
    "$bench" claude-corpus "$corpus" --size-mb 500 --files 400 --codex-mb 100
fi
if [[ ! -d "$short/.claude/projects" ]]; then
    "$bench" claude-corpus "$short" --size-mb 500 --files 400 --short-lines --seed 2
fi

uptime
for folder in "$corpus" "$short"; do
    echo "== first full scan of $folder: all cores, then one core"
    "$bench" claude-scan "$folder" --repeat 3
    "$bench" claude-scan "$folder" --threads 1 --pin --repeat 3
    echo "== the scanner's cycle on $folder: unchanged, and after one appended line"
    "$bench" claude-rescan "$folder"
done
echo "== the Awake session tracker over every log of $corpus, one core"
find "$corpus" -path "$short" -prune -o -name '*.jsonl' -print0 | sort -z | xargs -0 "$bench" awake-lines
uptime

echo "== what the supervisor adds to each program the app runs"
"$(dirname "$0")/supervise-cost.sh" "$build"

echo "== the findings ledger desk of 20,000 and 200,000 findings, on this thread"
"$desktop" ledger-desk
echo "== microbenchmarks"
"$build/bench/tarnwick_microbench"
"$build/bench/tarnwick_saver_bench"
"$build/bench/tarnwick_hire_bench"
echo "== the app's resident memory around its first scan of $corpus (about 12 minutes; needs the local service)"
TARNWICK_BENCH_CORPUS="$corpus" "$(dirname "$0")/app-memory.sh" "$build" || echo "app-memory.sh did not finish"
echo "== the screen saver's processor time over 30 s of live token rain"
"$(dirname "$0")/saver-cpu.sh" "$build"
echo "== dictation's word error rate on read and on synthesised speech, and its final text's time after the end of the audio"
"$desktop" dictation-accuracy
