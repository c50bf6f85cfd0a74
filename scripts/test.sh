#!/usr/bin/env bash
# Configures, builds and runs every test. Exit code 0 only when all passed.
#   scripts/test.sh          the development build (Debug, test hooks)
#   scripts/test.sh asan     the same tests under AddressSanitizer and UBSan
#   scripts/test.sh tsan     the threaded parts' tests under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
