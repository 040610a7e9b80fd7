#!/usr/bin/env bash
# What the supervisor adds to every program the app runs: the processor time and wall time of <runs> runs of
# /bin/true through tarnwick-supervise, beside the same runs of /bin/true alone, per run. Most of what the app runs
# (git's quick questions above all) ends within milliseconds, so the supervisor's own start, its start of the
# program and its first look at the run are most of a run's cost. The figure grows with the processes on the
# computer wherever the supervisor looks through all of them; the count is printed beside it.
#   bench/supervise-cost.sh [build folder] [runs]
set -euo pipefail
build=${1:-build/release}
runs=${2:-500}
supervise="$build/src/tarnwick-supervise"
[[ -x "$supervise" ]] || { echo "no $supervise: build the tarnwick-supervise target first" >&2; exit 2; }

# The processor time (user + system, children included) and the wall time of `runs` runs of the command, in
# milliseconds a run.
measure() {
    local title=$1
    shift
    local start_wall end_wall before after
    before=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
    start_wall=$(date +%s%N)
    for _ in $(seq "$runs"); do
        "$@"
    done
    end_wall=$(date +%s%N)
    after=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
    awk -v title="$title" -v cpu="$((after - before))" -v hz="$(getconf CLK_TCK)" -v runs="$runs" \
        -v wall="$((end_wall - start_wall))" -v processes="$(ls -d /proc/[0-9]* | wc -l)" 'BEGIN {
        printf "supervise-cost: %s: %.2f ms of processor time and %.2f ms a run (%d runs, %d processes running)\n",
            title, 1000 * cpu / hz / runs, wall / 1e6 / runs, runs, processes
    }'
}

measure "/bin/true alone" /bin/true
# The supervisor checks that the app, its parent, started it: this shell is the app here. Its status records go
# nowhere.
supervised() { "$supervise" $$ 0 exact /bin/true -- /bin/true 3>/dev/null; }
measure "/bin/true through the supervisor" supervised
