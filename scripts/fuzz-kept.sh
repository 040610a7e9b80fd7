#!/usr/bin/env bash
# The kept corpus of each libFuzzer target: one compressed archive a target, fuzz/corpus/<name>.tar.xz, so the
# source tree holds one file per target rather than thousands of small ones that tools and people must wade through.
# scripts/fuzz.sh and scripts/fuzz-corpus.sh unpack the archives before a run; scripts/fuzz-corpus.sh packs them again
# once the corpus has grown.
#
#   scripts/fuzz-kept.sh unpack NAME...   each archive into build/fuzz/kept/<name>/, afresh (what was there is
#                                         dropped; a target without an archive gets an empty folder)
#   scripts/fuzz-kept.sh pack NAME...     each build/fuzz/kept/<name>/ into its archive; the same inputs always give
#                                         the same bytes (names sorted, no owners, dates or modes of this machine)
#
# To add a seed by hand: unpack the target, put the file in its folder (a name that says what it is, not a 40-digit
# hash, so that minimising keeps it), pack it, and commit the archive.
set -euo pipefail
cd "$(dirname "$0")/.."

kept=${FUZZ_KEPT:-build/fuzz/kept}
archive() { echo "fuzz/corpus/$1.tar.xz"; }

unpack() {
    local name=$1
    rm -rf "${kept:?}/$name"
    mkdir -p "$kept/$name"
    if [ -f "$(archive "$name")" ]; then
        # Only the target's own folder: an archive holding anything else is refused.
        local listing
        listing=$(xz -dc "$(archive "$name")" | tar -t)
        if grep -qv "^$name/" <<<"$listing"; then
            echo "fuzz-kept: $(archive "$name") holds files outside $name/" >&2
            return 1
        fi
        xz -dc "$(archive "$name")" | tar -x -C "$kept" --no-same-owner --no-same-permissions
    fi
}

pack() {
    local name=$1
    if [ ! -d "$kept/$name" ]; then
        echo "fuzz-kept: no $kept/$name to pack (unpack it first)" >&2
        return 1
    fi
    local target
    target=$(archive "$name")
    mkdir -p "$(dirname "$target")"
    tar -c -C "$kept" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 --mode='u=rwX,go=rX' \
        --format=gnu "$name" | xz -9 -T1 -c >"$target.new"
    mv "$target.new" "$target"
}

command=${1:-}
shift || true
case "$command" in
unpack | pack)
    for name in "$@"; do
        "$command" "$name"
    done
    ;;
*)
    echo "usage: $0 unpack|pack NAME..." >&2
    exit 2
    ;;
esac
