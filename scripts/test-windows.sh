#!/usr/bin/env bash
# Cross-builds the Windows platform layer with its tests (MinGW-w64) and runs
# them under Wine. Exit code 0 only when every test passed.
#   scripts/test-windows.sh [--no-install] [--build-dir DIR]
# --no-install: never install packages; exit 77 (skipped) when the cross
# compiler or Wine is missing. This is how the main build's ctest runs it.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/windows"
install=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-install) install=0 ;;
    --build-dir) build="$2"; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

tools_present() {
  command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null
}
if ! tools_present; then
  if [ "$install" -eq 0 ]; then
    echo "MinGW-w64 or Wine is not installed; the Windows platform tests are skipped."
    exit 77
  fi
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends g++-mingw-w64-x86-64-posix wine wine64
fi

# A private, quiet Wine: its own prefix in the build folder (made once, about
# five seconds), no debug channels, no display needed.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

cmake -S "$repo/tests/platform" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$build" -j4

# Start the prefix's server here, detached from ctest's output pipes: a server
# started by a test would hold that test's output open until the server ends.
# It stays 30 s past its last program, so the tests never start a new one.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
wineboot --init </dev/null >/dev/null 2>&1 || true
status=0
ctest --test-dir "$build" --output-on-failure -j4 || status=$?
# The prefix's server lingers a few seconds after the last program; end it so
# the caller's run does not wait on it.
wineserver -k >/dev/null 2>&1 || true
exit "$status"
