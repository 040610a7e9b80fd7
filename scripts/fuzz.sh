#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build (build/fuzz, the "fuzz" preset).
#
#   scripts/fuzz.sh            each target for FUZZ_SECONDS (default 60) on its kept corpus plus the working
#                              corpus in build/fuzz/corpus/<name> (it grows from run to run); a crash is
#                              copied to fuzz/crashes/<name>/ with the line that replays it
#   scripts/fuzz.sh --ci       each target for FUZZ_SECONDS (default 10) on its kept corpus alone, nothing kept:
#                              40 targets on 8 cores take about two minutes, the checkers included
#
# Both start from the kept corpus, fuzz/corpus/<name>.tar.xz unpacked afresh into build/fuzz/kept/<name>
# (scripts/fuzz-kept.sh; grown, minimised and packed again by scripts/fuzz-corpus.sh). The
# targets whose output another program must read keep what each input of the corpus gave (a second run over
# it with TARNWICK_FUZZ_OUTPUTS set), and a checker reads it afterwards: Python's tomllib the Codex config and
# Mistral Vibe hooks edits (scripts/check-toml-outputs.py), dash -n, bash -n and bash -x the shell start-up
# clean-up (scripts/check-shell-outputs.py, at most FUZZ_CHECK_SECONDS, default 90).
#
# The targets that read JSON or TOML run a second time under FUZZ_LOCALE (default de_DE.UTF-8, which writes 1.5
# as "1,5"; empty: no second run), made first with tests/support/make-locale.sh into build/fuzz/locales; their
# lines and crashes are named <name>@<locale>.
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

# The targets that read JSON or TOML: also run under FUZZ_LOCALE.
locale_targets="aws_replies claude_credentials claude_cues claude_jsonl claude_plugin claude_settings codex_config
    codex_hooks codex_jsonl community_records cost_snapshot crew_calendar crew_records disk_scanner github_replies
    json_field session_log synced_folders team_transcripts telemetry_overrides vibe_hooks vibe_session wire_json
    worktree_sharing"
locale=${FUZZ_LOCALE-de_DE.UTF-8}

# One run: a target's name, or <name>@<locale> for its run under that locale.
run_one() {
    local run=$1
    local name=${run%@*}
    local seeds=$build/kept/$name
    local corpus artifacts
    if [ "$run" != "$name" ]; then
        export TARNWICK_FUZZ_LOCALE=${run#*@} LOCPATH=$build/locales
    fi
    artifacts=$work/artifacts/$run/
    mkdir -p "$artifacts"
    if [ "$ci" = 1 ]; then
        corpus=$work/corpus/$run
    else
        corpus=$build/corpus/$name
    fi
    mkdir -p "$corpus"
    local status=0
    # New inputs go to the first folder only, so the unpacked kept corpus stays as its archive holds it.
    # Leak checks are off: the Qt objects some code keeps for the process are not leaks of one input.
    ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} UBSAN_OPTIONS=print_stacktrace=1:${UBSAN_OPTIONS:-} \
        "$bin/${name}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$work/$run.log" 2>&1 || status=$?
    local found checked=0
    found=$(find "$artifacts" -type f | sort)
    if [ "$status" -eq 0 ] && [ -z "$found" ] && [ -n "$(checker "$name")" ]; then
        # What each input of the corpus gives, for the second reader.
        local outputs=$work/outputs/$run
        mkdir -p "$outputs"
        ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} TARNWICK_FUZZ_OUTPUTS=$outputs \
            "$bin/${name}_fuzz" -runs=0 -timeout=25 -rss_limit_mb=2560 -artifact_prefix="$artifacts" "$corpus" \
            "$seeds" >"$work/$run.replay.log" 2>&1 || status=$?
        found=$(find "$artifacts" -type f | sort)
        $(checker "$name") "$outputs" >"$work/$run.check.log" 2>&1 || checked=$?
        sed "s/^/fuzz: $run: /" "$work/$run.check.log"
        if [ "$checked" -ne 0 ]; then
            echo "fuzz: $run: FAILED (the second reader found a broken property; inputs in fuzz/crashes/$run/)"
            mkdir -p "fuzz/crashes/$run"
            grep -o '[0-9a-f]\{40\}' "$work/$run.check.log" | sort -u | while read -r input; do
                for file in "$outputs/$input/"*; do
                    cp "$file" "fuzz/crashes/$run/$input-$(basename "$file")"
                done
            done
            return 1
        fi
    fi
    if [ "$status" -eq 0 ] && [ -z "$found" ]; then
        echo "fuzz: $run: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$run.log" |
            grep -o '[0-9]*$' || echo '?') runs in ${seconds} s, no crash"
        return 0
    fi
    echo "fuzz: $run: FAILED (exit status $status)"
    tail -n 60 "$work/$run.log" | sed "s/^/  $run| /"
    mkdir -p "fuzz/crashes/$run"
    local replay=""
    if [ "$run" != "$name" ]; then
        replay="TARNWICK_FUZZ_LOCALE=${run#*@} LOCPATH=$build/locales "
    fi
    for artifact in $found; do
        cp "$artifact" "fuzz/crashes/$run/"
        echo "fuzz: $run: saved fuzz/crashes/$run/$(basename "$artifact")"
        echo "fuzz: replay: $replay$bin/${name}_fuzz fuzz/crashes/$run/$(basename "$artifact")"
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

bash scripts/fuzz-kept.sh unpack $targets

runs=$targets
if [ -n "$locale" ]; then
    for name in $targets; do
        if [[ " $(echo $locale_targets) " == *" $name "* ]]; then
            runs="$runs $name@$locale"
        fi
    done
    if [ "$runs" != "$targets" ]; then
        sh tests/support/make-locale.sh "$build/locales"
    fi
fi

echo "fuzz: $(echo "$runs" | wc -w) runs of $(echo "$targets" | wc -w) targets, ${seconds} s each, ${jobs} at once"
failed=0
printf '%s\n' $runs | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {} || failed=1
if [ "$failed" -ne 0 ]; then
    echo "fuzz: crashes found (see fuzz/crashes/)" >&2
    exit 1
fi
