#!/usr/bin/env bash
# Builds the release preset, and for the benchmarks that need a loopback server
# or the window's trace the same with the development hooks in a build folder
# of its own (build/release-hooks), then runs every benchmark of bench/ and
# prints one line per figure with its goal and whether it holds. The whole
# output of each benchmark is kept in build/bench/<name>.txt. Each benchmark
# ends what it started (X servers, windows, extra processes) also when it
# fails, and is stopped after half an hour.
#   scripts/bench.sh          (BENCH_JOBS: build jobs, default 8)
# Exit code 0 only when every benchmark measured and every goal holds.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs="${BENCH_JOBS:-8}"

build() {
  local preset="$1"
  shift
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$jobs" "$@"; } >"build/bench/build-$preset.txt" 2>&1; then
    echo "the $preset build failed; see build/bench/build-$preset.txt" >&2
    exit 2
  fi
}
mkdir -p build/bench
echo "building the release presets..." >&2
build release
hooked=(downloads_bench prepare_memory_bench prepare_overhead_bench fresh_import_bench window_startup_bench
  window_stall_bench window_shell_bench window_notes_bench)
build release-hooks --target "${hooked[@]}"

# The temporary folders of a benchmark that is interrupted go with this run.
TMPDIR="$(mktemp -d "${TMPDIR:-/tmp}/morvanta-bench.XXXXXX")"
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
trap 'exit 130' INT TERM

unmeasured=0
missed=0
run() {
  local name="$1" program="$2"
  shift 2
  local log="build/bench/$name.txt"
  echo "running $name..." >&2
  timeout --kill-after=30 1800 "$program" "$@" >"$log" 2>&1
  local code=$?
  grep '^figure: ' "$log" | sed "s/^figure: /$name: /"
  missed=$((missed + $(grep -c '^figure: .*DOES NOT HOLD$' "$log")))
  if [ "$code" -ne 0 ]; then
    unmeasured=$((unmeasured + 1))
    local why
    why="$(grep -m1 '^cannot measure: ' "$log" | cut -c1-300)"
    echo "$name: could not measure (exit code $code)${why:+: ${why#cannot measure: }}"
  fi
}

run foundation_bench build/release/bench/foundation_bench
run sync_bench build/release/bench/sync_bench
run downloads_bench build/release-hooks/bench/downloads_bench
run iso_hash_bench build/release/bench/iso_hash_bench
# With 900 extra processes; the unchanged disc image needs the loopback server.
run prepare_overhead_bench build/release-hooks/bench/prepare_overhead_bench
# A fresh import from a 1 GiB image: the extractor comes from the loopback server.
run fresh_import_bench build/release-hooks/bench/fresh_import_bench
# With 300 and with 1,200 extra processes.
run in_use_bench build/release/bench/in_use_bench
run prepare_memory_bench build/release-hooks/bench/prepare_memory_bench
# The window: first frame (from its trace), stalls, shell states; each starts
# its own Xvfb or runs offscreen. Each runs in a D-Bus session of its own, as
# on a desktop: without one, libdbus would start a bus at the window's start
# (timed with it) that outlives the benchmark.
session=(dbus-run-session --)
run window_startup_bench "${session[@]}" build/release-hooks/bench/window_startup_bench
run window_stall_bench "${session[@]}" build/release-hooks/bench/window_stall_bench
run window_shell_bench "${session[@]}" build/release-hooks/bench/window_shell_bench
# The window's own display: the notices reach xdg-open only on a real one.
run window_notes_bench "${session[@]}" xvfb-run -a -s "-screen 0 1920x1200x24" build/release-hooks/bench/window_notes_bench

echo "goals not held: $missed; benchmarks that could not measure: $unmeasured"
[ "$unmeasured" -eq 0 ] && [ "$missed" -eq 0 ]
