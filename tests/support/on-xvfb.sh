#!/usr/bin/env bash
# Runs a test program on an X server of its own through Qt's xcb platform (TestMain picks it up from
# TARNWICK_TEST_PLATFORM): the windows meet a real display server, as on a desktop. Xvfb picks a free display
# itself and goes when this script does.
folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-xvfb.XXXXXX") || exit 1
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1600x1000x24 3>"$folder/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
# Xvfb writes its display number once it listens; it may take a while on a loaded machine.
for _ in $(seq 1 600); do
    if grep -q . "$folder/display" 2>/dev/null; then
        break
    fi
    if ! kill -0 "$server" 2>/dev/null; then
        echo "on-xvfb.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
done
number=$(head -n1 "$folder/display")
if [ -z "$number" ]; then
    echo "on-xvfb.sh: Xvfb gave no display" >&2
    exit 1
fi
DISPLAY=":$number" TARNWICK_TEST_PLATFORM=xcb "$@"
