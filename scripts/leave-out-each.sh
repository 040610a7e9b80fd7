#!/usr/bin/env bash
# Builds the app with each line of src/app/AppFeatureList.txt left out in turn (TARNWICK_LEAVE_OUT), and starts
# each build: it must stay up, offscreen, on a throw-away home and a private session bus, until SIGTERM ends it
# cleanly. Only the app is built, in the one folder ROOT configured anew for each feature: past the first build
# only the list's table is compiled again and the app relinked. ROOT may be a build of the ci preset (build/ci),
# whose objects then serve as they are (a new folder compiles the whole app once, its path being compiled in);
# the run leaves it configured with every line again.
#
# Usage: leave-out-each.sh [ROOT] [FEATURE...]   (ROOT: build/leave-out; FEATURE: every line of the list)
# A new folder is configured as the ci preset is (Debug, sanitized, -g1), without tests or benchmarks, through
# ccache where it is installed.
# Environment: JOBS (the build's jobs, nproc), CMAKE_ARGS (more -D options for every configuration),
# START_SECONDS (how long a start may take before it counts as hung, 120).
# Exit 0: every build built and started; 1: some did not, named at the end.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-build/leave-out}
shift $(( $# > 0 ? 1 : 0 ))
list="$source_dir/src/app/AppFeatureList.txt"
if (( $# > 0 )); then
    features=("$@")
else
    mapfile -t features < <(sed -e 's/#.*//' "$list" | awk 'NF == 3 { print $1 }')
fi
if (( ${#features[@]} == 0 )); then
    echo "leave-out-each.sh: no feature lines in $list" >&2
    exit 1
fi
jobs=${JOBS:-$(nproc)}
start_seconds=${START_SECONDS:-120}
failed=()

# Starts the built app and ends it with SIGTERM once it has reached its own code; 0 when it stayed up and ended
# cleanly, as the log says.
start_app() {
    local app=$1 folder
    folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-leave-out.XXXXXX") || return 1
    mkdir -m 0700 "$folder/run"
    local log="$folder/home/.local/state/Tarnwick/debug.log"
    mkdir -p "$folder/home"
    HOME="$folder/home" TARNWICK_HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" \
        XDG_CONFIG_HOME="$folder/home/.config" XDG_DATA_HOME="$folder/home/.local/share" \
        XDG_CACHE_HOME="$folder/home/.cache" XDG_STATE_HOME="$folder/home/.local/state" \
        QT_QPA_PLATFORM=offscreen TARNWICK_TEST_PRIVATE_BUS=1 \
        dbus-run-session -- "$app" &
    local session=$! waited=0 outcome=1 pid=
    while (( waited < start_seconds * 10 )); do
        if ! kill -0 "$session" 2>/dev/null; then
            echo "  the app ended on its own" >&2
            break
        fi
        if grep -q "Display: running on" "$log" 2>/dev/null; then
            outcome=0
            break
        fi
        sleep 0.1
        waited=$(( waited + 1 ))
    done
    if (( outcome != 0 && waited >= start_seconds * 10 )); then
        echo "  not started after ${start_seconds} s" >&2
    fi
    # The app is the session's child; dbus-run-session ends once it has.
    pid=$(pgrep -P "$session" -x tarnwick | head -n 1)
    if [[ -n "$pid" ]]; then
        kill -TERM "$pid"
    elif (( outcome == 0 )); then
        echo "  no app process under the session" >&2
        outcome=1
    fi
    wait "$session"
    local status=$? keyring
    # A keyring daemon the session started on demand may outlive it: it goes by its id.
    for keyring in $(pgrep -x gnome-keyring-d); do
        if { tr '\0' '\n' <"/proc/$keyring/environ"; } 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$folder/run"; then
            kill -TERM "$keyring"
        fi
    done
    if (( outcome == 0 )) && { (( status != 0 )) || ! grep -q "Quitting: SIGTERM received" "$log"; }; then
        echo "  did not end cleanly (exit $status)" >&2
        outcome=1
    fi
    rm -rf "$folder"
    return $outcome
}

mkdir -p "$root" || exit 1
fresh=()
if [[ ! -f "$root/CMakeCache.txt" ]]; then
    fresh=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1
        -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF)
    if command -v ccache >/dev/null; then
        fresh+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
fi
build=$root
for feature in "${features[@]}"; do
    echo "== without $feature ($build)"
    # shellcheck disable=SC2086 # CMAKE_ARGS is a list of options
    if ! cmake -S "$source_dir" -B "$build" "${fresh[@]}" "-DTARNWICK_LEAVE_OUT=$feature" ${CMAKE_ARGS:-} \
        >"$build/configure.log" 2>&1; then
        echo "  configuration failed: $build/configure.log" >&2
        failed+=("$feature")
        continue
    fi
    if ! cmake --build "$build" -j "$jobs" --target tarnwick >"$build/build.log" 2>&1; then
        echo "  build failed: $build/build.log" >&2
        failed+=("$feature")
        continue
    fi
    if ! start_app "$build/src/tarnwick"; then
        failed+=("$feature")
        continue
    fi
    echo "  built and started"
done

# The folder is left with every line of the list again.
if ! cmake -S "$source_dir" -B "$build" -DTARNWICK_LEAVE_OUT= >"$build/configure.log" 2>&1; then
    echo "leave-out-each.sh: $build does not configure with every line again: $build/configure.log" >&2
    failed+=("(every line)")
fi

if (( ${#failed[@]} > 0 )); then
    echo "leave-out-each.sh: the app does not build or start without: ${failed[*]}" >&2
    exit 1
fi
echo "leave-out-each.sh: the app builds and starts with each of ${features[*]} left out"
