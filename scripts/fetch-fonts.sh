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
#
# Both sans files name the same family. The font database keeps one face per family and style, so the
# extended-Latin file would take the Latin file's place; it is laid out under a family of its own
# ("Schibsted Grotesk Ext", renamed with python3-fonttools), which the app uses only as a fallback.
# Static cuts of the named weights are made from the variable files with the same tool.
#
# The screen saver's sans face, Bricolage Grotesque, comes the same way from its own pinned npm package: its
# variable Latin file is laid out as static cuts of the weights the designs use, named as one family:
# BricolageGrotesque.ttf (regular), BricolageGrotesque-Light.ttf and BricolageGrotesque-Medium.ttf.
set -euo pipefail

package="@fontsource-variable/schibsted-grotesk"
version="5.3.0"
integrity="sha512-ndS6H/KICWANchlHF3q4UdZD+xrZ3Ji0rUobIuXlgvDUzDfqZDsVuXPXZb636nJZMHE9zZ9Fmwgqazm8hMB50Q=="
tarball_name="fontsource-variable-schibsted-grotesk-${version}.tgz"
mono_dir="/usr/share/fonts/truetype/jetbrains-mono"
# Debian's interpreter, which has the python3-fonttools package (a python3 earlier on PATH may not).
python=/usr/bin/python3

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${TARNWICK_FONT_CACHE:-$root/.cache/fonts}"
tarball="$cache/$tarball_name"

saver_package="@fontsource-variable/bricolage-grotesque"
saver_version="5.3.0"
saver_integrity="sha512-TLi9Q4hJjS2UvoTMRSS2nHu6c4R56lAw60NR9QYtVRCHn0XtsFpiEhNffZ8Glsoxu6wEEwLKBP8lb94J52PNBA=="
saver_tarball_name="fontsource-variable-bricolage-grotesque-${saver_version}.tgz"
saver_tarball="$cache/$saver_tarball_name"

check() { # file integrity
    local actual
    actual="sha512-$(openssl dgst -sha512 -binary "$1" | base64 -w0)"
    [ "$actual" = "$2" ]
}

work=""
trap '[ -z "$work" ] || rm -rf "$work"' EXIT
fetch() { # package version integrity tarball-name
    local target="$cache/$4"
    if [ -f "$target" ] && check "$target" "$3"; then
        return 0
    fi
    mkdir -p "$cache"
    [ -n "$work" ] || work="$(mktemp -d)"
    echo "fetch-fonts: downloading $1@$2"
    (cd "$work" && npm pack --silent "$1@$2" >/dev/null)
    if ! check "$work/$4" "$3"; then
        echo "fetch-fonts: $1@$2 does not match its pinned integrity" >&2
        exit 1
    fi
    mv "$work/$4" "$target"
}

fetch "$package" "$version" "$integrity" "$tarball_name"
fetch "$saver_package" "$saver_version" "$saver_integrity" "$saver_tarball_name"

