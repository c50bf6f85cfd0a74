#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent, non-interactive.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libcurl4-openssl-dev libarchive-dev libssl-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev nlohmann-json3-dev libpcre2-dev
  libgtest-dev libgmock-dev googletest
  python3 libarchive-tools xdg-utils openssl curl
  zlib1g-dev
)
# The window: Qt 6 Quick with its QML modules, QtWidgets for the native pickers
# and the error box; Xvfb, xdotool and Xlib for the window tests; the fonts.
packages+=(
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-declarative-private-dev qt6-svg-dev
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtcore
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel qml6-module-qttest qt6-qpa-plugins
  xvfb xauth xdotool x11-utils libx11-dev fonts-inter fonts-jetbrains-mono
)
# The Windows platform tests: the MinGW-w64 cross compiler (posix thread model)
# and Wine to run them (scripts/test-windows.sh; ctest skips them without these).
packages+=(g++-mingw-w64-x86-64-posix wine wine64)
# What a screen reader sees (tests/ui/atspi/): a D-Bus session bus, the
# accessibility bus and its registry, and pyatspi under the system's Python.
packages+=(dbus-daemon dbus-x11 at-spi2-core python3-pyatspi)
# The fuzz targets (scripts/fuzz.sh): clang 19 with libFuzzer and the
# sanitizer runtimes; older clang cannot compile libstdc++ 12's std::expected.
packages+=(clang-19 libclang-rt-19-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "All build dependencies are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
