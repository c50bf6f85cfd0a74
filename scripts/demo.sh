#!/usr/bin/env bash
# The launcher's main job on the bundled development kit: prepare the demo game
# copy into a fresh data folder, then play it (the stand-in game quits by itself).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher="build/dev/Morvanta Brisquel Launcher"
data="${1:-$PWD/build/dev/demo-data}"
rm -rf "$data"
"$launcher" --prepare "--data=$data" "--game=$PWD/assets/demo-game" --accept-msvc-license --accept-windows-sdk-license
MORVANTA_DEVKIT_QUIT_AFTER="${MORVANTA_DEVKIT_QUIT_AFTER:-2}" "$launcher" --play "--data=$data"
