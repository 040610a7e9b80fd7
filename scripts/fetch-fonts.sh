#!/usr/bin/env bash
# Brings in the brand fonts the app embeds; nothing of them is committed.
#
#   fetch-fonts.sh            download the pinned sans package into the cache (the install step)
#   fetch-fonts.sh OUT_DIR    also lay the font files out in OUT_DIR under the names the app loads
#
# Schibsted Grotesk (variable, Latin and extended-Latin files) comes from the npm package below, pinned
# to one version and checked against its published integrity; the tarball is kept in the cache folder
# (TARNWICK_FONT_CACHE, default .cache/fonts in the source tree), so builds run offline once it is there.
# JetBrains Mono comes from Debian's fonts-jetbrains-mono (scripts/install-deps.sh installs it).
set -euo pipefail

package="@fontsource-variable/schibsted-grotesk"
version="5.3.0"
integrity="sha512-ndS6H/KICWANchlHF3q4UdZD+xrZ3Ji0rUobIuXlgvDUzDfqZDsVuXPXZb636nJZMHE9zZ9Fmwgqazm8hMB50Q=="
tarball_name="fontsource-variable-schibsted-grotesk-${version}.tgz"
mono_dir="/usr/share/fonts/truetype/jetbrains-mono"

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${TARNWICK_FONT_CACHE:-$root/.cache/fonts}"
tarball="$cache/$tarball_name"

check() {
    local actual
    actual="sha512-$(openssl dgst -sha512 -binary "$1" | base64 -w0)"
    [ "$actual" = "$integrity" ]
}

if [ ! -f "$tarball" ] || ! check "$tarball"; then
    mkdir -p "$cache"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    echo "fetch-fonts: downloading $package@$version"
    (cd "$work" && npm pack --silent "$package@$version" >/dev/null)
    if ! check "$work/$tarball_name"; then
        echo "fetch-fonts: $package@$version does not match its pinned integrity" >&2
        exit 1
    fi
    mv "$work/$tarball_name" "$tarball"
fi

[ $# -ge 1 ] || exit 0
out="$1"
mkdir -p "$out"
tar -xzf "$tarball" -O package/files/schibsted-grotesk-latin-wght-normal.woff2 >"$out/SchibstedGrotesk-latin.woff2"
tar -xzf "$tarball" -O package/files/schibsted-grotesk-latin-ext-wght-normal.woff2 \
    >"$out/SchibstedGrotesk-latin-ext.woff2"
if [ ! -f "$mono_dir/JetBrainsMono-Regular.ttf" ]; then
    echo "fetch-fonts: $mono_dir/JetBrainsMono-Regular.ttf missing (install fonts-jetbrains-mono)" >&2
    exit 1
fi
cp "$mono_dir/JetBrainsMono-Regular.ttf" "$out/JetBrainsMono.ttf"
for cut in Medium SemiBold Bold; do
    cp "$mono_dir/JetBrainsMono-$cut.ttf" "$out/JetBrainsMono-$cut.ttf"
done
