#!/usr/bin/env bash
# The screen saver's processor time while it shows a live token rain: the real program drawing on the root
# window of a private Xvfb screen of 1920 by 1080, with a private session bus, fed one Activity signal every half
# second (a busy agent) for 30 s. Prints the program's processor time over that span as its own cost line does
# (seconds, and the share of one core), once with Qt's default graphics (on Xvfb that is OpenGL on Mesa's llvmpipe, a GPU emulated on the
# processor, so it counts what a real GPU would do) and once with Qt Quick's software renderer.
#   bench/saver-cpu.sh [build folder] [seconds]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-30}
saver="$build/src/saver/tarnwick-saver"
[[ -x "$saver" ]] || { echo "no $saver: build the tarnwick-saver target first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-saver-cpu.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A free display number: the first without a lock file.
display=90
while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done

bus="unix:path=$work/bus"
dbus-daemon --session --address="$bus" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S "$work/bus" ]] && break; sleep 0.05; done

mkdir -p "$work/home"
hz=$(getconf CLK_TCK)
for backend in default software; do
    quick_backend=
    [[ $backend == software ]] && quick_backend=software
    # No snapshot: the saver shows the token rain. A runtime folder of each run's own, so that the stop marker
    # the previous run left does not keep this one hidden.
    mkdir -m 0700 "$work/runtime-$backend"
    DISPLAY=":$display" DBUS_SESSION_BUS_ADDRESS="$bus" TARNWICK_HOME="$work/home" HOME="$work/home" \
        XDG_RUNTIME_DIR="$work/runtime-$backend" \
        QT_QUICK_BACKEND="$quick_backend" "$saver" -root >"$work/saver-$backend.log" 2>&1 &
    saver_pid=$!
    pids+=($saver_pid)
    sleep 2 # past its start-up, which is not what this measures

    ticks() { awk '{ print $14 + $15 }' "/proc/$saver_pid/stat"; }
    start=$(ticks)
    start_time=$(date +%s.%N)
    end=$(( $(date +%s) + seconds ))
    while (( $(date +%s) < end )); do
        DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --type=signal /ai/tarnwick/activity \
            ai.tarnwick.Activity.Activity int64:2400 string:claude string:answer
        sleep 0.5
    done
    used=$(( $(ticks) - start ))
    awk -v used="$used" -v hz="$hz" -v from="$start_time" -v to="$(date +%s.%N)" -v backend="$backend" 'BEGIN {
        cpu = used / hz; span = to - from
        printf "saver-cpu: token rain, live, 1920x1080 on Xvfb, %s graphics: process used %.2fs CPU in %.1fs showing (%.1f%%)\n",
            backend, cpu, span, 100 * cpu / span
    }'
    kill -TERM "$saver_pid"
    wait "$saver_pid" || true
done
