#!/usr/bin/env bash
# Starts Tarnwick from a build folder.
#
# With TARNWICK_API_URL set, the app talks to the service those variables name. Without it, the local
# stand-in for the service (tools/dev-service) is started on 127.0.0.1 first (port TARNWICK_DEV_SERVICE_PORT,
# 8787 unless set, 0 for any free one), the app is pointed at it and the service stops when the app ends.
set -euo pipefail
build=${1:-build/dev}
app="$build/src/tarnwick"

if [[ -n "${TARNWICK_API_URL:-}" ]]; then
    echo "Using the Tarnwick service at $TARNWICK_API_URL (TARNWICK_API_URL is set)."
    for name in TARNWICK_INGEST_URL TARNWICK_AUTH_URL TARNWICK_WEB_URL; do
        if [[ -z "${!name:-}" ]]; then
            echo "$name is not set: the app uses its built-in value."
        fi
    done
    exec "$app"
fi

service="$build/tools/dev-service/tarnwick-dev-service"
if [[ ! -x "$service" ]]; then
    echo "run.sh: $service is missing; it builds with the tests (make build-dev)." >&2
    exit 1
fi
port=${TARNWICK_DEV_SERVICE_PORT:-8787}
ready=$(mktemp)
"$service" --port "$port" >"$ready" &
service_pid=$!
cleanup() {
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    rm -f "$ready"
}
trap cleanup EXIT

url=
for _ in $(seq 100); do
    url=$(sed -n 's|^Tarnwick dev service listening on \(http://127\.0\.0\.1:[0-9]*\)$|\1|p' "$ready")
    [[ -n "$url" ]] && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "run.sh: the local Tarnwick service did not start (port $port in use? set TARNWICK_DEV_SERVICE_PORT)." >&2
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
status=0
"$app" || status=$?
exit "$status"
