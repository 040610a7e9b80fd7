#!/usr/bin/env bash
# The app's resident memory around its first Claude Code scan, measured from outside: the real program (offscreen,
# a private session bus, a scratch home whose ~/.claude/projects is the benchmark corpus) signed in to the local
# service (tools/dev-service) through a key in Claude Code's settings. Prints VmRSS and RssAnon at start, 30 s after
# the first scan's uploads, and after each of the scan cycles that follow (one a minute), then the same for a home
# without logs, which is the figure the first is held against.
#   bench/app-memory.sh [build folder] [cycles]
# The corpus: TARNWICK_BENCH_CORPUS=<folder> (made by `tarnwick-bench claude-corpus`), else a temporary one of
# 500 MB. The service: TARNWICK_DEV_SERVICE=<program>, else the build folder's, else build/ci's (it is built with
# the tests). Extra environment for the app goes in TARNWICK_APP_ENV ("MALLOC_ARENA_MAX=2", say).
set -euo pipefail
build=${1:-build/release}
cycles=${2:-10}
app="$build/src/tarnwick"
bench="$build/bench/tarnwick-bench"
[[ -x "$app" ]] || { echo "no $app: build the tarnwick target first" >&2; exit 2; }
service=${TARNWICK_DEV_SERVICE:-}
if [[ -z "$service" ]]; then
    for candidate in "$build/tools/dev-service/tarnwick-dev-service" build/ci/tools/dev-service/tarnwick-dev-service; do
        [[ -x "$candidate" ]] && { service=$candidate; break; }
    done
fi
[[ -x "$service" ]] || { echo "no local service: build tarnwick-dev-service (with the tests) or set TARNWICK_DEV_SERVICE" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-app-memory.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

corpus=${TARNWICK_BENCH_CORPUS:-}
if [[ -z "$corpus" ]]; then
    [[ -x "$bench" ]] || { echo "no $bench to make the corpus with: build tarnwick-bench or set TARNWICK_BENCH_CORPUS" >&2; exit 2; }
    corpus="$work/corpus"
    "$bench" claude-corpus "$corpus" --size-mb 500 --files 400
fi
[[ -d "$corpus/.claude/projects" ]] || { echo "no $corpus/.claude/projects" >&2; exit 2; }

key="tw_$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
cat >"$work/service-state.json" <<EOF
{"format": 1, "keys": [{"id": "app-memory", "key": "$key", "label": "app-memory", "created_at": "2026-01-01T00:00:00.000Z",
 "rejected": false}], "refresh_tokens": {}, "id_tokens": {}, "ledger": {"sessions": [], "metrics": []}}
EOF
"$service" --port 0 --state "$work/service-state.json" >"$work/service.out" 2>"$work/service.err" &
pids+=($!)
url=
for _ in $(seq 200); do
    url=$(sed -n 's|^Tarnwick dev service listening on \(http://127\.0\.0\.1:[0-9]*\)$|\1|p' "$work/service.out")
    [[ -n "$url" ]] && break
    sleep 0.05
done
[[ -n "$url" ]] || { echo "the local service did not start:" >&2; cat "$work/service.err" >&2; exit 1; }

# "VmRSS RssAnon" of a process, in MiB.
rss() {
    awk '/^VmRSS:/ {r = $2} /^RssAnon:/ {a = $2} END {printf "%.1f MiB (anonymous %.1f MiB)", r / 1024, a / 1024}' \
        "/proc/$1/status"
}

# Runs the app on a home (with or without the corpus) and prints its figures.
run() {
    local name=$1 logs=$2
    local home="$work/$name"
    mkdir -p "$home/.claude" "$home/run"
    chmod 0700 "$home/run"
    printf '{"env": {"OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=%s"}}\n' "$key" >"$home/.claude/settings.json"
    [[ $logs == yes ]] && ln -s "$(cd "$corpus/.claude/projects" && pwd)" "$home/.claude/projects"
    local debug="$home/.local/state/Tarnwick/debug.log"
    # shellcheck disable=SC2086 # TARNWICK_APP_ENV is a list of assignments
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u DISPLAY -u WAYLAND_DISPLAY \
        HOME="$home" TARNWICK_HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
        TARNWICK_API_URL="$url" TARNWICK_INGEST_URL="$url" TARNWICK_AUTH_URL="$url" TARNWICK_WEB_URL="$url" \
        ${TARNWICK_APP_ENV:-} dbus-run-session -- "$app" >"$work/$name.out" 2>&1 &
    local session=$!
    pids+=("$session")
    local pid=
    for _ in $(seq 400); do
        pid=$(pgrep -P "$session" -x tarnwick || true)
        [[ -n "$pid" ]] && grep -qs "Display: running on" "$debug" && break
        sleep 0.05
    done
    [[ -n "$pid" ]] || { echo "$name: the app did not start:" >&2; tail "$work/$name.out" >&2; return 1; }
    pids+=("$pid")
    # As soon as the app is up (its first scan begins then, on workers).
    echo "$name: at start $(rss "$pid")"
    if [[ $logs == yes ]]; then
        local waited=0
        until grep -qs "\[ClaudeScanner\] Uploaded batch" "$debug"; do
            sleep 0.2
            waited=$((waited + 1))
            if ((waited > 1500)); then
                echo "$name: no upload within 300 s; the log says:" >&2
                tail -20 "$debug" >&2
                return 1
            fi
        done
        echo "$name: first scan uploaded $(grep -c "\[ClaudeScanner\] Uploaded batch" "$debug") batch(es): $(rss "$pid")"
    fi
    sleep 30
    echo "$name: 30 s later $(rss "$pid")"
    if [[ $logs == yes ]]; then
        for cycle in $(seq "$cycles"); do
            sleep 60
            echo "$name: after scan cycle $cycle $(rss "$pid")"
        done
    fi
    kill -TERM "$pid" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
}

uptime
run empty no
run corpus yes
uptime
