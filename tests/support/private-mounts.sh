#!/usr/bin/env bash
# Runs a test program in a mount namespace of its own, so the bind mounts its fixtures make vanish with it and
# never reach the machine's mount table. Where no such namespace can be had (not root), the program runs as it
# is and its mount fixtures skip.
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private env TARNWICK_TEST_PRIVATE_MOUNTS=1 "$@"
fi
exec "$@"
