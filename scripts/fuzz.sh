#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang 19 with AddressSanitizer and
# UBSan, preset `fuzz`) and runs all of them at once for the given number of
# seconds each (default 60), starting from their seeds in tests/fuzz/seeds/.
# What they learn is kept in build/fuzz/corpus/; an input that broke a target
# is left in build/fuzz/findings/<target>/. Exit code 0 only when none broke.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_targets

build="$PWD/build/fuzz"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
declare -A runs
for program in "$build"/fuzz/fuzz_*; do
  target="${program##*/fuzz_}"
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  # Each input may take 25 s at most; the seeds are read, never written.
  "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "tests/fuzz/seeds/$target" \
    >"$build/findings/$target.log" 2>&1 &
  runs[$target]=$!
done

status=0
for target in $(printf '%s\n' "${!runs[@]}" | sort); do
  if wait "${runs[$target]}"; then
    echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/findings/$target.log" | grep -o '[0-9]*$') runs, nothing found"
  else
    status=1
    echo "fuzz $target: FAILED (inputs in build/fuzz/findings/$target/)"
    tail -n 40 "$build/findings/$target.log"
  fi
done
exit "$status"
