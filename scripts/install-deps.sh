#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tarnwick need.
# Quick when everything is present: nothing is fetched and the package lists are not refreshed.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang-format git
    # a faster linker for the many test programs
    lld
    # the fuzz build: clang with libFuzzer and the sanitizers' run-time
    clang-14 libclang-rt-14-dev
    # Qt 6 and friends
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-httpserver-dev qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev qt6-shadertools-dev
    qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-shapes qml6-module-qtquick-window qml6-module-qtquick-templates
    qml6-module-qtqml-workerscript qml6-module-qtquick-dialogs
    qcoro-qt6-dev qtkeychain-qt6-dev
    # libraries
    libtomlplusplus-dev nlohmann-json3-dev libsimdjson-dev libssl-dev libicu-dev
    libxcb1-dev libxcb-screensaver0-dev libx11-dev libx11-xcb-dev
    libxcb-xtest0-dev libxcb-xinput-dev libxcb-xkb-dev libxkbcommon-x11-dev libxcb-dpms0-dev
    # dictation: the speech decoder with its US English model, and the resampler; read speech with its
    # transcription for the accuracy benchmark
    libpocketsphinx-dev pocketsphinx-en-us libsoxr-dev pocketsphinx-testdata
    # brand fonts (scripts/fetch-fonts.sh brings the sans face from npm)
    fonts-jetbrains-mono python3-fonttools python3-brotli
    # the emoji of the boards' reactions
    fonts-noto-color-emoji
    # tests and benchmarks (Node.js runs the Claude Code band's own tests)
    nodejs
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth dbus dbus-bin dbus-daemon python3-dbusmock python3-dbus gnome-keyring libsecret-tools
    # the sources localedef makes the German locale from, for the tests and fuzz runs under it
    locales
    desktop-file-utils xdg-utils
    # the accessibility test: the at-spi stack a screen reader uses, its Python bindings, and a window manager
    # (Alt+F4 closes a window there, as on most desktops)
    at-spi2-core python3-pyatspi openbox
    # Wayland sessions: Qt's Wayland platform plugin, and a headless compositor for the app's session tests
    qt6-wayland weston
    # asking a Wayland compositor for its input seat before the GUI starts (libwayland-client and -server)
    libwayland-dev
    # the built-in cue sounds (scripts/make-sounds.sh) and the desktop's theme sounds
    sox espeak-ng sound-theme-freedesktop
    # the dictation tests' private sound server (a pipe source fed with synthesised speech)
    pulseaudio pulseaudio-utils
    # dictation in a Wayland session: the tests run Debian's desktop portal frontend (1.16) before a stand-in
    # backend of their own
    xdg-desktop-portal
    # the dictation end-to-end tests' GTK 3 and Qt 5 windows with a menu bar (a few lines of Python each), and
    # setxkbmap for the layouts they type and press chords on
    python3-gi gir1.2-gtk-3.0 python3-pyqt5 x11-xkb-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
# npm fetches the sans font package; a machine whose Node.js brings its own npm keeps it.
if ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The pinned brand font package, into the build cache (nothing is fetched once it is there).
bash "$(dirname "$0")/fetch-fonts.sh"
