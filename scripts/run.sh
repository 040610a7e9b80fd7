#!/usr/bin/env bash
# Starts Tarnwick from a build folder: run.sh [BUILD] [--fresh]
#
# With TARNWICK_API_URL set, the app talks to the service those variables name. Without it, the local
# stand-in for the service (tools/dev-service) is started on 127.0.0.1 first (port TARNWICK_DEV_SERVICE_PORT,
# 8787 unless set, 0 for any free one), the app is pointed at it and the service stops when the app ends.
# The local service keeps its sign-ins, minted keys and uploads in BUILD/dev-service-state.json (0600), so
# the key the app stored at one run still works at the next; --fresh starts it empty.
#
# SIGTERM, SIGINT (Ctrl+C) or SIGHUP stop the app and then the local service.
set -euo pipefail
build=build/dev
fresh=
for argument in "$@"; do
    case $argument in
    --fresh) fresh=--fresh ;;
    -*)
        echo "run.sh: unknown option $argument (usage: run.sh [BUILD] [--fresh])" >&2
        exit 2
        ;;
    *) build=$argument ;;
    esac
done
app="$build/src/tarnwick"

if [[ -n "${TARNWICK_API_URL:-}" ]]; then
    echo "Using the Tarnwick service at $TARNWICK_API_URL (TARNWICK_API_URL is set)."
    for name in TARNWICK_INGEST_URL TARNWICK_AUTH_URL TARNWICK_WEB_URL; do
        if [[ -z "${!name:-}" ]]; then
            echo "$name is not set: the app uses its built-in value."
        fi
    done
    if [[ -n "$fresh" ]]; then
        echo "run.sh: --fresh applies to the local service only; it is not started." >&2
    fi
    exec "$app"
fi

service="$build/tools/dev-service/tarnwick-dev-service"
if [[ ! -x "$service" ]]; then
    echo "run.sh: $service is missing; it builds with the tests (make build-dev)." >&2
    exit 1
fi
port=${TARNWICK_DEV_SERVICE_PORT:-8787}
state="$build/dev-service-state.json"
ready=$(mktemp)
service_pid=
app_pid=
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    if [[ -n "$app_pid" ]]; then
        kill -TERM "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [[ -n "$service_pid" ]]; then
        kill -TERM "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    rm -f "$ready"
}
trap cleanup EXIT
# A signal ends the script through the EXIT trap (the app first, then the service), with the shell's
# status for that signal.
for signal in TERM INT HUP; do
    # shellcheck disable=SC2064
    trap "exit $((128 + $(kill -l "$signal")))" "$signal"
done

service_arguments=(--port "$port" --state "$state")
if [[ -n "$fresh" ]]; then
    service_arguments+=(--fresh)
fi
"$service" "${service_arguments[@]}" >"$ready" &
service_pid=$!

url=
for _ in $(seq 100); do
    url=$(sed -n 's|^Tarnwick dev service listening on \(http://127\.0\.0\.1:[0-9]*\)$|\1|p' "$ready")
    [[ -n "$url" ]] && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "run.sh: the local Tarnwick service did not start (see above: port $port in use? set TARNWICK_DEV_SERVICE_PORT)." >&2
        exit 1
    fi
    sleep 0.1
done
if [[ -z "$url" ]]; then
    echo "run.sh: the local Tarnwick service did not start within 10 s." >&2
    exit 1
fi

export TARNWICK_API_URL="$url" TARNWICK_INGEST_URL="$url" TARNWICK_AUTH_URL="$url" TARNWICK_WEB_URL="$url"
echo "Started the local Tarnwick service at $url (TARNWICK_API_URL was not set); it stops when the app exits."
echo "It keeps its sign-ins, keys and uploads in $state (run.sh --fresh starts it empty)."
# In the background, so that a signal reaches the traps at once (bash runs them only between commands,
# and `wait` is such a point).
"$app" &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=
exit "$status"
