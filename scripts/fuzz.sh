#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build (build/fuzz, the "fuzz" preset).
#
#   scripts/fuzz.sh            each target for FUZZ_SECONDS (default 60) on its kept corpus plus the working
#                              corpus in build/fuzz/corpus/<name> (it grows from run to run); a crash is
#                              copied to fuzz/crashes/<name>/ with the line that replays it
#   scripts/fuzz.sh --ci       each target for FUZZ_SECONDS (default 10) on its kept corpus alone, nothing kept:
#                              34 targets on 8 cores take about a minute and a half, the checkers included
#
# Both start from the kept corpus in fuzz/corpus/<name> (grown and minimised by scripts/fuzz-corpus.sh). The
# targets whose output another program must read keep what each input of the corpus gave (a second run over
# it with TARNWICK_FUZZ_OUTPUTS set), and a checker reads it afterwards: Python's tomllib the Codex config and
# Mistral Vibe hooks edits (scripts/check-toml-outputs.py), dash -n, bash -n and bash -x the shell start-up
# clean-up (scripts/check-shell-outputs.py, at most FUZZ_CHECK_SECONDS, default 90).
#
# FUZZ_JOBS targets run at once (default: the number of cores, each target on one). FUZZ_TARGETS limits the
# run to the names given (space-separated). Ends with status 1 when any target found a crash or a checker
# found a broken property.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=0
if [ "${1:-}" = "--ci" ]; then
    ci=1
fi
seconds=${FUZZ_SECONDS:-$([ "$ci" = 1 ] && echo 10 || echo 60)}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build/fuzz
bin=$build/fuzz/bin
targets=${FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

run_one() {
    local name=$1
    local seeds=fuzz/corpus/$name
    local corpus artifacts
    artifacts=$work/artifacts/$name/
    mkdir -p "$artifacts"
    if [ "$ci" = 1 ]; then
        corpus=$work/corpus/$name
    else
        corpus=$build/corpus/$name
    fi
    mkdir -p "$corpus"
    local status=0
    # New inputs go to the first folder only, so the seed corpus in the source tree is never written.
    # Leak checks are off: the Qt objects some code keeps for the process are not leaks of one input.
    ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} UBSAN_OPTIONS=print_stacktrace=1:${UBSAN_OPTIONS:-} \
        "$bin/${name}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$work/$name.log" 2>&1 || status=$?
    local found checked=0
    found=$(find "$artifacts" -type f | sort)
    if [ "$status" -eq 0 ] && [ -z "$found" ] && [ -n "$(checker "$name")" ]; then
        # What each input of the corpus gives, for the second reader.
        local outputs=$work/outputs/$name
        mkdir -p "$outputs"
        ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} TARNWICK_FUZZ_OUTPUTS=$outputs \
            "$bin/${name}_fuzz" -runs=0 -timeout=25 -rss_limit_mb=2560 -artifact_prefix="$artifacts" "$corpus" \
            "$seeds" >"$work/$name.replay.log" 2>&1 || status=$?
        found=$(find "$artifacts" -type f | sort)
        $(checker "$name") "$outputs" >"$work/$name.check.log" 2>&1 || checked=$?
        sed "s/^/fuzz: $name: /" "$work/$name.check.log"
        if [ "$checked" -ne 0 ]; then
            echo "fuzz: $name: FAILED (the second reader found a broken property; inputs in fuzz/crashes/$name/)"
            mkdir -p "fuzz/crashes/$name"
            grep -o '[0-9a-f]\{40\}' "$work/$name.check.log" | sort -u | while read -r input; do
                for file in "$outputs/$input/"*; do
                    cp "$file" "fuzz/crashes/$name/$input-$(basename "$file")"
                done
            done
            return 1
        fi
    fi
    if [ "$status" -eq 0 ] && [ -z "$found" ]; then
        echo "fuzz: $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" |
            grep -o '[0-9]*$' || echo '?') runs in ${seconds} s, no crash"
        return 0
    fi
    echo "fuzz: $name: FAILED (exit status $status)"
    tail -n 60 "$work/$name.log" | sed "s/^/  $name| /"
    mkdir -p "fuzz/crashes/$name"
    for artifact in $found; do
        cp "$artifact" "fuzz/crashes/$name/"
        echo "fuzz: $name: saved fuzz/crashes/$name/$(basename "$artifact")"
        echo "fuzz: replay: $bin/${name}_fuzz fuzz/crashes/$name/$(basename "$artifact")"
    done
    return 1
}
# The second reader of a target's outputs, as a command taking the outputs folder; none for most targets.
checker() {
    case "$1" in
    codex_config | vibe_hooks) echo "python3 scripts/check-toml-outputs.py $1" ;;
    shell_startup) echo "python3 scripts/check-shell-outputs.py --seconds ${FUZZ_CHECK_SECONDS:-90}" ;;
    esac
}
export -f run_one checker
export ci seconds build bin work

for name in $targets; do
    if [ ! -x "$bin/${name}_fuzz" ]; then
        echo "fuzz: no target $name in $bin (build the fuzz preset first)" >&2
        exit 2
    fi
done

echo "fuzz: $(echo "$targets" | wc -w) targets, ${seconds} s each, ${jobs} at once"
failed=0
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || failed=1
if [ "$failed" -ne 0 ]; then
    echo "fuzz: crashes found (see fuzz/crashes/)" >&2
    exit 1
fi
