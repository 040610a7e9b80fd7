#!/usr/bin/env bash
# Starts Tarnwick from a build folder.
set -euo pipefail
build=${1:-build/dev}
exec "$build/src/tarnwick"
