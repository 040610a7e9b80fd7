#!/usr/bin/env bash
# The screen saver's processor time while it shows each design live: the real program drawing on the root window
# of a private Xvfb screen of 1920 by 1080, with a private session bus, a snapshot that names the design, and one
# Activity signal every half second (a busy agent), for the given seconds per design. Prints the program's
# processor time over that span as its own cost line does (seconds, and the share of one core), and the renderer
# the program chose for itself.
#
# Xvfb has no GPU: OpenGL there is Mesa's llvmpipe, a rasteriser on the processor, as on virtual machines and
# remote desktops. On such machines llvmpipe is what the user pays, not a stand-in for a GPU, so the program
# chooses Qt Quick's software renderer there; each design is measured on that path. The token rain is measured
# once more with OpenGL forced (QT_QUICK_BACKEND=rhi), for comparison. Then, when the bench's
# tarnwick-preview-cpu is built, the app's live preview of each design as the settings' gallery shows it, on the
# renderer the app chooses the same way.
#
# Given a baseline (a folder holding another build's tarnwick-saver and, optionally, tarnwick-preview-cpu, as
# copied from its build tree), every measurement is made twice back to back, the baseline's first, so that a
# change is judged against figures taken on the same machine under the same load.
#   bench/saver-cpu.sh [build folder] [seconds] [baseline folder]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-30}
baseline=${3:-}
saver="$build/src/saver/tarnwick-saver"
[[ -x "$saver" ]] || { echo "no $saver: build the tarnwick-saver target first" >&2; exit 2; }
if [[ -n "$baseline" ]]; then
    [[ -x "$baseline/tarnwick-saver" ]] || { echo "no $baseline/tarnwick-saver" >&2; exit 2; }
fi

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

# The snapshot the app writes, naming `style`, with figures for every design: today's tokens, a week of burn,
# two sources and a board.
write_snapshot() {
    local home=$1 style=$2 now days="" i
    now=$(date -u +%Y-%m-%dT%H:%M:%SZ)
    for i in 6 5 4 3 2 1 0; do
        days+="{\"date\": \"$(date -d "-$i day" +%Y-%m-%d)\", \"tokens\": $(( (i + 2) * 410000 ))}"
        [[ $i -gt 0 ]] && days+=", "
    done
    mkdir -p "$home/.local/share/Tarnwick"
    cat >"$home/.local/share/Tarnwick/screensaver.json" <<JSON
{
  "version": 1, "updated_at": "$now", "tokens": 482316, "percent_used": 41, "is_real_quota": true,
  "plan": "Max 5x", "is_offline": false, "tokens_per_minute": 17000, "resets_at": "$now",
  "seven_day": [$days], "style": "$style",
  "sources": [{"name": "Claude Code", "tokens": 390676}, {"name": "Codex", "tokens": 91640}],
  "leaderboard": {"metric": "lines shipped", "fetched_at": "$now", "total_users": 48, "your_rank": 3,
    "your_value": 3561, "entries": [{"rank": 1, "name": "ferris", "value": 4812, "is_you": false},
      {"rank": 2, "name": "tidepool", "value": 3977, "is_you": false},
      {"rank": 3, "name": "you", "value": 3561, "is_you": true}]}
}
JSON
}

hz=$(getconf CLK_TCK)
run=0
measure() {
    if [[ -n "$baseline" ]]; then
        measure_one "$baseline/tarnwick-saver" "$1" "before: $2" "$3"
        measure_one "$saver" "$1" "after: $2" "$3"
    else
        measure_one "$saver" "$@"
    fi
}
measure_one() {
    local program=$1 style=$2 title=$3 quick_backend=$4
    run=$((run + 1))
    local home="$work/home-$run" runtime="$work/runtime-$run" log="$work/saver-$run.log"
    mkdir -p "$home"
    write_snapshot "$home" "$style"
    # A runtime folder of each run's own, so that the stop marker the previous run left does not keep this one
    # hidden.
    mkdir -m 0700 "$runtime"
    local -a backend=()
    [[ -n "$quick_backend" ]] && backend=("QT_QUICK_BACKEND=$quick_backend")
    env -u QT_QUICK_BACKEND -u QMLSCENE_DEVICE -u QSG_RHI_BACKEND "${backend[@]}" \
        DISPLAY=":$display" DBUS_SESSION_BUS_ADDRESS="$bus" TARNWICK_HOME="$home" HOME="$home" \
        XDG_RUNTIME_DIR="$runtime" "$program" -root >"$log" 2>&1 &
    local saver_pid=$!
    pids+=($saver_pid)
    sleep 2 # past its start-up, which is not what this measures

    ticks() { awk '{ print $14 + $15 }' "/proc/$saver_pid/stat"; }
    local start start_time end used renderer
    start=$(ticks)
    start_time=$(date +%s.%N)
    end=$(( $(date +%s) + seconds ))
    while (( $(date +%s) < end )); do
        DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --type=signal /ai/tarnwick/activity \
            ai.tarnwick.Activity.Activity int64:2400 string:claude string:answer
        sleep 0.5
    done
    used=$(( $(ticks) - start ))
    renderer=$(sed -n 's/^lifecycle: renderer: //p' "$log" | head -n 1)
    [[ -n "$renderer" ]] || renderer="chosen in the environment: QT_QUICK_BACKEND=$quick_backend"
    awk -v used="$used" -v hz="$hz" -v from="$start_time" -v to="$(date +%s.%N)" -v title="$title" \
        -v renderer="$renderer" 'BEGIN {
        cpu = used / hz; span = to - from
        printf "saver-cpu: %s, live, 1920x1080 on Xvfb: process used %.2fs CPU in %.1fs showing (%.1f%%); %s\n",
            title, cpu, span, 100 * cpu / span, renderer
    }'
    kill -TERM "$saver_pid"
    wait "$saver_pid" || true
}

measure matrix "token rain" ""
measure den "Pemble's den" ""
measure dashboard "dashboard" ""
measure leaderboard "leaderboard" ""
measure matrix "token rain, OpenGL forced" rhi

preview="$build/bench/tarnwick-preview-cpu"
if [[ -x "$preview" ]]; then
    mkdir -p "$work/home-preview"
    mkdir -m 0700 "$work/runtime-preview"
    previews=("after: |$preview")
    if [[ -n "$baseline" && -x "$baseline/tarnwick-preview-cpu" ]]; then
        previews=("before: |$baseline/tarnwick-preview-cpu" "${previews[@]}")
    elif [[ -z "$baseline" ]]; then
        previews=("|$preview")
    fi
    for style in matrix den dashboard leaderboard; do
        for entry in "${previews[@]}"; do
            env -u QT_QUICK_BACKEND -u QMLSCENE_DEVICE -u QSG_RHI_BACKEND DISPLAY=":$display" \
                DBUS_SESSION_BUS_ADDRESS="$bus" TARNWICK_HOME="$work/home-preview" HOME="$work/home-preview" \
                XDG_RUNTIME_DIR="$work/runtime-preview" "${entry#*|}" "$style" "$seconds" \
                2>"$work/preview-$style.log" | sed "s/^preview-cpu: /preview-cpu: ${entry%%|*}/"
        done
    done
else
    echo "saver-cpu: no $preview: build the tarnwick-preview-cpu target to measure the app's previews" >&2
fi
