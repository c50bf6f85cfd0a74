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
# The Windows platform tests: the MinGW-w64 cross compiler (posix thread model)
# and Wine to run them (scripts/test-windows.sh; ctest skips them without these).
packages+=(g++-mingw-w64-x86-64-posix wine wine64)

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
