#!/usr/bin/env bash
# Configures, builds and runs every test. Exit code 0 only when all passed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev
cmake --build --preset dev
ctest --preset dev
