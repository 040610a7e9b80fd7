#!/usr/bin/env bash
# Runs a test program inside a private session bus whose services, started on demand by the bus (the
# desktop's keyring among them), see a throw-away home and runtime folder: the keyring daemon otherwise
# keeps its sockets under the machine's real ~/.cache when no runtime folder is set.
folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-session.XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
mkdir -m 0700 "$folder/run" "$folder/home"
HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" XDG_CACHE_HOME="$folder/home/.cache" \
    XDG_CONFIG_HOME="$folder/home/.config" XDG_DATA_HOME="$folder/home/.local/share" \
    XDG_STATE_HOME="$folder/home/.local/state" TARNWICK_TEST_PRIVATE_BUS=1 dbus-run-session -- "$@"
