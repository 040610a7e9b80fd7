#!/bin/sh
# The cheap half of leaving a feature line out (scripts/leave-out-each.sh builds and starts the app without each
# line in turn): the source tree SOURCE configures with TARNWICK_LEAVE_OUT naming one line, and the app's table of
# factories then lacks that feature and keeps the others; a name no line has stops the configuration, naming it.
# Usage: leave-out-configure.sh SOURCE
source=${1:?usage: leave-out-configure.sh SOURCE}
folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-leave-out.XXXXXX") || exit 2
trap 'rm -rf "$folder"' EXIT
configure() {
    cmake -S "$source" -B "$folder/$1" -G Ninja -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF \
        "-DTARNWICK_LEAVE_OUT=$2" >"$folder/$1.log" 2>&1
}
if ! configure without boards; then
    cat "$folder/without.log" >&2
    echo "leave-out-configure.sh: the tree does not configure without the boards" >&2
    exit 1
fi
table="$folder/without/src/app/AppFeatureList.cpp"
if grep -q 'BoardsFeature' "$table" || ! grep -q 'CrewFeature::make' "$table"; then
    cat "$table" >&2
    echo "leave-out-configure.sh: the table left out the wrong features" >&2
    exit 1
fi
if configure unknown nosuchfeature; then
    echo "leave-out-configure.sh: a name no line has configured" >&2
    exit 1
fi
# CMake wraps the message: its words are looked for one by one.
if ! grep -q 'TARNWICK_LEAVE_OUT:' "$folder/unknown.log" || ! grep -q '"nosuchfeature"' "$folder/unknown.log"; then
    cat "$folder/unknown.log" >&2
    echo "leave-out-configure.sh: the stop does not name the unknown feature" >&2
    exit 1
fi