[ $# -ge 1 ] || exit 0
out="$1"
mkdir -p "$out"
tar -xzf "$tarball" -O package/files/schibsted-grotesk-latin-wght-normal.woff2 >"$out/SchibstedGrotesk-latin.woff2"
if ! "$python" -c "import fontTools.ttLib, brotli" 2>/dev/null; then
    echo "fetch-fonts: python3-fonttools and python3-brotli missing (run scripts/install-deps.sh)" >&2
    exit 1
fi
sans_cuts="Medium:500 SemiBold:600 Bold:700 ExtraBold:800 Black:900"
# The variable files hold every weight, but the font database registers only their default (regular)
# instance and makes every heavier request a synthetic bold of it. The named weights the views use are
# therefore also laid out as static cuts of the same family: SchibstedGrotesk-latin-Medium.woff2 and so on.
# The extended-Latin file and its cuts get their own family. The work is skipped while the outputs are
# newer than the tarball and this script; stored time stamps are kept so the output is the same every run.
stamp="$out/.sans-cuts"
if [ ! -f "$stamp" ] || [ "$tarball" -nt "$stamp" ] || [ "$0" -nt "$stamp" ] ||
    [ ! -f "$out/SchibstedGrotesk-latin-ext.woff2" ] || [ ! -f "$out/SchibstedGrotesk-latin-ext-Black.woff2" ]; then
    source_dir="$out/.sans-source"
    mkdir -p "$source_dir"
    tar -xzf "$tarball" -O package/files/schibsted-grotesk-latin-ext-wght-normal.woff2 >"$source_dir/ext.woff2"
    cp "$out/SchibstedGrotesk-latin.woff2" "$source_dir/latin.woff2"
    "$python" - "$source_dir" "$out" "$sans_cuts" <<'PY'
import sys
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

source, out, cuts = sys.argv[1], sys.argv[2], [c.split(":") for c in sys.argv[3].split()]


def rename(font):
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID in (1, 3, 4, 16, 21):
            text = text.replace("Schibsted Grotesk", "Schibsted Grotesk Ext")
        elif record.nameID in (6, 25):
            text = text.replace("SchibstedGrotesk", "SchibstedGroteskExt")
        record.string = text


def save(font, path):
    font.flavor = "woff2"
    font.save(path)


for name, own_family in (("latin", False), ("latin-ext", True)):
    source_file = f"{source}/{'ext' if own_family else 'latin'}.woff2"
    if own_family:
        font = TTFont(source_file, recalcTimestamp=False)
        rename(font)
        save(font, f"{out}/SchibstedGrotesk-{name}.woff2")
    for cut, weight in cuts:
        font = TTFont(source_file, recalcTimestamp=False)
        static = instancer.instantiateVariableFont(font, {"wght": float(weight)}, updateFontNames=True)
        if own_family:
            rename(static)
        save(static, f"{out}/SchibstedGrotesk-{name}-{cut}.woff2")
PY
    rm -rf "$source_dir"
    touch "$stamp"
fi
# The saver's sans face: static TrueType cuts of the regular, light and medium weights.
saver_stamp="$out/.saver-sans"
if [ ! -f "$saver_stamp" ] || [ "$saver_tarball" -nt "$saver_stamp" ] || [ "$0" -nt "$saver_stamp" ] ||
    [ ! -f "$out/BricolageGrotesque.ttf" ] || [ ! -f "$out/BricolageGrotesque-Medium.ttf" ]; then
    source_file="$out/.saver-sans-source.woff2"
    tar -xzf "$saver_tarball" -O package/files/bricolage-grotesque-latin-wght-normal.woff2 >"$source_file"
    "$python" - "$source_file" "$out" <<'PY'
import sys
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

source, out = sys.argv[1], sys.argv[2]


def save(font, path):
    font.flavor = None
    font.save(path)


# The package's file names itself after its default instance ("Bricolage Grotesque 96pt ExtraBold",
# weight 800); each cut gets the plain family name so that the font database files them as one family.
def rename(font, cut):
    names = font["name"]
    for name_id in (1, 16):
        names.setName("Bricolage Grotesque", name_id, 3, 1, 0x409)
    names.setName("Regular" if cut == "Regular" else cut, 17, 3, 1, 0x409)
    names.setName("Regular", 2, 3, 1, 0x409)
    names.setName(f"Bricolage Grotesque {cut}", 4, 3, 1, 0x409)
    names.setName(f"BricolageGrotesque-{cut}", 6, 3, 1, 0x409)
    names.names = [n for n in names.names if n.platformID == 3 and n.nameID in (0, 1, 2, 3, 4, 5, 6, 16, 17)]


for cut, weight in (("Regular", 400), ("Light", 300), ("Medium", 500)):
    font = TTFont(source, recalcTimestamp=False)
    static = instancer.instantiateVariableFont(font, {"wght": float(weight)})
    rename(static, cut)
    save(static, f"{out}/BricolageGrotesque{'' if cut == 'Regular' else '-' + cut}.ttf")
PY
    rm -f "$source_file"
    touch "$saver_stamp"
fi
if [ ! -f "$mono_dir/JetBrainsMono-Regular.ttf" ]; then
    echo "fetch-fonts: $mono_dir/JetBrainsMono-Regular.ttf missing (install fonts-jetbrains-mono)" >&2
    exit 1
fi
cp "$mono_dir/JetBrainsMono-Regular.ttf" "$out/JetBrainsMono.ttf"
for cut in Light Medium SemiBold Bold; do
    cp "$mono_dir/JetBrainsMono-$cut.ttf" "$out/JetBrainsMono-$cut.ttf"
done
