#!/usr/bin/env bash
# Grows the kept corpus of every libFuzzer target (fuzz/corpus/<name>.tar.xz, which CI starts from), minimises it
# and packs it again.
#
#   scripts/fuzz-corpus.sh     each target for CORPUS_SECONDS (default 240) from its kept corpus, CORPUS_JOBS
#                              targets at once (default: the number of cores), then -merge=1 into a fresh folder;
#                              CORPUS_SECONDS=0 only minimises what is kept
#
# The hand-made seeds (every file whose name is not a 40-digit hash: CRLF, continuation lines, inline tables,
# empty containers, newlines in paths ...) always stay; the grown inputs, named by their hash, are what the merge
# keeps of the old ones and the new: only those that add coverage. FUZZ_TARGETS limits the run to the names given.
# Each archive is unpacked into build/fuzz/kept/<name> first (scripts/fuzz-kept.sh) and packed from it at the end.
# Commit the archives afterwards; keep them to a few MB (see the size printed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${CORPUS_SECONDS:-240}
jobs=${CORPUS_JOBS:-$(nproc)}
build=build/fuzz
bin=$build/fuzz/bin
targets=${FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-fuzz-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

grow_one() {
    local name=$1
    local kept=$build/kept/$name
    local grown=$work/grown/$name merged=$work/merged/$name
    mkdir -p "$grown" "$merged" "$work/artifacts/$name" "$kept"
    local options=(-timeout=25 -rss_limit_mb=2560 -max_len=4096 -artifact_prefix="$work/artifacts/$name/")
    if [ "$seconds" -gt 0 ]; then
        ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} "$bin/${name}_fuzz" "${options[@]}" -max_total_time="$seconds" \
            "$grown" "$kept" >"$work/$name.log" 2>&1 || true
    fi
    # A crash ends the growth early; it is kept as scripts/fuzz.sh keeps one, and the inputs grown so far are merged.
    local artifact
    for artifact in $(find "$work/artifacts/$name" -type f | sort); do
        mkdir -p "fuzz/crashes/$name"
        cp "$artifact" "fuzz/crashes/$name/"
        echo "corpus: $name: saved fuzz/crashes/$name/$(basename "$artifact") ($(grep -m1 -o 'fuzz property broken: .*\|runtime error: .*\|ERROR: [A-Za-z]*: [a-z -]*' "$work/$name.log" || true))"
        echo "corpus: replay: $bin/${name}_fuzz fuzz/crashes/$name/$(basename "$artifact")"
    done
    find "$kept" -maxdepth 1 -regextype posix-extended -type f ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$merged/" \;
    if ! ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} "$bin/${name}_fuzz" "${options[@]}" -merge=1 "$merged" \
        "$kept" "$grown" >"$work/$name.merge.log" 2>&1; then
        echo "corpus: $name: the merge failed, the kept corpus stays as it was:"
        tail -n 20 "$work/$name.merge.log" | sed "s/^/  $name| /"
        return 0
    fi
    rm -rf "$kept"
    mkdir -p "$kept"
    cp "$merged"/* "$kept/" 2>/dev/null || true
    bash scripts/fuzz-kept.sh pack "$name"
    echo "corpus: $name: $(find "$kept" -type f | wc -l) inputs, $(du -sk --apparent-size "$kept" | cut -f1) KB," \
        "$(du -k "fuzz/corpus/$name.tar.xz" | cut -f1) KB packed"
}
export -f grow_one
export seconds build bin work

bash scripts/fuzz-kept.sh unpack $targets
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'grow_one "$1"' _ {}
echo "corpus: $(du -ch fuzz/corpus/*.tar.xz | tail -n 1 | cut -f1) packed in all"
